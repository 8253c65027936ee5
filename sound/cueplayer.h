#pragma once

#include <QString>

class InstallDir;
class QAction;
class QMenu;
class QObject;
class WavePlayer;

// Sound cues: wave files of the sound folder, played through the wave player under the
// one mute switch. The switch is the caption of the main screen's mute menu item:
// "静音" means sound on, anything else (normally "静音√") silences every cue but the stops.
class CuePlayer {
public:
    CuePlayer(InstallDir &dir, WavePlayer &wave);

    // The mute menu item whose caption is the mute state (owned by the main screen).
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
    // Start-up: the saved caption, when the file exists, becomes the menu caption as it is.
    void restoreMuteCaption();

private:
    InstallDir &m_dir;
    WavePlayer &m_wave;
    QAction *m_mute = nullptr;
};

// Fills the sound-effect submenu ("即时音效") with its items, names and shortcuts.
void buildSoundEffectMenu(QMenu *menu, CuePlayer &cues);
