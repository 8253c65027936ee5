/*
 * Draws a random number between two typed bounds and shows it as a zero-padded caption.
 * startStop() switches between running and stopped; while running, each tick() computes a value
 * from the current fields and keeps it in m_drawn, and the stopping press hands the last one out
 * through lotDrawn. The free functions turn typed text into numbers and back, and the setters pass
 * text through them, so the fields hold corrected text. load() restores the settings from small
 * text files through those setters, and every press of startStop() saves them again.
 */
#include "show/lotdrawing.h"

#include "common/installdir.h"
#include "common/seams.h"
#include "common/textfile.h"
#include "show/cueplayer.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{

const QString kLargestFile = QStringLiteral("data/R1.txt");
const QString kFontSizeFile = QStringLiteral("data/R2.txt");
const QString kSmallestFile = QStringLiteral("data/R3.txt");
const QString kSoundFile = QStringLiteral("data/RC.txt");

const QString kLargest = QStringLiteral("1500");
const QString kSmallest = QStringLiteral("1");
const QString kFontSize = QStringLiteral("80");
const char *const kStartCaption = QT_TRANSLATE_NOOP("LotDrawing", "开始");
// Equal to kFontSize, so a first press with untouched settings finds no size change to announce.
constexpr double kResultPoints = 80;
constexpr double kLeastResultPoints = 10;

// The value of an on/off file: "0" or "1"; nothing for anything else.
std::optional<bool> soundSwitchValue(const QString &text)
{
    // Surrounding spaces and line ends are ignored: "1\n" gives true, while "2" or empty text
    // gives nothing and load() then keeps the current switch.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || (v != 0 && v != 1))
        return std::nullopt;
    return v == 1;
}

} // namespace

double lotFieldValue(const QString &text)
{
    // Reads the longest leading number and ignores the rest: "12abc" gives 12, ".5" gives 0.5, and
    // "1e5" gives 1 because exponents are not read.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    QByteArray number;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        number.append(char(text.at(i++).unicode()));
    auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= u'0' && text.at(k) <= u'9'; };
    bool anyDigit = false;
    while (isDigit(i)) {
        number.append(char(text.at(i++).unicode()));
        anyDigit = true;
    }
    if (i < n && text.at(i) == u'.') {
        number.append('.');
        ++i;
        while (isDigit(i)) {
            number.append(char(text.at(i++).unicode()));
            anyDigit = true;
        }
    }
    // A lone sign or point, like empty text, counts as zero.
    if (!anyDigit)
        return 0.0;
    // strtod reads the C locale's full stop, and overflows to infinity.
    return std::strtod(number.constData(), nullptr);
}

QString lotNumberText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0"
    // Below 1e15 a whole double converts to qint64 exactly and prints without an exponent.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

double lotValue(double largest, double smallest, double r)
{
    // With r from 0 up to but not including 1, both whole bounds can come up: for 1500 and 1, r =
    // 0.5 gives floor(0.5 * 1500) + 1 = 751. Results step by one from the smallest, so a
    // fractional smallest keeps its fraction.
    return std::floor(r * (std::floor(largest - smallest) + 1.0)) + smallest;
}

std::optional<QString> lotCaption(const QString &largestText, double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const QString s = lotNumberText(value);
    // The width comes from the largest bound as typed: with "1500", 7 becomes "0007". A value
    // longer than that, such as "0.5" against "10", has no caption.
    const qsizetype k = largestText.trimmed().size() - s.size();
    if (k < 0)
        return std::nullopt;
    return QString(k, u'0') + s;
}

QString lotBoundFieldText(const QString &text)
{
    // A positive bound stays exactly as typed, because its length sets the caption width: "0100"
    // still pads to four characters. Zero, negative or non-numeric text becomes "0".
    return lotFieldValue(text) > 0.0 ? text : QStringLiteral("0");
}

QString lotFontSizeFieldText(const QString &text)
{
    // Unlike a bound, the size is rewritten as a plain number, so "72pt" becomes "72" and "200"
    // becomes "140". The lower limit is applied only in startStop().
    const QString decimal = lotNumberText(lotFieldValue(text));
    return lotFieldValue(decimal) > 140.0 ? QStringLiteral("140") : decimal;
}

LotDrawing::LotDrawing(InstallDir &dir, CuePlayer &cues, Random &random, QObject *parent)
    : QObject(parent), m_dir(dir), m_cues(cues), m_random(random), m_largest(kLargest),
      m_smallest(kSmallest), m_fontSize(kFontSize), m_caption(tr(kStartCaption)),
      m_resultPoints(kResultPoints)
{
}

void LotDrawing::setField(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    emit changed();
}

void LotDrawing::setLargestText(const QString &text)
{
    setField(m_largest, lotBoundFieldText(text));
}

void LotDrawing::setSmallestText(const QString &text)
{
    setField(m_smallest, lotBoundFieldText(text));
}

void LotDrawing::setFontSizeText(const QString &text)
{
    setField(m_fontSize, lotFontSizeFieldText(text));
}

