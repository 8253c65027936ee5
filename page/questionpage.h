#pragma once

#include "show/question.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class Contest;
class MediaPlayer;
class QLabel;
class QPushButton;
class QTimer;
class QuestionTable;
class ScoreLine;

// The question page ("Form2"): one question shown full screen to the audience, with the
// answer reveal, the answer countdown and buzz-in from the keyboard. The main screen makes
// a fresh page for every question, fills it and shows it; "关闭" unloads it.
//
// The rules and the state of the open question live in its OpenQuestion (show/question.h);
// the page renders it (captions, placement, fonts, pictures), runs its timers and turns
// clicks, keys and timer ticks into calls on it. The question's kind follows the view the
// page shows: a shown Image2 makes it a picture question, a shown player an audio-video
// question, neither a text question.
class QuestionPage : public QWidget
{
    Q_OBJECT
public:
    // Creating the page loads it: background picture, question font, timers idle.
    explicit QuestionPage(Contest &contest, QWidget *owner = nullptr);
    ~QuestionPage() override;

    // The open question: its rules and state, for anything that follows the show.
    OpenQuestion &question() const { return *m_question; }

    // Where the correct answer of a text question is read from at the moment of the
    // reveal; by default the settings screen's current bank (no table: the reveal stops
    // quietly).
    using TableSource = std::function<const QuestionTable *()>;
    void setQuestionTableSource(TableSource source);

    // Caption of Label1 as the main screen sets it (line breaks are CR LF).
    void setQuestionText(const QString &text);
    QString questionText() const;

    // Controls, by their names.
    QLabel *questionLabel() const { return m_label1; }          // Label1
    QLabel *statusLabel() const { return m_label2; }            // Label2
    QLabel *pageImage() const { return m_image1; }              // Image1
    QLabel *questionPicture() const { return m_image2; }        // Image2
    QWidget *player() const { return m_player; }                // WindowsMediaPlayer1
    QPushButton *answerButton() const { return m_command1; }    // "答案"
    QPushButton *countdownButton() const { return m_command2; } // "开始计时"
    QPushButton *closeButton() const { return m_command3; }     // "关闭"
    QPushButton *buzzButton() const { return m_command4; }      // "准备抢答"
    QTimer *countdownTimer() const { return m_timer1; }         // Timer1, 25 ms
    QTimer *warningTimer() const { return m_timer2; }           // Timer2, one-shot 20 ms
    QTimer *buzzTimer() const { return m_timer3; }              // Timer3, 50 ms
    QTimer *repaintTimer() const { return m_timer4; }           // Timer4, one-shot 300 ms

    bool answerRevealed() const;
    // The stage of the ③②① count, as Label2's tooltip shows it until a second station
    // presses after a win; from then on the tooltip gives the winner's margin
    // (buzzMarginText).
    QString buzzStage() const;

    // The medium of an audio-video question: its file and the player's volume (0..100),
    // loaded stopped; playback starts later from the page. The player is made here, by
    // the contest's factory, and shows inside WindowsMediaPlayer1.
    void setMedia(const QString &path, int volume);
    const QString &mediaPath() const { return m_mediaPath; }
    int mediaVolume() const { return m_mediaVolume; }
    // Null until a medium is set.
    MediaPlayer *media() const { return m_media.get(); }

    // Buzz-in starts and pauses the player through these (by default the player's play
    // and pause; nothing without a medium).
    std::function<void()> playMedia;
    std::function<void()> pauseMedia;

    // Handlers (the controls' events call these; other screens and tests may too).
    void paintBackground();
    void layoutPage();            // resize
    void repaintTick();           // Timer4
    void revealAnswer();          // "答案"
    void closePage();             // "关闭"
    // Closes the page for the next question: no stop cue (the next question's cue follows).
    void replaceQuietly();
    void countdownClick();        // "开始计时"
    void countdownTick();         // Timer1
    void warningTick();           // Timer2
    void armBuzzIn();             // "准备抢答"
    void buzzTick();              // Timer3
    // The F-key of a station (virtual key 112 to 123 for stations 1 to 12) or K (75).
    void keyDown(int virtualKey);
    // A key pressed on the page, its buttons or the player: K, or a station's buzzer key.
    // True when the key belongs to the buzz-in or the lot drawing.
    bool buzzerKey(int qtKey);
    // "其他台重新抢答": the stations that have not answered may buzz again.
    void reopenBuzzIn();
    QPushButton *reopenButton() const { return m_reopen; }
    QLabel *buzzNoteLabel() const { return m_buzzNote; }
    // The stage look's countdown (hidden without it).
    QLabel *stageCountdownLabel() const { return m_stageCountdown; }
    // A mouse button released over the background or Label1: left plays, right pauses,
    // middle starts the medium again from its beginning. Only with the player showing.
    void mediaMouseUp(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The kind the shown views make the question.
    OpenQuestion::Kind shownKind() const;
    bool isTextQuestion() const;
    void showQuestionText();
    void showRevealedAnswer();
    void showCountdown();
    void showStatus();
    void placeStatus();
    void showStatusTip();
    void showReopen();
    void layoutStage();
    QString stageAnswerHtml() const;
    // The text the stage look fits: the question with its answer line to come.
    QString stageFittedText() const;
    void showBuzzNote();
    void stopAllTimers();
    // A text question too long for Label1 at the chosen size is drawn at the largest size
    // that fits; one that fits keeps the chosen size.
    void fitQuestionText();

    Contest &m_contest;
    OpenQuestion *m_question = nullptr;
    QImage m_background;
    QString m_mediaPath;
    int m_mediaVolume = 0;
    std::unique_ptr<MediaPlayer> m_media;
    bool m_laidOut = false;
    QLabel *m_label1, *m_label2, *m_image1, *m_image2;
    QWidget *m_player;
    QPushButton *m_command1, *m_command2, *m_command3, *m_command4;
    QPushButton *m_reopen;
    QLabel *m_buzzNote;
    QLabel *m_stageCountdown;
    bool m_stageLook = false;
    int m_stageBand = 0; // pixels kept free above the buttons for the buzz-in banner
    QTimer *m_timer1, *m_timer2, *m_timer3, *m_timer4;
    ScoreLine *m_scoreLine = nullptr; // with scores on
};
