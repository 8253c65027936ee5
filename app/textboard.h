#pragma once

#include <QObject>
#include <QString>

class Contest;
class MainScreen;
class SettingsScreen;
class ShowSettings;

// The message for a board with `count` numbered tiles that have no question.
QString emptyTilesText(int count);

// The main screen's text board: built from the settings and the current bank, its tiles
// laid out over the window, the used ones restored from the bank's marker and written
// back to it. One instance lives as a child of the main screen.
class TextBoard : public QObject
{
    Q_OBJECT
public:
    static TextBoard &of(Contest &contest);
    TextBoard(Contest &contest, MainScreen &main);

    bool buildBoard();       // "添加 + 生成题板"
    bool rebuildBoard();     // after a bank is picked: restores used tiles from its marker
    bool resetBoard();       // a fresh board; the bank's marker is deleted
    void layoutBoard();      // sizes and positions only
    bool autoTileFontSize(); // fits the caption size to the tile height
    // Writes every tile caption of the board to the bank's marker.
    void saveBoardMarker();
    // Tile n (from 1) has a question behind it.
    bool tileHasQuestion(int n) const;
    // "选择" in the settings: the tile caption face, italic and bold for every tile,
    // written to their files; the board is then laid out and the caption size fitted again.
    bool chooseTileFont();

    // Picking a bank of 文字题 by file name, as the main screen's bank list does: the path
    // and name settings, the bank reloaded, its board rebuilt with the used tiles marked,
    // the captions fitted and the title set.
    bool pickBank(const QString &fileName);

private:
    ShowSettings &settings() const;
    SettingsScreen &screen() const;
    void hideOtherViews();
    void giveTilesUnansweredPicture();
    bool checkBoard(const QString &emptyListMessage);
    void layOut(bool withVisibility);
    // The used tiles of the bank's marker, turned over.
    void restoreUsedTiles();
    bool refuseUnlessPlainName(const QString &name);
    int boardTiles() const;
    // Tells the host, once for each bank and board, how many numbered tiles have no
    // question behind them (a board larger than the bank).
    void reportEmptyTiles();

    Contest &m_contest;
    MainScreen &m_main;
    QString m_emptyTilesReported; // the bank and board last reported
};
