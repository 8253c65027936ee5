#pragma once

#include "show/show.h"

#include <QPointer>
#include <QWidget>

class Contest;
class MainScreen;
class OpenQuestion;
class QGridLayout;
class QLabel;
class QComboBox;
class QListWidget;
class QPushButton;
class QTimer;
class QuestionPage;

// The host's own window ("主持人控制台"): the question with its answer (which the audience
// sees only once revealed), the next question on the board, the countdown, the buzz-in's
// result with its margin and the order of the presses, the board in miniature, the last
// cue, what the audience sees now (a live picture and a large line), and every control of
// the show by mouse and by key. It drives the show through the show model and renders
// from its signals; where each window goes is the stage's business.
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
    // The board showing when it is not the text board: its tiles' captions, the used ones
    // marked; empty while the text board (or no board) shows.
    QString fileBoardText() const;
    // The open picture question's picture, small.
    QImage questionPicture() const;
    // "观众看到：…": what the audience's screen shows now, read from the windows.
    QString onAirText() const;
    // Why the last tile typed did not open (empty once one opens).
    QString tileNote() const { return m_tileNote; }
    // The banner while the audience's screen is gone.
    bool bannerShown() const;
    // The question to confirm the screens' roles, shown after the console is turned on.
    bool rolesQuestionShown() const;
    // The live picture of the audience's screen.
    QImage previewImage() const;

    // The host's controls.
    void openTile(int n);
    void reveal();
    void armBuzzIn();
    void countdownClick();
    void closePage();
    void setCurtain(Curtain curtain);
    void toggleCurtain(Curtain curtain);
    Curtain curtain() const;
    void chooseAudienceScreen(int index);
    // With scores on: the winner's points (ScoreKey), as on the page.
    bool scoreKey(int keyCombination);
    // The banks of 文字题, listed on the console; choosing one shows its board to the room.
    QStringList bankNames() const;
    void chooseBank(const QString &fileName);
    // The scoreboard and the phones' join window, on the audience's screen or not.
    void toggleScoreboard();
    void togglePhoneWindow();
    // The number typed for the next tile to open.
    QString typedTile() const { return m_typed; }

    // Shows everything as it now stands.
    void refresh();
    // Takes a new picture of the audience's screen.
    void refreshPreview();
    QTimer *previewTimer() const { return m_previewTimer; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void watch(OpenQuestion *question);
    void rebuildBoard();
    void refreshScreens();
    void refreshBanks();
    void refreshBoardKind();
    void triggerMain(const char *name);
    QPushButton *button(const char *name, const QString &caption, void (PresenterConsole::*slot)());

    Contest &m_contest;
    MainScreen &m_main;
    QPointer<OpenQuestion> m_question;
    QString m_typed;
    QString m_lastCue;
    QString m_tileNote;
    // The last tile opened, as the boards report it: its kind and its file's name.
    QString m_openKind, m_openName, m_pictureName;
    int m_openNumber = 0;
    bool m_previewDue = false;
    QLabel *m_questionLabel, *m_answerLabel, *m_nextLabel, *m_countdownLabel, *m_buzzLabel,
        *m_cueLabel, *m_typedLabel, *m_onAirLabel, *m_scoresLabel, *m_banner, *m_preview,
        *m_noteLabel;
    QWidget *m_rolesBar;
    QLabel *m_rolesLabel;
    QGridLayout *m_boardGrid;
    QComboBox *m_screens;
    QTimer *m_previewTimer;
    QListWidget *m_banks;
    QLabel *m_picture, *m_fileBoard;
    QWidget *m_scoreButtons;
    QList<QLabel *> m_tiles;
};
