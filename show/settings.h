#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class InstallDir;

// A font as the data files describe it: no point in needing a display to hold one.
struct FontFace {
    QString family;
    float pointSize = 0;
    bool bold = false;
    bool italic = false;
};

// The contest's settings: the values of the data/ files, loaded once a run and saved on
// request. An edit in the settings screen takes effect at once, saved or not: the screen's
// fields write every change through here, and everything else reads it from here.
//
// Numbers are held as the text their field shows (a non-negative whole number: what the
// files have always been given), read as values saturating at INT_MAX.
class ShowSettings : public QObject
{
    Q_OBJECT
public:
    enum class Number { Columns, Rows, RangeStart, RangeEnd, AnswerSeconds, WarningSeconds };
    enum class Switch { CountdownWarning, AutoCountdown, KeyboardBuzzIn };
    enum class Text { BankSourcePath, CurrentBankName };

    explicit ShowSettings(InstallDir &dir, QObject *parent = nullptr);

    // Defaults first; each data file that exists and converts then overrides its value.
    // Pictures are not settings values: the screens load them.
    void load();
    // The data files that were there but whose text could not be used (empty, not a
    // value, out of range): their settings hold the default. None of them is written
    // over until the host saves.
    const QStringList &replacedFiles() const { return m_replaced; }
    // The values a whole-number file may hold; anything else reads as the default.
    static std::pair<int, int> numberRange(Number which);

    QString numberText(Number which) const;
    int number(Number which) const;
    bool isOn(Switch which) const;
    QString text(Text which) const;

    // Any text becomes the number it starts with (see numericFieldText).
    void setNumberText(Number which, const QString &text);
    void setOn(Switch which, bool on);
    void setText(Text which, const QString &text);

    int boardColumns() const { return number(Number::Columns); }
    int boardRows() const { return number(Number::Rows); }
    int rangeStart() const { return number(Number::RangeStart); }
    int rangeEnd() const { return number(Number::RangeEnd); }
    int answerSeconds() const { return number(Number::AnswerSeconds); }
    int warningSeconds() const { return number(Number::WarningSeconds); }
    bool countdownWarning() const { return isOn(Switch::CountdownWarning); }
    bool autoCountdown() const { return isOn(Switch::AutoCountdown); }
    bool keyboardBuzzIn() const { return isOn(Switch::KeyboardBuzzIn); }
    QString bankSourcePath() const { return text(Text::BankSourcePath); }
    QString currentBankName() const { return text(Text::CurrentBankName); }

    // The question font and its colour (nothing: the system's button text colour).
    const FontFace &questionFont() const { return m_questionFont; }
    std::optional<unsigned> questionColor() const { return m_questionColor; }
    void setQuestionFont(const FontFace &font, std::optional<unsigned> rgb);

    // The outcome of saving the contest parameters.
    enum class SaveResult { Saved, TooManyTiles, BadRange, WriteFailed };
    // Validates the contest parameters and writes their nine settings files; a board
    // side of 0 is made 1 first.
    SaveResult save();
    // Writes the five question-font files; false at the first failing write.
    bool saveQuestionFont();
    // Writes the board's settings files, each on its own, leaving a file that already
    // holds its value untouched (every write is synced; picking banks one after another
    // would otherwise wait for eight syncs each time).
    void saveBoardSettings();

    // Replaces the whole content of data/<file> by the value; false when it fails.
    bool writeSetting(const QString &file, const QString &value);

signals:
    // A value changed (by the screen, a load or a rule).
    void changed();
    // Settings files were written: each file's name and the value written.
    void saved(const QMap<QString, QString> &values);

private:
    // The contest parameters' files and values, in the order they are written; the
    // board leaves the keyboard buzz-in switch out.
    QList<std::pair<const char *, QString>> parameterFiles(bool withBuzzIn) const;
    // Writes the files in order; the first failing write ends it. Announces what was written.
    bool writeUntilFailure(const QList<std::pair<const char *, QString>> &files);

    InstallDir &m_dir;
    QStringList m_replaced;
    QString m_numbers[6];
    bool m_switches[3] = {};
    QString m_texts[2];
    FontFace m_questionFont;
    std::optional<unsigned> m_questionColor;
};
