/*
 * Draws the full-screen ranking of stations and teams and turns the host's clicks and keys into
 * score changes. The board keeps no points of its own: buttons and keys call the show's Scores
 * object, whose signals lead back to refresh(), which reads the ranking again and rebuilds both
 * columns. Station buttons are made once and put in a new order each time, while team labels are
 * made afresh. The selected station is held by number, with 0 for none, so the selection follows a
 * station as its rank changes. Every rebuild ends in applyFonts(), because text sizes depend on
 * the number of rows as well as on the window's height.
 */
#include "app/scoreboard.h"

#include "show/scores.h"
#include "stage/contest.h"
#include "stage/screens.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const QColor kNoTeam(70, 70, 80);

QString colourStyle(const QColor &fill, bool selected)
{
    // Black text goes on light fills and white on dark ones. For #1976d2 the lightness is (210 +
    // 25) / 2, about 117, so the text is white.
    const QColor ink = fill.lightness() > 150 ? Qt::black : Qt::white;
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 8px;"
                          " border: %3; text-align: left; padding-left: 16px; }")
        .arg(fill.name(), ink.name(),
             selected ? QStringLiteral("5px solid rgb(255, 255, 0)")
                      : QStringLiteral("2px solid rgb(20, 20, 30)"));
}

} // namespace

Scoreboard::Scoreboard(Contest &contest, QWidget *owner)
    : QWidget(owner, Qt::Window), m_contest(contest)
{
    setObjectName(QStringLiteral("bifenView"));
    setWindowTitle(tr("比分"));
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(16, 24, 64));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_title = new QLabel(tr("比分"), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    QPalette yellow = m_title->palette();
    yellow.setColor(QPalette::WindowText, QColor(255, 220, 0));
    m_title->setPalette(yellow);

    auto *columns = new QHBoxLayout;
    m_stations = new QVBoxLayout;
    m_stations->setSpacing(8);
    columns->addLayout(m_stations, 3);
    m_teamColumn = new QWidget(this);
    m_teams = new QVBoxLayout(m_teamColumn);
    m_teams->setContentsMargins(0, 0, 0, 0);
    m_teams->setSpacing(8);
    columns->addWidget(m_teamColumn, 2);
    columns->setSpacing(32);

    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("station%1").arg(s));
        // The buttons never take the keyboard focus, so after a click the keys still reach the
        // board's own keyPressEvent().
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QPushButton::clicked, this, [this, s] { selectStation(s); });
        m_stationButtons.push_back(b);
    }

    m_amount = new QSpinBox(this);
    m_amount->setObjectName(QStringLiteral("fenzhi"));
    m_amount->setRange(1, ScoreSetup::kMaxPoints);
    m_amount->setValue(contest.show().scores().setup().defaultPoints);
    // The amount box gets the keyboard only when the host clicks into it, not by tabbing or when
    // the board opens.
    m_amount->setFocusPolicy(Qt::ClickFocus);
    m_amount->setSuffix(tr(" 分"));
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_add = button("jiafen", tr("加分 (+)"));
    m_take = button("jianfen", tr("减分 (-)"));
    m_undo = button("chexiao", tr("撤销 (Ctrl+Z)"));
    m_close = button("guanbi", tr("关闭 (Esc)"));
    connect(m_add, &QPushButton::clicked, this, [this] { adjustSelected(1); });
    connect(m_take, &QPushButton::clicked, this, [this] { adjustSelected(-1); });
    connect(m_undo, &QPushButton::clicked, this, [this] { m_contest.show().scores().undo(); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *controls = new QHBoxLayout;
    controls->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{m_amount, m_add, m_take, m_undo, m_close})
        controls->addWidget(w);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(48, 24, 48, 24);
    page->addWidget(m_title);
    page->addLayout(columns, 1);
    page->addLayout(controls);

    Scores &scores = contest.show().scores();
    connect(&scores, &Scores::changed, this, &Scoreboard::refresh);
    connect(&scores, &Scores::restored, this, &Scoreboard::refresh);
    // New settings replace the amount in the box with their default points, even if the host had
    // typed another one.
    connect(&scores, &Scores::setupChanged, this, [this, &scores] {
        m_amount->setValue(scores.setup().defaultPoints);
        refresh();
    });
    refresh();
}

