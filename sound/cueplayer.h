#pragma once

#include <QAction>
#include <QPointer>
#include <QString>

class InstallDir;
class QMenu;
class QObject;
class WavePlayer;

// Sound cues: wave files of the sound folder, played through the wave player under the
// one mute switch. The switch is the caption of the main screen's mute menu item:
// "静音" means sound on, anything else (normally "静音√") silences every cue but the stops.
class CuePlayer
{
public:
    CuePlayer(InstallDir &dir, WavePlayer &wave);

    // The mute menu item whose caption is the mute state (owned by the main screen, which
    // connects its trigger to toggleMute()). A caption restored earlier is carried over.
    void setMuteAction(QAction *action);
    QAction *muteAction() const { return m_mute; }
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

    // The caption as it stands: the menu item's text once there is one.
    QString muteCaption() const;

private:
    void setMuteCaption(const QString &caption);

    InstallDir &m_dir;
    WavePlayer &m_wave;
    QPointer<QAction> m_mute;
    QString m_caption = QStringLiteral("静音"); // until the menu item is attached
};

// Fills the sound-effect submenu ("即时音效") with its items, names and shortcuts; each
// item plays its cue (once or looped) through `cues`.
void buildSoundEffectMenu(QMenu *menu, CuePlayer &cues);
