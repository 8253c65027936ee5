/*
 * Opens quiz questions from clicks on a board of numbered tiles and wires the tiles and the
 * initialisation menus to their actions. A click goes through click(), which turns away clicks
 * that cannot open anything, asks the show what the tile holds and hands an open one to
 * openQuestion(). That builds the page, turns the tile over, then presents the page and marks the
 * tile used. The turn-over runs the event loop, so other clicks and closes can arrive in the
 * middle; the busy flag in ContestState and guarded pointers deal with them.
 */
#include "app/tileclick.h"
#include "app/textboard.h"

#include "app/initcommands.h"
#include "app/mainscreen.h"
#include "app/randompick.h"
#include "app/widgets.h"
#include "page/pagetext.h"
#include "page/questionpage.h"
#include "questions/questiontable.h"
#include "setup/bankboard.h"
#include "setup/board.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "show/settings.h"
#include "sound/cueplayer.h"
#include "stage/contest.h"
#include "stage/screens.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace
{

constexpr int kTwipsPerPixel = 15;
constexpr int kMinTileTwips = 200;
const QString kUsedCaption = QStringLiteral("×");

// Rounds to the nearest pixel: 200 twips / 15 = 13.33 gives 13, 1300 twips gives 87.
int toPixels(int twips)
{
    return qRound(double(twips) / kTwipsPerPixel);
}

// Marks the click as running for as long as it is handled, whatever path it leaves by.
class BusyScope
{
public:
    explicit BusyScope(ContestState &state) : m_state(state)
    {
        m_state.tileClickBusy = TileClickBusy::Busy;
    }
    ~BusyScope() { m_state.tileClickBusy = TileClickBusy::Free; }
    // A copy would set the flag to Free at its own end while the first scope still runs.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    ContestState &m_state;
};

} // namespace

TileClick::TileClick(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main)
{
    setObjectName(QStringLiteral("tileClick"));
}

// Searches the main screen's direct children by type and makes an instance when there is none. The
// main screen is the parent and deletes it, so the reference holds as long as that screen does.
TileClick &TileClick::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (auto *t = main.findChild<TileClick *>(QString(), Qt::FindDirectChildrenOnly))
        return *t;
    return *new TileClick(contest, main);
}

// findChildren() hands back a finished list, so a page leaving the main screen's children during
// the loop does not disturb it.
void closeQuestionPages(MainScreen &main)
{
    // Pages delete themselves once closed; closing one twice does no harm.
    for (QuestionPage *page :
         main.findChildren<QuestionPage *>(QString(), Qt::FindDirectChildrenOnly))
        page->replaceQuietly();
}

// Null for a page that exists but is hidden, not just for a deleted one.
QuestionPage *TileClick::openPage() const
{
    return m_page && m_page->isVisible() ? m_page.data() : nullptr;
}

// With 15 twips to the pixel, a tile 13 pixels wide counts 195 and is too small, one of 14 counts
// 210 and passes. existing() is used so that asking does not create the tile.
bool textTilesTooSmall(MainScreen &main)
{
    const TileButton *t = main.textTiles().existing(1);
    if (!t)
        return false; // not made yet: never shown either
    return t->width() * kTwipsPerPixel < kMinTileTwips ||
           t->height() * kTwipsPerPixel < kMinTileTwips;
}

bool TileClick::boardShowing() const
{
    return m_main.textTiles().firstShowing();
}

void TileClick::playSurprise()
{
    m_contest.cues().playCue(QStringLiteral("惊讶.wav"));
}

void TileClick::saveBoardMarker()
{
    TextBoard::of(m_contest).saveBoardMarker();
}

