#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Contest;
class MainScreen;
class QAction;

// The bank list: a centred column of buttons, one per bank file of 文字题, and the bank
// menu "直接选择题库"; choosing a bank from either loads it and shows its board.
//
// The buttons are listed afresh whenever the list shows, the menu only at start-up and
// when the program adds a bank, so other programs changing the folder in between could
// make button k and menu item k - 1 name different files. Each button therefore keeps
// the file name it shows and selects that file, and showing the list refreshes the menu
// whenever the folder no longer matches it.
class BankList : public QObject
{
    Q_OBJECT
public:
    // Made once by the main screen: connects the menus and the buttons.
    BankList(Contest &contest, MainScreen &main);
    static BankList &of(Contest &contest);

    // Menu "文字题库列表", the KindPicker's text picture, a resize while the list shows.
    void showBankList();
    // Bank button k (from 1).
    void bankButtonClicked(int k);
    // Bank menu item `wuke` i (from 0).
    void bankMenuItemChosen(int i);

    // The pause after each tile that vanishes while the text board goes (ms).
    int dissolvePauseMs = 2;

private:
    void choose(const QString &fileName, bool fromButton);
    void keepMenuInStep(const QStringList &files);

    Contest &m_contest;
    MainScreen &m_main;
};
