#pragma once

#include <QObject>
#include <QPointer>

class Journal;
class OpenQuestion;
class Show;

// Writes what happens in the show to its journal, one event per happening, as it happens:
// settings saved, a bank chosen, the board built or reset, a tile opened, the reveal, the
// countdown's phases, buzz-in and every press, the page closed, the random pick, lots,
// cues and media, and every change of the scores. A journal that fails goes off on its own and the
// show goes on; whoever opened it tells the host.
class ShowRecorder : public QObject
{
    Q_OBJECT
public:
    ShowRecorder(Show &show, Journal &journal, QObject *parent = nullptr);

    // The show ends cleanly (the host closed the program, or it quit on its own): the
    // journal notes the clean end once.
    void end();

private:
    void follow(OpenQuestion *question);
    void bankChosen();
    void followScores();
    void noteBoard(const QString &command);
    void snapshot();

    Show &m_show;
    Journal &m_journal;
    QPointer<OpenQuestion> m_question;
    int m_countdownPhase = 0; // the followed question's last countdown phase
    bool m_closeRecorded = false;
    bool m_ended = false;
};
