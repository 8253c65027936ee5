#include "app/randompick.h"
#include "app/textboard.h"

#include "app/mainscreen.h"
#include "app/tileclick.h"
#include "app/widgets.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "sound/cueplayer.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{
const QString kUsedCaption = QStringLiteral("×");
} // namespace

RandomPick::RandomPick(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main)
{
    setObjectName(QStringLiteral("randomPick"));
    m_timer = main.findChild<QTimer *>(QStringLiteral("Timer2"));
    if (!m_timer) {
        m_timer = new QTimer(&main);
        m_timer->setObjectName(QStringLiteral("Timer2"));
    }
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &RandomPick::tick);
}

RandomPick &RandomPick::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (auto *p = main.findChild<RandomPick *>(QString(), Qt::FindDirectChildrenOnly))
        return *p;
    return *new RandomPick(contest, main);
}

bool RandomPick::running() const
{
    return m_contest.state().pickState == PickState::Running;
}

int RandomPick::boardTiles() const
{
    SettingsScreen &s = m_contest.settings();
    return int(qBound<qint64>(qint64(0), qint64(s.boardRows()) * qint64(s.boardColumns()),
                              qint64(1) << 30));
}

bool RandomPick::tileTooSmall() const
{
    return textTilesTooSmall(m_main);
}

bool RandomPick::boardShowing() const
{
    return m_main.textTiles().firstShowing();
}

bool RandomPick::anyUnusedTile() const
{
    const TextBoard &board = TextBoard::of(m_contest);
    const BoardState &tiles = m_contest.show().board();
    const int n = qMin(boardTiles(), ButtonArray::Size - 1);
    for (int k = 1; k <= n; ++k) {
        // A tile not made yet has the design caption.
        if (!tiles.isUsed(k) && board.tileHasQuestion(k))
            return true;
    }
    return false;
}

void RandomPick::playSurprise()
{
    m_contest.cues().playCue(QStringLiteral("惊讶.wav"));
}

void RandomPick::stop()
{
    m_timer->stop();
    m_timer->setInterval(0);
    m_contest.state().pickState = PickState::Done;
}

void RandomPick::start()
{
    if (running())
        return;
    if (tileTooSmall() || !boardShowing() || !anyUnusedTile()) {
        playSurprise();
        return;
    }
    ContestState &state = m_contest.state();
    state.pickTicks = 0;
    state.pickedTile = 0;
    state.pickState = PickState::Running;
    m_timer->setInterval(kIntervalMs);
    m_timer->start();
    m_contest.cues().playCue(QStringLiteral("随机选题.wav"), true);
}

bool RandomPick::pickOne()
{
    ContestState &state = m_contest.state();
    ButtonArray &tiles = m_main.textTiles();
    const TextBoard &board = TextBoard::of(m_contest);
    for (;;) {
        QCoreApplication::processEvents();
        if (tileTooSmall()) {
            playSurprise();
            stop();
            return false;
        }
        if (!boardShowing()) {
            // The pick keeps running: the finish still comes and is refused by the board.
            playSurprise();
            return false;
        }
        if (!anyUnusedTile()) {
            playSurprise();
            stop();
            return false;
        }
        const int n = boardTiles();
        const int r = int(double(n) * m_contest.random().next()) + 1;
        TileButton *tile = tiles.at(r);
        if (!tile)
            return false; // beyond the tiles there are: this tick ends quietly
        // A tile without a question (a board larger than the bank) is never the pick.
        if (m_contest.show().board().isUsed(r) || !board.tileHasQuestion(r))
            continue;
        m_contest.show().board().setLit(r, true);
        state.pickedTile = r;
        return true;
    }
}

void RandomPick::tick()
{
    ContestState &state = m_contest.state();
    state.pickState = PickState::Running;
    ++state.pickTicks;
    ButtonArray &tiles = m_main.textTiles();
    if (state.pickTicks % 2 == 1) {
        if (!pickOne())
            return;
    } else if (tiles.existing(state.pickedTile)) {
        m_contest.show().board().setLit(state.pickedTile, false);
    }
    if (state.pickTicks >= kLastTick) {
        m_contest.cues().playCue(QStringLiteral("空白音效.wav"));
        if (tiles.existing(state.pickedTile))
            m_contest.show().board().setLit(state.pickedTile, false);
        stop();
        m_contest.show().notePick(state.pickTicks, state.pickedTile);
        TileClick::of(m_contest).click(state.pickedTile);
    }
}
