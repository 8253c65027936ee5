#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class Contest;
class MainScreen;
class OpenQuestion;
class QGridLayout;
class QLabel;
class QComboBox;
class QPushButton;
class QScreen;
class QuestionPage;

// What covers the audience's screen at the host's word: nothing, black, or the main
// background with the show's title only.
enum class Curtain { Open, Black, Hold };

// A frameless window over the whole of the audience's screen, above the main screen and
// any question page. It never takes the focus: the keys stay with the window the host is in.
class AudienceCurtain : public QWidget
{
    Q_OBJECT
public:
    explicit AudienceCurtain(Contest &contest);
    void cover(Curtain curtain, const QRect &screenGeometry);
    Curtain curtain() const { return m_curtain; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Contest &m_contest;
    Curtain m_curtain = Curtain::Open;
};

// The host's own window ("主持人控制台"): the question with its answer (which the audience
// sees only once revealed), the next question on the board, the countdown, the buzz-in's
// result with its margin and the order of the presses, the board in miniature, the last
// cue, and every control of the show by mouse and by key. The audience window stays clean:
// dialogs open over this window while it is on, and the host can black the audience's
// screen out (B) or hold it on the background and title (H).
class PresenterConsole : public QWidget
{
    Q_OBJECT
public:
    PresenterConsole(Contest &contest, MainScreen &main);
    ~PresenterConsole() override;

    // The console of this contest, when it is on.
    static PresenterConsole *of(Contest &contest);
    // Turns the console on or off; the menu item's choice is kept in data/presenter.txt
    // for the next start, --presenter's is not.
    static void setOn(Contest &contest, bool on, bool remember = true);
    // The console was on when the program last ended.
    static bool savedOn(Contest &contest);

    // What the console shows, as text.
    QString questionText() const;
    QString answerText() const;
    QString nextText() const;
    QString countdownText() const;
    QString buzzText() const;
    QString lastCueText() const;
    // The scores, highest first, while scores are on.
    QString scoresText() const;
    QString tileCaption(int n) const;

    // The host's controls.
    void openTile(int n);
    void reveal();
    void armBuzzIn();
    void countdownClick();
    void closePage();
    void setCurtain(Curtain curtain);
    void toggleCurtain(Curtain curtain);
    Curtain curtain() const;
    AudienceCurtain &audienceCurtain() { return *m_curtain; }
    // The screen the audience sees: the one chosen on the console (data/audiencescreen.txt),
    // else the one the main screen is on. With two screens or more the main screen goes full
    // screen there and the console to another; with one nothing moves.
    QScreen *audienceScreen() const;
    void chooseAudienceScreen(int index);
    void placeWindows();
    // The number typed for the next tile to open.
    QString typedTile() const { return m_typed; }

    // Shows everything as it now stands.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QuestionPage *page() const;
    void watch(OpenQuestion *question);
    void rebuildBoard();
    QPushButton *button(const char *name, const QString &caption, void (PresenterConsole::*slot)());

    Contest &m_contest;
    MainScreen &m_main;
    QPointer<OpenQuestion> m_question;
    AudienceCurtain *m_curtain;
    QString m_typed;
    QString m_lastCue;
    QLabel *m_questionLabel, *m_answerLabel, *m_nextLabel, *m_countdownLabel, *m_buzzLabel,
        *m_cueLabel, *m_typedLabel, *m_curtainLabel, *m_scoresLabel;
    QGridLayout *m_boardGrid;
    QComboBox *m_screens;
    bool m_audienceFullScreen = false;
    QList<QLabel *> m_tiles;
};
