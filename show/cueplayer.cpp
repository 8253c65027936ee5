#include "show/cueplayer.h"

#include "common/installdir.h"
#include "common/seams.h"
#include "common/textfile.h"

namespace
{

const QString kSoundOn = QStringLiteral("静音");
const QString kMuted = QStringLiteral("静音√");
const QString kStopCue = QStringLiteral("空白音效.wav");
const QString kMuteFile = QStringLiteral("data/daozhis.txt");

} // namespace

CuePlayer::CuePlayer(InstallDir &dir, WavePlayer &wave, QObject *parent)
    : QObject(parent), m_dir(dir), m_wave(wave)
{
}

QString CuePlayer::shownMuteCaption(const QString &caption)
{
    if (caption == kSoundOn)
        return tr("静音");
    if (caption == kMuted)
        return tr("静音√");
    return caption;
}

QString CuePlayer::muteCaptionShown(const QString &text)
{
    if (text == shownMuteCaption(kSoundOn))
        return kSoundOn;
    if (text == shownMuteCaption(kMuted))
        return kMuted;
    return text;
}

void CuePlayer::setMuteCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    emit muteCaptionChanged(caption);
}

bool CuePlayer::soundOn() const
{
    // Only the exact "on" caption lets cues through: a damaged saved caption keeps quiet.
    return muteCaption() == kSoundOn;
}

void CuePlayer::playCue(const QString &file, bool looped)
{
    if (!soundOn())
        return;
    m_wave.play(m_dir.path(QStringLiteral("sound/") + file), looped);
    emit cuePlayed(file, looped);
}

void CuePlayer::stopSound()
{
    // Starting the silent cue ends whatever sounds, looped cues included.
    m_wave.play(m_dir.path(QStringLiteral("sound/") + kStopCue), false);
    emit cuePlayed(kStopCue, false);
}

void CuePlayer::toggleMute()
{
    setMuteCaption(muteCaption() != kSoundOn ? kSoundOn : kMuted);
    if (muteCaption() == kMuted)
        stopSound();
    writeTextFile(m_dir.path(kMuteFile), muteCaption());
}

void CuePlayer::restoreMuteCaption()
{
    const QString path = m_dir.path(kMuteFile);
    const std::optional<QString> saved = readSettingsFile(path);
    if (!saved)
        return;
    // The program writes the bare caption; a hand-edited file may carry a line end.
    setMuteCaption(saved->trimmed());
}
