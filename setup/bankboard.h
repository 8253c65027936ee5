#pragma once

#include "questions/bankfile.h"
#include "questions/questiontable.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <limits>
#include <optional>

class Clock;
class Contest;
class QLabel;
class QListView;
class QuestionListModel;
class QLineEdit;
class SettingsScreen;
class TemplateHelpScreen;
class TileButton;

// The warning for a bank with errors, naming the first.
struct BankProblem;
QString bankErrorsText(int errors, const BankProblem &first);

// The import's status line for a sheet row: what pattern.arg(row) gives, with the
// pattern's %1 found once, as a sheet of a million rows builds the line a million times.
class RowStatusText
{
public:
    explicit RowStatusText(const QString &pattern);
    QString operator()(int row) const;

private:
    QString m_pattern;
    qsizetype m_at = -1; // where its one %1 stands; -1: left to arg()
};

// A status label whose text changes far faster than any screen can show it (a row of
// a bank at a time): its text is set every time, but it is repainted at most once a
// frame. A repaint goes out to the window system, which costs about 100 us a row
// under X, so painting every row of a big bank would take minutes. From construction
// to destruction the label's own updates are held, except in the event pass after a
// setText that comes a frame or more after the last repaint; at the end it is
// repainted with whatever it then shows.
class FramePacedLabel
{
public:
    static constexpr double kFrameSeconds = 1.0 / 60;

    FramePacedLabel(QLabel *label, const Clock &clock);
    ~FramePacedLabel();
    FramePacedLabel(const FramePacedLabel &) = delete;
    FramePacedLabel &operator=(const FramePacedLabel &) = delete;

    void setText(const QString &text);
    // After the event pass that follows setText.
    void passDone();

private:
    QPointer<QLabel> m_label; // the screen may go while events run
    const Clock &m_clock;
    double m_nextPaint = -std::numeric_limits<double>::infinity(); // the first at once
    bool m_open = false; // updates let through for the current pass
    bool m_held = false; // this object disabled the label's updates
};

// The settings screen's bank operations: it opens banks for a preview (the show then
// holds their questions), imports them into 文字题 and lists their questions. One
// instance lives as a child of the settings screen.
class BankBoard : public QObject
{
    Q_OBJECT
public:
    // The instance of the contest's settings screen, made (and wired to the screen's
    // controls) on first use.
    static BankBoard &of(Contest &contest);
    BankBoard(Contest &contest, SettingsScreen &screen);
    ~BankBoard() override;

    const QuestionTable &questionTable() const;

    // Bank operations. False when they stopped early (with their message, if any).
    bool openBank();        // "1、打开": choose a bank file and load it for preview
    bool reopenBank();      // reload the bank at the path field, no dialog
    bool addBankToFolder(); // "2、添加到题库": copy the bank into 文字题
    void openBankFolder();  // "删除、添加、修改 题库"
    // Fills the table and the question list from a bank text; refuses an empty text.
    bool fillQuestionTable(const QString &text);

    // "2、添加到题库" without its checks: copies the bank into 文字题 (asking before it
    // replaces one); false when the host keeps the one there.
    bool importBank();
    // Questions in the question list (the bank last loaded for the board).
    int listedQuestions() const;
    void clearQuestionList();

    void showTemplateHelp();

private:
    void connectControls();
    bool refuseUnlessPlainName(const QString &name);
    std::optional<QString> loadBankFile(const QString &path, BankFileRead *read);
    void setStatus(const QString &text);
    void playOpenCue();
    // The bank is read; nothing (after the message) when it cannot be opened at all.
    // A bank read only partway is still given, after the host is told.
    std::optional<QString> readBankForBoard(const QString &path);
    // Warns once per bank file and run when the bank has errors (a question without text,
    // an answer that names no option, ...), before its board is built.
    void warnOfBankErrors();

    QLineEdit *field(const char *name) const;
    QListView *questionListView() const;
    QuestionListModel *questionList() const;

    Contest &m_contest;
    SettingsScreen &m_screen;
    QPointer<TemplateHelpScreen> m_templateHelp;
    QSet<QString> m_banksChecked; // bank files checked for errors this run
};