Scoreboard *Scoreboard::showFor(Contest &contest)
{
    QWidget *main = contest.mainWindow();
    // The board is a child of the main window, which is how later calls find the one made earlier.
    auto *board = main ? main->findChild<Scoreboard *>() : nullptr;
    if (!board)
        board = new Scoreboard(contest, main);
    contest.stage().present(board, Stage::Role::Audience, Stage::View::Scores,
                            Qt::WindowFullScreen);
    return board;
}

// Reads the layout and not m_stationButtons, because the layout holds just the ranked stations, in
// rank order; the vector stays in station order.
std::vector<QPushButton *> Scoreboard::stationButtons() const
{
    std::vector<QPushButton *> shown;
    for (int i = 0; i < m_stations->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_stations->itemAt(i)->widget()))
            shown.push_back(b);
    return shown;
}

// A station outside the current ranking does not stay selected: refresh() sets the selection back
// to 0, so the earlier selection is gone too.
void Scoreboard::selectStation(int station)
{
    m_selected = station;
    refresh();
}

// The sign is 1 or -1 and the size comes from the amount box: with 10 in the box, -1 asks for a
// change of -10. Without a selected station nothing is changed and the result is false.
bool Scoreboard::adjustSelected(int sign)
{
    if (!m_selected)
        return false;
    return m_contest.show().scores().adjust(m_selected, sign * m_amount->value());
}

void Scoreboard::refresh()
{
    Scores &scores = m_contest.show().scores();
    const ScoreSetup &setup = scores.setup();
    const std::vector<int> ranked = scores.rankedStations();
    if (m_selected && std::find(ranked.begin(), ranked.end(), m_selected) == ranked.end())
        m_selected = 0;

    // Deletes only the layout items. The buttons belong to the board and are used again below.
    while (m_stations->count())
        delete m_stations->takeAt(0);
    // All buttons are hidden first, so a station that has left the ranking does not linger on the
    // board outside the layout.
    for (QPushButton *b : m_stationButtons)
        b->hide();
    for (int s : ranked) {
        QPushButton *b = m_stationButtons[size_t(s - 1)];
        const int team = setup.teamOf(s);
        b->setText(tr("%1　　%2").arg(setup.stationName(s)).arg(scores.total(s)));
        // A negative team index means the station has no team, so it must not be used to look up a
        // colour.
        b->setStyleSheet(colourStyle(team >= 0 ? QColor(setup.teams[size_t(team)].colour) : kNoTeam,
                                     s == m_selected));
        m_stations->addWidget(b);
        b->show();
    }

    // Unlike the station buttons, the labels are created on every refresh, so the widget is
    // deleted along with its layout item.
    while (QLayoutItem *item = m_teams->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<int> teams;
    for (int t = 0; t < int(setup.teams.size()); ++t)
        teams.push_back(t);
    // Sorts indexes and leaves the setup alone. The stable sort keeps tied teams in their setup
    // order: totals of 10, 20 and 20 give the order 1, 2, 0.
    std::stable_sort(teams.begin(), teams.end(),
                     [&scores](int a, int b) { return scores.teamTotal(a) > scores.teamTotal(b); });
    for (int t : teams) {
        auto *l = new QLabel(
            tr("%1　　%2").arg(setup.teams[size_t(t)].name).arg(scores.teamTotal(t)), m_teamColumn);
        // The name carries the team's place in the setup, not its rank, so it stays the same when
        // the order changes.
        l->setObjectName(QStringLiteral("team%1").arg(t + 1));
        l->setAlignment(Qt::AlignCenter);
        const QColor fill(setup.teams[size_t(t)].colour);
        l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2;"
                                        " border-radius: 12px; border: 3px solid white; }")
                             .arg(fill.name(), fill.lightness() > 150 ? QStringLiteral("black")
                                                                      : QStringLiteral("white")));
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_teams->addWidget(l);
    }
    m_teamColumn->setVisible(!teams.empty());
    // The row counts may have changed and the new labels have no font yet, so the sizes are worked
    // out last.
    applyFonts();
}

