#pragma once

#include <QObject>
#include <QString>

class InstallDir;
class WavePlayer;

// Sound cues: wave files of the sound folder, played through the wave player under the
// one mute switch. The switch is a caption, shown by the main screen's mute menu item:
// "静音" means sound on, anything else (normally "静音√") silences every cue but the stops.
class CuePlayer : public QObject
{
    Q_OBJECT
public:
    CuePlayer(InstallDir &dir, WavePlayer &wave, QObject *parent = nullptr);

    bool soundOn() const;

    // Plays sound/<file> once or looped, when the sound is on; replaces any sounding cue.
    void playCue(const QString &file, bool looped = false);
    // Plays the silent stop cue, whatever the mute switch says.
    void stopSound();
    // The mute menu item: flips the caption, stops the sound when muting, and keeps the
    // caption in data/daozhis.txt (a failed write is not reported).
    void toggleMute();
    // Start-up: the saved caption, when the file exists, becomes the menu caption as it is
    // (only the spaces and line end a hand edit may leave around it are dropped).
    void restoreMuteCaption();

    QString muteCaption() const { return m_caption; }
    void setMuteCaption(const QString &caption);
    // The switch is kept and compared in Chinese; the menu item shows it in the interface
    // language. A caption the program never writes is shown as it is, and read back so.
    static QString shownMuteCaption(const QString &caption);
    static QString muteCaptionShown(const QString &text);

signals:
    void muteCaptionChanged(const QString &caption);
    // A cue started (the file in the sound folder), or the silent stop cue.
    void cuePlayed(const QString &file, bool looped);

private:
    InstallDir &m_dir;
    WavePlayer &m_wave;
    QString m_caption = QStringLiteral("静音");
};
