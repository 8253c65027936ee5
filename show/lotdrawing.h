#pragma once

#include <QObject>
#include <QString>

#include <optional>

class CuePlayer;
class InstallDir;
class Random;

// The arithmetic of the lot drawing, checked case by case.

// The number a field's text stands for: its leading number (blanks, sign, digits and a
// decimal part); empty or non-numeric text counts as 0. Digits beyond what a double
// holds give infinity, which the drawing treats as a failed tick.
double lotFieldValue(const QString &text);

// Decimal text of a number, without blanks: whole numbers as plain digits, others with
// a full stop as decimal point.
QString lotNumberText(double value);

// One draw: floor(r * (floor(largest - smallest) + 1)) + smallest, r uniform in [0, 1).
// For whole bounds smallest <= largest every number in between, both included, is
// equally likely.
double lotValue(double largest, double smallest, double r);

// The caption showing `value`, padded with leading zeros to as many characters as the
// largest number's text (1500 -> 42 shows as "0042"). Nothing when the value is longer
// than that text or is not a finite number: the caption then stays as it was.
std::optional<QString> lotCaption(const QString &largestText, double value);

// What the bounds' fields turn their text into on every change: kept as typed when its
// value is greater than 0, otherwise "0".
QString lotBoundFieldText(const QString &text);

// What the font-size field turns its text into on every change: the decimal form of its
// value (so "36pt" becomes "36" and an empty field "0"), at most "140".
QString lotFontSizeFieldText(const QString &text);

// The lot drawing: a number between two bounds changes fast on one huge button until the
// host stops it; the number showing then is the lot. Holds the settings fields as the host
// typed them (each through its field rule), the sound switch, whether a drawing runs and
// the caption showing. The window renders it, turns clicks into calls and ticks it every
// 30 ms while a drawing runs. The fields and the sound switch are kept in data/R1.txt
// (largest number), R2.txt (font size of the result), R3.txt (smallest number) and RC.txt.
class LotDrawing : public QObject
{
    Q_OBJECT
public:
    // A drawing stopped by the host on a number.
    struct Lot {
        QString caption;
        double smallest = 0;
        double largest = 0;
    };

    LotDrawing(InstallDir &dir, CuePlayer &cues, Random &random, QObject *parent = nullptr);

    const QString &largestText() const { return m_largest; }
    const QString &smallestText() const { return m_smallest; }
    const QString &fontSizeText() const { return m_fontSize; }
    // Each field's rule applies to what is set (lotBoundFieldText, lotFontSizeFieldText).
    void setLargestText(const QString &text);
    void setSmallestText(const QString &text);
    void setFontSizeText(const QString &text);

    bool soundOn() const { return m_soundOn; }
    // The host's click on the sound box: unticking stops any sound; ticking starts
    // nothing, the drum comes with the next drawing.
    void setSoundOn(bool on);

    bool drawing() const { return m_drawing; }
    // "开始" until the first tick, then the number drawn.
    const QString &caption() const { return m_caption; }
    // The result's point size: the font-size field's value as it was at the last start
    // or stop.
    double resultPointSize() const { return m_resultPoints; }
    // The last drawing the host stopped on a number since the program started.
    const std::optional<Lot> &lastLot() const { return m_lastLot; }

    // Back to the state of a newly opened window: the default fields, the sound on, no
    // drawing, "开始" at 80 points. The last lot stays.
    void reset();
    // The saved fields and sound switch: each file that exists replaces its value, in
    // the order R1, R2, R3, RC; a file that cannot be read ends the loading silently
    // (earlier values stay), and RC.txt counts only when it holds 0 or 1.
    void load();
    // Writes the four files in the same order; the first failing write ends the save.
    bool save();

    // The result button: a font size of 10 or less becomes 10, bounds the wrong way round
    // are reported (boundsReversed), the result takes the font size, chance is reseeded;
    // then a running drawing stops (with dong.wav when the sound is on), otherwise one
    // starts (with the looped drum 对抗鼓.wav). The settings are saved either way.
    void startStop();
    // One step of a drawing: a new number between the bounds. A number that does not fit
    // the largest number's width (or no number at all) leaves the caption as it was.
    void tick();
    // The drawing ends without a stop of the host (its window closes): no cue, no lot,
    // nothing saved. A looped drum keeps sounding until another sound starts.
    void abandon();

signals:
    // Any field, the sound switch, the caption or the result's size changed.
    void changed();
    void drawingChanged(bool drawing);
    // A start or stop found the smallest number greater than the largest one.
    void boundsReversed();
    // The host stopped a drawing on a number drawn between those bounds.
    void lotDrawn(const QString &caption, double smallest, double largest);

private:
    void setField(QString &field, const QString &text);
    void setDrawing(bool drawing);

    InstallDir &m_dir;
    CuePlayer &m_cues;
    Random &m_random;

    QString m_largest;
    QString m_smallest;
    QString m_fontSize;
    bool m_soundOn = true;
    bool m_drawing = false;
    QString m_caption;
    double m_resultPoints = 0;
    // The number showing was drawn in the running drawing, between these bounds.
    std::optional<Lot> m_drawn;
    std::optional<Lot> m_lastLot;
};
