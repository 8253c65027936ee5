#include "page/scoreline.h"

#include "show/question.h"
#include "show/scores.h"
#include "show/show.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

constexpr int kMargin = 4;     // pixels between the band and what is above it or the edge
constexpr int kMinHeight = 16; // below this the names cannot be read
constexpr int kMaxHeight = 64;
constexpr int kMinFontPixels = 9;

struct Entry {
    QString text;
    QColor colour;
    bool team = false;
    bool winner = false;
};

} // namespace

QRect scoreLineBand(QSize page, const QList<QRect> &above, int minHeight)
{
    int top = 0;
    for (const QRect &r : above)
        if (r.isValid())
            top = qMax(top, r.bottom() + 1);
    top += kMargin;
    const int bottom = page.height() - kMargin; // exclusive
    const int height = qMin(kMaxHeight, bottom - top);
    if (height < minHeight || page.width() <= 2 * kMargin)
        return QRect();
    // Against the bottom edge, however tall the band.
    return QRect(kMargin, bottom - height, page.width() - 2 * kMargin, height);
}

ScoreLine *ScoreLine::forPage(Show &show, OpenQuestion &question, QWidget *page,
                              const QList<QWidget *> &keyed)
{
    if (!show.scores().enabled())
        return nullptr;
    auto *line = new ScoreLine(show, question, page);
    // Installed after the page's own filters, so it sees a key first.
    for (QWidget *w : keyed)
        w->installEventFilter(line);
    return line;
}

ScoreLine::ScoreLine(Show &show, OpenQuestion &question, QWidget *page)
    : QWidget(page), m_show(show), m_question(question)
{
    setObjectName(QStringLiteral("ScoreLine"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    Scores &scores = show.scores();
    auto repaint = [this] { update(); };
    connect(&scores, &Scores::changed, this, repaint);
    connect(&scores, &Scores::restored, this, repaint);
    connect(&scores, &Scores::setupChanged, this,
            [this, &scores] { setVisible(scores.enabled() && !geometry().isEmpty()); });
    connect(&question, &OpenQuestion::statusChanged, this, repaint);
    hide();
}

void ScoreLine::placeBelow(const QList<QWidget *> &above)
{
    QList<QRect> rects;
    for (const QWidget *w : above)
        if (!w->isHidden())
            rects.append(w->geometry());
    const QRect band = scoreLineBand(parentWidget()->size(), rects, kMinHeight);
    setGeometry(band);
    setVisible(!band.isEmpty() && m_show.scores().enabled());
    raise();
}

QStringList ScoreLine::entries() const
{
    Scores &scores = m_show.scores();
    const ScoreSetup &setup = scores.setup();
    QStringList out;
    for (int s : scores.shownStations())
        out.append(setup.stationName(s) + u' ' + QString::number(scores.total(s)));
    for (int t = 0; t < int(setup.teams.size()); ++t)
        out.append(setup.teams[size_t(t)].name + u' ' + QString::number(scores.teamTotal(t)));
    return out;
}

void ScoreLine::paintEvent(QPaintEvent *)
{
    Scores &scores = m_show.scores();
    const ScoreSetup &setup = scores.setup();
    const int winner = m_question.status() == OpenQuestion::Status::Won ? m_question.station() : 0;
    std::vector<Entry> entries;
    for (int s : scores.shownStations()) {
        const int team = setup.teamOf(s);
        entries.push_back(
            {setup.stationName(s) + u' ' + QString::number(scores.total(s)),
             team >= 0 ? QColor(setup.teams[size_t(team)].colour) : QColor(90, 90, 90), false,
             s == winner});
    }
    for (int t = 0; t < int(setup.teams.size()); ++t)
        entries.push_back(
            {setup.teams[size_t(t)].name + u' ' + QString::number(scores.teamTotal(t)),
             QColor(setup.teams[size_t(t)].colour), true, false});
    if (entries.empty())
        return;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest type at which every entry fits the width; at the smallest the names are
    // cut short instead.
    const int h = height();
    QFont f(QStringLiteral("黑体"));
    f.setBold(true);
    const auto widthAt = [&](int pixels) {
        f.setPixelSize(pixels);
        const QFontMetrics fm(f);
        int w = 0;
        for (const Entry &e : entries)
            w += fm.horizontalAdvance(e.text) + pixels + 2 * kMargin;
        return w;
    };
    int pixels = qMax(kMinFontPixels, h * 3 / 5);
    while (pixels > kMinFontPixels && widthAt(pixels) > width())
        --pixels;
    f.setPixelSize(pixels);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int slot = width() / int(entries.size());
    const int needed = widthAt(pixels);
    const bool squeezed = needed > width();
    // Centred along the bottom when there is room to spare.
    int x = squeezed ? 0 : (width() - needed) / 2;
    for (const Entry &e : entries) {
        const QString text =
            squeezed ? fm.elidedText(e.text, Qt::ElideMiddle, slot - pixels - 2 * kMargin) : e.text;
        const int w = squeezed ? slot : fm.horizontalAdvance(text) + pixels + 2 * kMargin;
        const QRectF chip(x + 1, 1, w - 2, h - 2);
        QPainterPath path;
        path.addRoundedRect(chip, h / 5.0, h / 5.0);
        p.fillPath(path, e.winner ? QColor(255, 255, 0) : e.colour);
        if (e.team) {
            p.setPen(QPen(Qt::white, 2));
            p.drawPath(path);
        }
        const QColor ink = e.winner || e.colour.lightness() > 150 ? Qt::black : Qt::white;
        p.setPen(ink);
        p.drawText(chip, Qt::AlignCenter, text);
        x += w;
    }
}

bool ScoreLine::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int combined = key->keyCombination().toCombined();
    if (!m_show.scores().enabled() || scoreKeyFor(combined) == ScoreKey::None)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Ctrl+Z is also the menu's stop of the sound; on the page it takes the score back.
        event->accept();
        return true;
    }
    takeKey(combined, key->isAutoRepeat());
    return true;
}

bool ScoreLine::takeKey(int keyCombination, bool autoRepeat)
{
    if (autoRepeat)
        return false;
    Scores &scores = m_show.scores();
    const QuestionTable *table = &m_show.bankTable();
    switch (scoreKeyFor(keyCombination)) {
    case ScoreKey::Award:
        return scores.awardWinner(m_question, table);
    case ScoreKey::Deduct:
        return scores.deductWinner(m_question, table);
    case ScoreKey::Undo:
        return scores.undo();
    case ScoreKey::None:
        break;
    }
    return false;
}