void TileClick::click(int n)
{
    bool opened = false;
    SettingsScreen &settings = m_contest.settings();
    ContestState &state = m_contest.state();
    // Multiplied as 64-bit numbers, so that large settings cannot overflow int before the
    // comparison.
    const qint64 tiles = qint64(settings.boardRows()) * qint64(settings.boardColumns());
    if (tiles > kMaxBoardTiles) {
        m_contest.prompter().message(
            &m_main, tr("参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。"));
        return;
    }
    // A click arriving while another one turns its tile over leaves that click's page alone.
    if (state.tileClickBusy != TileClickBusy::Busy) {
        // Open pages go even when the click then opens nothing, for instance while a random pick
        // runs or the settings load; those two cases also make no sound.
        closeQuestionPages(m_main);
        if (textTilesTooSmall(m_main) || !boardShowing()) {
            playSurprise();
        } else if (state.pickState != PickState::Running &&
                   state.settingsLoading != SettingsLoading::Loading) {
            // Lasts to the end of this block, so the flag is Free again before the marker is saved
            // below.
            BusyScope busy(state);
            TileButton *tile = m_main.textTiles().existing(n);
            // No such tile: nothing to open, and nothing to mark.
            switch (tile ? m_contest.show().chooseTile(n) : Show::TileChoice::NoQuestion) {
            case Show::TileChoice::Used:
                playSurprise();
                break;
            case Show::TileChoice::NoQuestion:
                // No question behind this tile: it stays unusable.
                if (tile)
                    m_contest.show().board().markUsed(n);
                playSurprise();
                break;
            case Show::TileChoice::Open:
                openQuestion(n, int(m_contest.show().tileRow(n)));
                // openQuestion() returns nothing; whether it succeeded is read from its page being
                // visible.
                opened = openPage() != nullptr;
                break;
            }
        }
    }
    saveBoardMarker();
    // Told after the marker is written: a journal never names a tile the marker lacks.
    if (opened)
        noteOpened(n);
}

// Leaves out chooseTile(), so a used tile is not turned away. The result is also false when the
// page did not outlive the turn-over; the marker has been saved by then.
bool TileClick::reopen(int n)
{
    if (!m_main.textTiles().existing(n) || !m_contest.show().tileHasQuestion(n))
        return false;
    openQuestion(n, int(m_contest.show().tileRow(n)));
    saveBoardMarker();
    if (!openPage())
        return false;
    noteOpened(n);
    return true;
}

void TileClick::noteOpened(int n)
{
    const int row = int(m_contest.show().tileRow(n));
    m_contest.show().noteTileOpened(QStringLiteral("text"), n, row,
                                    m_contest.show().bankTable().cell(row, 6));
}

void TileClick::openQuestion(int n, int row)
{
    // click() has closed the pages already, but reopen() comes here directly.
    closeQuestionPages(m_main);
    // The turn-over lets events in: a click or a close in between can delete this page,
    // so it is only ever reached through a guarded pointer.
    const QPointer<QuestionPage> page = new QuestionPage(m_contest, &m_main);
    // Set before the turn-over, so that the check after it can tell whether a nested call put
    // another page in its place.
    m_page = page;
    page->setQuestionText(rowPageText(m_contest.show().bankTable(), row));
    page->answerButton()->setText(tr("答案"));

    if (m_animated)
        flipAnimation(n);
    else if (TileButton *t = m_main.textTiles().existing(n))
        t->setPicture(m_contest.settings().answeredPicture());

    TileButton *tile = m_main.textTiles().existing(n);
    if (!page || m_page != page || !tile) {
        // The page or the board went away while the tile turned over.
        if (tile)
            m_contest.show().board().markUsed(n);
        playSurprise();
        return;
    }
    m_contest.state().countdownWarnArmed = CountdownWarnArmed::Armed;
    m_contest.stage().present(page, Stage::Role::Audience, Stage::View::Page);
    m_contest.state().openTileNumber = n;
    page->setWindowTitle(tr("第%1答题：").arg(n));
    m_contest.show().board().markUsed(n);
    m_contest.cues().playCue(QStringLiteral("开题.wav"));
}

