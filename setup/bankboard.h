#pragma once

#include "questions/questiontable.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

class Contest;
class QLabel;
class QListWidget;
class QLineEdit;
class SettingsScreen;
class TemplateHelpScreen;
class TileButton;

// The message for a board with `count` numbered tiles that have no question.
QString emptyTilesText(int count);
// The warning for a bank with errors, naming the first.
struct BankProblem;
QString bankErrorsText(int errors, const BankProblem &first);

// The settings screen's bank and board operations: it holds the current bank's
// QuestionTable, opens and imports banks, and builds the main screen's text board from
// the settings. One instance lives as a child of the settings screen.
class BankBoard : public QObject
{
    Q_OBJECT
public:
    // The instance of the contest's settings screen, made (and wired to the screen's
    // controls) on first use.
    static BankBoard &of(Contest &contest);
    BankBoard(Contest &contest, SettingsScreen &screen);
    ~BankBoard() override;

    const QuestionTable &questionTable() const { return m_table; }

    // Bank operations. False when they stopped early (with their message, if any).
    bool openBank();        // "1、打开": choose a bank file and load it for preview
    bool reopenBank();      // reload the bank at the path field, no dialog
    bool addBankToFolder(); // "2、添加到题库": copy the bank into 文字题
    void openBankFolder();  // "删除、添加、修改 题库"
    // Fills the table and the question list from a bank text; refuses an empty text.
    bool fillQuestionTable(const QString &text);

    // Board operations on the main screen's text tiles.
    bool buildBoard();       // "添加 + 生成题板"
    bool rebuildBoard();     // after a bank is picked: restores used tiles from its marker
    bool resetBoard();       // a fresh board; the bank's marker is deleted
    void layoutBoard();      // sizes and positions only
    bool autoTileFontSize(); // fits the caption size to the tile height
    // Writes every tile caption of the board to the bank's marker.
    void saveBoardMarker();
    // Tile n (from 1) has a question behind it: its row lies in the table and holds a
    // question text.
    bool tileHasQuestion(int n) const;

    // Picking a bank of 文字题 by file name, as the main screen's bank list does: the path
    // and name fields, the bank reloaded, its board rebuilt with the used tiles marked,
    // the captions fitted and the title set.
    bool pickBank(const QString &fileName);

    void showTemplateHelp();

private:
    void connectControls();
    void hideOtherViews();
    void giveTilesUnansweredPicture();
    bool checkBoard(const QString &emptyListMessage);
    void writeBoardSettings();
    void layOut(bool withVisibility);
    bool importBank();
    bool refuseUnlessPlainName(const QString &name);
    std::optional<QString> loadBankFile(const QString &path, bool *unreadable = nullptr);
    void setStatus(const QString &text);
    void playOpenCue();
    int boardTiles() const;
    // Tells the host, once for each bank and board, how many numbered tiles have no
    // question behind them (a board larger than the bank).
    void reportEmptyTiles();
    // The message for a workbook the library could not read at all.
    void reportUnreadable(const QString &path);
    // Warns once per bank file and run when the bank has errors (a question without text,
    // an answer that names no option, ...), before its board is built.
    void warnOfBankErrors();

    QLineEdit *field(const char *name) const;
    QListWidget *questionList() const;

    Contest &m_contest;
    SettingsScreen &m_screen;
    QuestionTable m_table;
    QPointer<TemplateHelpScreen> m_templateHelp;
    QString m_emptyTilesReported; // the bank and board last reported
    QSet<QString> m_banksChecked; // bank files checked for errors this run
};
