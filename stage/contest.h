#pragma once

#include "common/prompter.h"
#include "show/show.h"

#include <QList>

#include <functional>
#include <memory>

class CuePlayer;
class MainScreen;
class MediaPlayer;
class SettingsScreen;
class Stage;
class QAction;
class QWidget;

// The application object: owns the show (the install folder, the seams, the settings and
// the program-wide state), the dialogs and the screens, and hands references to the screens.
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

    Show &show() { return m_show; }
    InstallDir &dir() { return m_show.dir(); }
    Prompter &prompter() { return m_prompter; }
    Clock &clock() { return m_show.clock(); }
    Random &random() { return m_show.random(); }
    Shell &shell() { return m_show.shell(); }
    WavePlayer &wave() { return m_show.wave(); }
    ContestState &state() { return m_show.state(); }
    CuePlayer &cues() { return m_show.cues(); }

    // Which screen is whose and where every window goes.
    Stage &stage() { return *m_stage; }

    // The main screen exists from construction to the end.
    MainScreen &mainScreen() { return *m_main; }
    // The same, as the window other windows and dialogs belong to.
    QWidget *mainWindow();
    // The sound effects and the stop of the main menu: every window of the show takes
    // them, so that their keys work whichever window the host is in.
    const QList<QAction *> &soundActions() const { return m_soundActions; }
    void setSoundActions(const QList<QAction *> &actions) { m_soundActions = actions; }

    // The settings store: created hidden, and loaded, the first time anything asks.
    SettingsScreen &settings();
    bool hasSettings() const { return m_settings != nullptr; }

    // Shown while the settings load (the main screen's loading label).
    void setLoadingLabelVisible(bool visible);

    // The home page opened by the menu; kept in data/homepage.txt.
    QString homePageAddress();

    // Shows the main screen maximised and starts the start-up timer.
    void start();

    bool pageJustClosed() { return m_show.pageJustClosed(); }
    void markerWritten(bool written, const QString &markerPath)
    {
        m_show.markerWritten(written, markerPath);
    }
    void checkMarkerFolder(const QString &folder) { m_show.checkMarkerFolder(folder); }

    // Makes the player of each audio-video question; left empty, the Qt Multimedia one.
    std::function<std::unique_ptr<MediaPlayer>()> makeMediaPlayer;

private:
    Show m_show;
    Prompter &m_prompter;
    // Made before the windows and gone after them: windows tell it when they go.
    std::unique_ptr<Stage> m_stage;
    std::unique_ptr<MainScreen> m_main;
    std::unique_ptr<SettingsScreen> m_settings;
    QList<QAction *> m_soundActions;
};
