#pragma once

#include <QObject>
#include <QPointer>

class Contest;
class MainScreen;
class QuestionPage;
class TileButton;

// The text board's tiles: a click on tile n opens the question of its row on a fresh
// question page, turns the tile over to the used picture and marks it "×". One instance
// lives as a child of the main screen, made by installBoardCommands().
class TileClick : public QObject
{
    Q_OBJECT
public:
    TileClick(Contest &contest, MainScreen &main);

    static TileClick &of(Contest &contest);

    // The host's click on tile n (also run by the random pick).
    void click(int n);
    // Opens tile n's question again, used or not: a page put back after the show broke
    // off. False when the tile or its question is not there.
    bool reopen(int n);

    // The turn-over of tile n: it narrows around its centre to a sliver, takes the used
    // picture and widens back, letting the window handle events between frames.
    void flipAnimation(int n);
    // Timing runs leave the turn-over out; the host always sees it.
    void setAnimated(bool animated) { m_animated = animated; }

    // The page the last opened question went to, while it is open.
    QuestionPage *openPage() const;

private:
    void openQuestion(int n, int row);
    // The show hears of the opened tile (its journal records it).
    void noteOpened(int n);
    bool boardShowing() const;
    void playSurprise();
    void saveBoardMarker();

    Contest &m_contest;
    MainScreen &m_main;
    QPointer<QuestionPage> m_page;
    bool m_animated = true;
};

// Tile 1 of the text board is narrower or lower than 200 twips: too small to open.
bool textTilesTooSmall(MainScreen &main);

// Closes every question page owned by the main screen (open or still being filled).
void closeQuestionPages(MainScreen &main);

// Connects the text tiles' clicks, the random pick and the initialisation menus of the
// main screen.
void installBoardCommands(Contest &contest, MainScreen &main);