void LotDrawing::setSoundOn(bool on)
{
    // Comes before the equality test, so switching off again still silences a cue.
    if (!on)
        m_cues.stopSound();
    if (m_soundOn == on)
        return;
    m_soundOn = on;
    emit changed();
}

void LotDrawing::setDrawing(bool drawing)
{
    if (m_drawing == drawing)
        return;
    m_drawing = drawing;
    emit drawingChanged(drawing);
}

void LotDrawing::reset()
{
    // Listeners to drawingChanged run while the fields still hold their old values; the single
    // changed() at the end covers all the defaults. m_lastLot and the saved files are left as they
    // are.
    setDrawing(false);
    m_drawn.reset();
    m_largest = kLargest;
    m_smallest = kSmallest;
    m_fontSize = kFontSize;
    m_soundOn = true;
    m_caption = tr(kStartCaption);
    m_resultPoints = kResultPoints;
    emit changed();
}

void LotDrawing::load()
{
    // Going through the setters gives file contents the same correction as typed text.
    const std::pair<const QString *, void (LotDrawing::*)(const QString &)> fields[] = {
        {&kLargestFile, &LotDrawing::setLargestText},
        {&kFontSizeFile, &LotDrawing::setFontSizeText},
        {&kSmallestFile, &LotDrawing::setSmallestText},
    };
    for (const auto &[file, set] : fields) {
        const QString path = m_dir.path(*file);
        if (!QFileInfo::exists(path))
            continue;
        const std::optional<QString> text = readSettingsFile(path);
        // A missing file is skipped, but an unreadable one ends the whole load; fields already set
        // keep their loaded values.
        if (!text)
            return;
        // The program writes no line end, but a hand edit may leave one.
        (this->*set)(text->trimmed());
    }
    const QString path = m_dir.path(kSoundFile);
    if (!QFileInfo::exists(path))
        return;
    const std::optional<QString> text = readSettingsFile(path);
    if (!text)
        return;
    // A saved switch stops no sound: only the host's click does.
    if (const std::optional<bool> on = soundSwitchValue(*text); on && *on != m_soundOn) {
        m_soundOn = *on;
        emit changed();
    }
}

bool LotDrawing::save()
{
    const std::pair<const QString *, QString> values[] = {
        {&kLargestFile, m_largest},
        {&kFontSizeFile, m_fontSize},
        {&kSmallestFile, m_smallest},
        {&kSoundFile, m_soundOn ? QStringLiteral("1") : QStringLiteral("0")},
    };
    for (const auto &[file, text] : values) {
        // Stops at the first failed write, so earlier files may already hold new values while
        // later ones keep the old.
        if (!writeTextFile(m_dir.path(*file), text))
            return false;
    }
    return true;
}

void LotDrawing::startStop()
{
    // Raises a small size before it is used or saved: "0" becomes "10".
    if (lotFieldValue(m_fontSize) <= kLeastResultPoints)
        setFontSizeText(lotNumberText(kLeastResultPoints));

    // Only a notice: the press still goes on to start or stop the drawing.
    if (lotFieldValue(m_largest) < lotFieldValue(m_smallest))
        emit boundsReversed();

    const double points = lotFieldValue(m_fontSize);
    // The shown size follows the field only on a press, so editing it during a drawing does not
    // resize the running number.
    if (points != m_resultPoints) {
        m_resultPoints = points;
        emit changed();
    }

    m_random.reseed();

    std::optional<Lot> lot;
    if (m_drawing) {
        setDrawing(false);
        if (m_soundOn)
            m_cues.playCue(QStringLiteral("dong.wav")); // also ends the drum
        // Taking the lot also empties m_drawn, so the same lot cannot be reported twice.
        lot = std::exchange(m_drawn, std::nullopt);
    } else {
        m_drawn.reset();
        setDrawing(true);
        if (m_soundOn)
            m_cues.playCue(QStringLiteral("对抗鼓.wav"), true); // the looped drum
    }
    save();
    // Stopped before any number was drawn, the caption is not a lot of this drawing.
    if (lot) {
        // Stored before the signal, so a listener already finds the new lot in m_lastLot.
        m_lastLot = lot;
        emit lotDrawn(lot->caption, lot->smallest, lot->largest);
    }
}

void LotDrawing::tick()
{
    // The bounds are read afresh on each tick, so an edit during a drawing takes effect at once.
    const double largest = lotFieldValue(m_largest);
    const double smallest = lotFieldValue(m_smallest);
    const double value = lotValue(largest, smallest, m_random.next());
    const std::optional<QString> caption = lotCaption(m_largest, value);
    // The previous lot and caption stay in place when this value cannot be shown.
    if (!caption)
        return;
    // Kept even when the caption repeats, together with the bounds it was drawn from, so later
    // edits do not alter what lotDrawn reports.
    m_drawn = Lot{*caption, smallest, largest};
    if (*caption != m_caption) {
        m_caption = *caption;
        emit changed();
    }
}

void LotDrawing::abandon()
{
    // Ends the drawing without reporting a lot, playing a cue or saving; the caption stays as last
    // shown.
    m_drawn.reset();
    setDrawing(false);
}
