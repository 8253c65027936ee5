#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// One running copy per install folder. The show journal's lock tells a second copy that
// the folder is taken; this lets it ask the running copy to bring its window to the
// front before it gives up.
class RunningCopy : public QObject
{
    Q_OBJECT
public:
    // Listens for a second copy of the program on `installRoot`; `toFront` is run when
    // one asks.
    RunningCopy(const QString &installRoot, std::function<void()> toFront,
                QObject *parent = nullptr);
    ~RunningCopy() override;

    // A second copy: asks the copy running on `installRoot` to come to the front. False
    // when none answers.
    static bool askToFront(const QString &installRoot);
    // The name both copies meet under: one per install folder.
    static QString meetingName(const QString &installRoot);

private:
    QLocalServer *m_server;
    std::function<void()> m_toFront;
};

class Contest;
class QWidget;

// A second copy started on a folder that a running copy holds: the running copy comes to
// the front, the host is told which folder is taken, and this copy ends (exit status 3).
int refuseSecondCopy(Contest &contest, const QString &installRoot);
// The main window, and the windows it owns that are up (the question page), to the front.
void bringToFront(QWidget &main);

// SIGTERM (a logout or a shutdown), SIGHUP and SIGINT end the program as a normal quit
// does, so the show gets its clean end instead of counting as a crash; so does the end
// of the desktop session.
void quitCleanlyOnTermination();
// The program is ending that way: a question it was asking has no answer of the host's.
bool terminationRequested();
