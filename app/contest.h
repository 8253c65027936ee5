#pragma once

#include "common/installdir.h"
#include "common/seams.h"
#include "common/state.h"

#include <functional>
#include <memory>

class CuePlayer;
class MainScreen;
class MediaPlayer;
class SettingsScreen;

// The application object: owns the install folder, the seams, the program-wide state,
// the cue player and the screens, and hands references to the screens.
class Contest {
public:
    struct Seams {
        Prompter &prompter;
        Clock &clock;
        Random &random;
        Shell &shell;
        WavePlayer &wave;
    };

    Contest(const QString &installRoot, const Seams &seams);
    ~Contest();
    Contest(const Contest &) = delete;
    Contest &operator=(const Contest &) = delete;

    InstallDir &dir() { return m_dir; }
    Prompter &prompter() { return m_seams.prompter; }
    Clock &clock() { return m_seams.clock; }
    Random &random() { return m_seams.random; }
    Shell &shell() { return m_seams.shell; }
    WavePlayer &wave() { return m_seams.wave; }
    ContestState &state() { return m_state; }
    CuePlayer &cues() { return *m_cues; }

    // The main screen exists from construction to the end.
    MainScreen &mainScreen() { return *m_main; }

    // The settings store: created hidden, and loaded, the first time anything asks.
    SettingsScreen &settings();
    bool hasSettings() const { return m_settings != nullptr; }

    // Shown while the settings load (the main screen's loading label).
    void setLoadingLabelVisible(bool visible);

    // The home page opened by the menu; kept in data/homepage.txt.
    QString homePageAddress();

    // Shows the main screen maximised and starts the start-up timer.
    void start();

    // A board click within the system's double-click time after the host closed a question
    // page is the second half of a double click on "关闭", not a choice of tile.
    bool pageJustClosed();

    // Used questions are marked in files beside them, silently. When a marker cannot be
    // written (a read-only or missing folder, a full disk) the host is told once per run
    // that used questions will not be remembered, and where.
    void markerWritten(bool written, const QString &markerPath);
    // The same notice before a board shows, when its folder already refuses new files.
    void checkMarkerFolder(const QString &folder);

    // Makes the player of each audio-video question; left empty, the Qt Multimedia one.
    std::function<std::unique_ptr<MediaPlayer>()> makeMediaPlayer;

private:
    void reportMarkerFolder(const QString &folder);

    InstallDir m_dir;
    Seams m_seams;
    ContestState m_state;
    std::unique_ptr<CuePlayer> m_cues;
    std::unique_ptr<MainScreen> m_main;
    std::unique_ptr<SettingsScreen> m_settings;
    bool m_markerFailureReported = false;
};