void TileClick::flipAnimation(int n)
{
    QPointer<TileButton> tile = m_main.textTiles().existing(n);
    if (!tile)
        return;
    // Worked out in twips, finer than a pixel: each frame rounds left and width afresh, and
    // rounding errors do not add up.
    const int w0 = tile->width() * kTwipsPerPixel;
    const int l0 = tile->x() * kTwipsPerPixel;
    const QFont font0 = tile->font();
    // w0 is the pixel width times 15, so the step in twips equals the width in pixels and is zero
    // only for a tile of no width.
    const int step = w0 / 15;
    if (step <= 0)
        return;
    QFont tiny = font0;
    tiny.setPointSize(1);
    int width = w0;
    int left = l0;
    // Lets the window paint the geometry of the last place() and handle other events. False once
    // one of them deleted the tile, which must not be touched after that.
    auto frame = [&]() -> bool {
        tile->setText(QString());
        tile->setFont(tiny);
        QCoreApplication::processEvents();
        return !tile.isNull();
    };
    auto place = [&] {
        tile->setGeometry(toPixels(left), tile->y(), qMax(0, toPixels(width)), tile->height());
    };
    // For a tile 100 pixels wide, w0 is 1500 and step 100: the width goes 1300, 1100 and so on to
    // 100, which is below 1500 / 8 = 187, after seven frames. Left gains half of what the width
    // loses, so the centre stays put.
    do {
        if (!frame())
            return;
        width -= 2 * step;
        left += step;
        place();
    } while (width >= w0 / 8);
    tile->setPicture(m_contest.settings().answeredPicture());
    // Seven steps back in the same example: 300, 500 and so on to 1500, where width < w0 ends the
    // loop.
    do {
        if (!frame())
            return;
        width += 2 * step;
        left -= step;
        place();
    } while (width < w0);
    // Puts x and width back to their starting values; y and height are read anew, so a change an
    // event made to them stays.
    tile->setGeometry(toPixels(l0), tile->y(), toPixels(w0), tile->height());
    tile->setFont(font0);
    // The frames blanked the caption on screen only: the tile shows its own again.
    tile->setText(m_contest.show().board().caption(n));
}

void installBoardCommands(Contest &contest, MainScreen &main)
{
    auto *tileClick = new TileClick(contest, main);
    ButtonArray &tiles = main.textTiles();
    auto connectTile = [tileClick, &contest](int index, TileButton *b) {
        // tileClick is the context object: the connection ends with it, so the captured pointer is
        // not used after its deletion.
        QObject::connect(b, &TileButton::clicked, tileClick, [tileClick, index, &contest] {
            if (!contest.pageJustClosed())
                tileClick->click(index);
        });
    };
    // Starts at 1, since element 0 is the hidden template. Tiles already made are connected here;
    // at() makes the others later and reports each through onCreate.
    for (int i = 1; i < ButtonArray::Size; ++i) {
        if (TileButton *b = tiles.existing(i))
            connectTile(i, b);
    }
    // A handler set earlier is kept and runs first, instead of being overwritten.
    auto earlier = std::move(tiles.onCreate);
    tiles.onCreate = [earlier, connectTile](int index, TileButton *b) {
        if (earlier)
            earlier(index, b);
        connectTile(index, b);
    };

    new RandomPick(contest, main);
    auto menu = [&main](const char *name) {
        return main.findChild<QAction *>(QLatin1String(name));
    };
    // The name must match the QAction's object name, or the command stays unconnected.
    auto wire = [&main, &menu](const char *name, std::function<void()> action) {
        if (QAction *a = menu(name))
            QObject::connect(a, &QAction::triggered, &main, std::move(action));
    };
    wire("RNDS", [&contest] { RandomPick::of(contest).start(); });
    wire("fuwei", [&contest] { initCurrentBank(contest); });
    wire("fomrntd", [&contest] { initQuestionKind(contest, InitKind::Picture); });
    wire("PPPUD", [&contest] { initQuestionKind(contest, InitKind::Media); });
    wire("chudwei", [&contest] { initQuestionKind(contest, InitKind::Custom); });
    wire("faall", [&contest] { initAllQuestions(contest); });
}
