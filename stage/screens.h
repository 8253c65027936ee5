#pragma once

#include "common/prompter.h"
#include "show/show.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// One screen as the stage sees it.
struct ScreenFacts {
    QString name;
    QRect geometry;
    QRect available; // without panels and docks
    bool primary = false;
    bool underMouse = false;
    bool operator==(const ScreenFacts &) const = default;
};

// Which screen the audience sees, as an index into `screens`, or -1 when there is only one.
// The screen the host chose before (by name) while it is there; otherwise the largest
// screen that is neither the primary one nor the one the host's mouse is on, else the
// largest that is not the primary one. The audience's screen is never picked by accident
// from the host's own: a laptop is the primary screen and the host works where the mouse is.
int pickAudienceScreen(const std::vector<ScreenFacts> &screens, const QString &chosenName);
// The host's screen given the audience's: the primary one when it is not the audience's,
// else the first other one; -1 when there is none.
int pickHostScreen(const std::vector<ScreenFacts> &screens, int audience);

// A child of an audience window that covers all of it while the curtain is down: black, or
// the main background with the show's title.
class CurtainCover : public QWidget
{
    Q_OBJECT
public:
    CurtainCover(Show &show, std::function<QImage()> background, QWidget *window);
    void setCurtain(Curtain curtain);
    Curtain curtain() const { return m_curtain; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Show &m_show;
    std::function<QImage()> m_background;
    Curtain m_curtain = Curtain::Open;
};

// The stage: which screen is whose, what happens when a screen comes or goes, and where
// every window of the program goes. While the host's console is on and there are two
// screens or more, audience windows (board, page, lots, scoreboard, phone join window) are
// frameless full screen on the audience's screen and never take the keyboard; host windows
// (console, settings, checks, dialogs) open on the host's. With the console off, or with one
// screen, every window opens where and as it always did.
class Stage : public QObject
{
    Q_OBJECT
public:
    enum class Role { Audience, Host };
    // What an audience window shows, for the console's on-air line.
    enum class View { Board, Page, Lots, Scores, Phones };
    // What the audience sees now, read from the windows themselves.
    enum class OnAir { Board, Page, Lots, Scores, Phones, Black, Hold, Lost };

    Stage(Show &show, Prompter &prompter);
    ~Stage() override;

    // The screens as they are now; the system's by default (tests give their own).
    std::function<std::vector<ScreenFacts>()> screens;
    static std::vector<ScreenFacts> systemScreens();
    // The main background, for the curtain that holds on it.
    std::function<QImage()> background;

    // The console is on: the split of the two roles holds (with two screens or more).
    void setConsoleOn(bool on);
    bool consoleOn() const { return m_consoleOn; }
    // Two roles on two screens: the console is on, and the audience's screen is there.
    bool split() const;
    // The audience's screen was there and is gone: its windows are held out of sight.
    bool audienceLost() const { return m_lost; }

    // The screens' roles now (empty names while there is no such screen).
    ScreenFacts audienceScreen() const;
    ScreenFacts hostScreen() const;
    // The host's choice of screen for the audience, kept by name in data/audiencescreen.txt.
    void chooseAudienceScreen(const QString &name);
    void swapRoles();
    // The screens came, went or changed: the roles are decided again and every window goes
    // where its role wants it.
    void screensChanged();

    // Places a window for its role, and shows it. The main screen, the page and the
    // scoreboard are `single` (its state with the console off or on one screen): maximised
    // or full screen on the main screen's screen, or a normal window where it was.
    void present(QWidget *window, Role role, View view = View::Board,
                 Qt::WindowState single = Qt::WindowMaximized);
    // Audience windows in the order they came to the front (the last one on top).
    QList<QWidget *> audienceWindows() const;
    QWidget *topAudienceWindow() const;
    // The main screen: the audience window under every other one.
    void setMainWindow(QWidget *main);
    // Where host windows belong to: the console while it is on, else the main screen.
    void setHostWindow(QWidget *host) { m_host = host; }
    QWidget *hostWindow() const;

    OnAir onAir() const;
    // A small picture of what the audience sees now (the curtain included).
    QImage preview(const QSize &size) const;
    // The cover over an audience window, while the curtain is down.
    CurtainCover *coverOf(QWidget *window) const;

    // A message for the host: in a box over the host's window, on the host's screen,
    // never in front of the audience.
    void tellHost(const QString &text);
    // Each screen says its role for a moment, in huge type ("观众屏幕" / "主持人屏幕", with
    // its name and size), so that the host sees at once whether the split is the right way.
    void announceRoles(int ms = 3000);
    QList<QWidget *> announcements() const;

signals:
    // The roles, a screen, the windows on show or the curtain changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> window;
        View view;
        Qt::WindowState single;
        bool held = false; // hidden while the audience's screen is gone
    };
    Entry *entry(QWidget *window);
    void decideRoles();
    void placeAudience(Entry &e);
    void placeSingle(Entry &e);
    void placeHost(QWidget *window);
    void coverWindows();
    void toFront(QWidget *window);
    void forget(QObject *window);

    Show &m_show;
    Prompter &m_prompter;
    bool m_consoleOn = false;
    bool m_lost = false;
    std::vector<ScreenFacts> m_screens;
    int m_audienceIndex = -1;
    int m_hostIndex = -1;
    QString m_lastAudienceName;
    std::vector<Entry> m_windows; // the last one on top
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_host;
    bool m_watchingApp = false;
    bool m_placing = false;
    QList<QPointer<QWidget>> m_announcements;
};
