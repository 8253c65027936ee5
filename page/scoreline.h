#pragma once

#include <QList>
#include <QWidget>

class OpenQuestion;
class Show;

// The scoreboard line along the bottom of the question page: every station's name and
// score in its team's colour, the buzz-in winner marked. With scores on it also takes
// the page's score keys (see scoreKeyFor): award, deduct, undo. With scores off the page
// makes none and nothing changes.
class ScoreLine : public QWidget
{
    Q_OBJECT
public:
    // The page's line, or null with scores off. `keyed` are the widgets of the page that
    // take key presses (the page itself, its buttons, the player).
    static ScoreLine *forPage(Show &show, OpenQuestion &question, QWidget *page,
                              const QList<QWidget *> &keyed);

    // Places the line in the band below everything in `above` (their geometry on the
    // page), down to the page's bottom edge; hidden when the band is too low to read.
    void placeBelow(const QList<QWidget *> &above);

    // The station shown and its text, left to right (for tests and screenshots).
    QStringList entries() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScoreLine(Show &show, OpenQuestion &question, QWidget *page);
    bool takeKey(int keyCombination, bool autoRepeat);

    Show &m_show;
    OpenQuestion &m_question;
};

// The band below `above` inside a page of `page` size: from below the lowest of them to
// the bottom, with a small margin; empty when less than `minHeight` is left.
QRect scoreLineBand(QSize page, const QList<QRect> &above, int minHeight);