void Scoreboard::applyFonts()
{
    QFont f(QStringLiteral("黑体"));
    f.setBold(true);
    const int rows = qMax(1, m_stations->count());
    // 220 pixels are set aside for what is not a row. At a height of 1080 with 12 stations a row
    // gets 860 / 12 = 71 pixels and the text 71 * 11 / 20 = 39. With 6 stations it would be 78,
    // which is capped at 72. In a very low window the value may be negative, and the lower bound
    // takes over.
    const int rowHeight = (height() - 220) / rows;
    f.setPixelSize(qBound(12, rowHeight * 11 / 20, 72));
    for (QPushButton *b : m_stationButtons)
        b->setFont(f);
    QFont teamFont = f;
    // The height is shared among the teams and a third of each share is text: at 1080 with three
    // teams, 860 / 3 / 3 = 95 pixels. qMax keeps an empty column from dividing by zero.
    teamFont.setPixelSize(qBound(14, (height() - 220) / qMax(1, m_teams->count()) / 3, 96));
    for (int i = 0; i < m_teams->count(); ++i)
        if (QWidget *w = m_teams->itemAt(i)->widget())
            w->setFont(teamFont);
    QFont title = f;
    title.setPixelSize(qBound(24, height() / 12, 120));
    m_title->setFont(title);
    QFont small = f;
    small.setPixelSize(qBound(12, height() / 45, 28));
    for (QWidget *w : std::initializer_list<QWidget *>{m_amount, m_add, m_take, m_undo, m_close})
        w->setFont(small);
}

void Scoreboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyFonts();
}

bool Scoreboard::event(QEvent *event)
{
    // Ctrl+Z is also the main menu's stop of the sound; here it takes the score back.
    if (event->type() == QEvent::ShortcutOverride &&
        scoreKeyFor(static_cast<QKeyEvent *>(event)->keyCombination().toCombined()) !=
            ScoreKey::None) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which then arrives
        // in keyPressEvent(), instead of triggering a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void Scoreboard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Qt numbers the function keys consecutively, so F1 gives station 1 and F12 gives station
        // 12.
        selectStation(key - Qt::Key_F1 + 1);
        return;
    }
    if (key == Qt::Key_Escape) {
        close();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const std::vector<int> ranked = m_contest.show().scores().rankedStations();
        if (ranked.empty())
            return;
        auto at = std::find(ranked.begin(), ranked.end(), m_selected);
        // With nothing selected the position is -1, so either arrow picks the leader: Down gives
        // 0, and Up gives -2, raised to 0. At both ends the selection stops and does not wrap
        // round.
        int i = at == ranked.end() ? -1 : int(at - ranked.begin());
        i = key == Qt::Key_Up ? qMax(0, i - 1) : qMin(int(ranked.size()) - 1, i + 1);
        selectStation(ranked[size_t(i)]);
        return;
    }
    switch (scoreKeyFor(event->keyCombination().toCombined())) {
    case ScoreKey::Award:
        // A key held down counts once; otherwise each automatic repeat would book the points
        // again.
        if (!event->isAutoRepeat())
            adjustSelected(1);
        return;
    case ScoreKey::Deduct:
        if (!event->isAutoRepeat())
            adjustSelected(-1);
        return;
    case ScoreKey::Undo:
        m_contest.show().scores().undo();
        return;
    case ScoreKey::None:
        break;
    }
    QWidget::keyPressEvent(event);
}

void startScoresDemo(Show &show)
{
    ScoreSetup setup;
    setup.enabled = true;
    setup.defaultPoints = 10;
    setup.wrong = WrongAnswerRule::Half;
    setup.teams = {{QStringLiteral("红队"), QStringLiteral("#d32f2f")},
                   {QStringLiteral("蓝队"), QStringLiteral("#1976d2")},
                   {QStringLiteral("绿队"), QStringLiteral("#388e3c")}};
    const char16_t *names[] = {u"张伟", u"李娜", u"王芳", u"刘洋", u"陈静", u"杨帆"};
    for (int s = 1; s <= 6; ++s) {
        setup.names[size_t(s - 1)] = QString::fromUtf16(names[s - 1]);
        // Team numbers in the setup start at 1: stations 1 and 2 get team 1, stations 3 and 4 team
        // 2, stations 5 and 6 team 3.
        setup.team[size_t(s - 1)] = (s + 1) / 2;
    }
    Scores &scores = show.scores();
    scores.use(setup);
    using R = ScoreChange::Reason;
    // The deduction of 5 fits the settings above: half of the 10 default points.
    scores.restore({{1, 20, R::Award, 1, 0},
                    {4, 10, R::Award, 2, 1},
                    {2, -5, R::Deduct, 4, 3},
                    {5, 30, R::Manual, 0, -1}});
}
