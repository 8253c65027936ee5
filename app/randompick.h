#pragma once

#include <QObject>

class Contest;
class MainScreen;
class QTimer;

// The random pick of the text board: for about two seconds unused tiles light up one
// after another at random, to a looping sound, then the last one is opened as if the
// host had clicked it. Runs on the main screen's Timer2; one instance lives as a child
// of the main screen.
class RandomPick : public QObject
{
    Q_OBJECT
public:
    RandomPick(Contest &contest, MainScreen &main);

    static RandomPick &of(Contest &contest);

    // The menu "文字题随机选题". A start while a pick runs is ignored: restarting would leave
    // the tile lit at that moment disabled for good.
    void start();
    // One tick of Timer2 (every 100 ms while the pick runs).
    void tick();

    bool running() const;
    QTimer *timer() const { return m_timer; }

    static constexpr int kIntervalMs = 100;
    static constexpr int kLastTick = 18;

private:
    bool tileTooSmall() const;
    bool boardShowing() const;
    bool anyUnusedTile() const;
    int boardTiles() const;
    void stop();
    void playSurprise();
    // The odd ticks: lights one unused tile; false when the pick ended on the way.
    bool pickOne();

    Contest &m_contest;
    MainScreen &m_main;
    QTimer *m_timer = nullptr;
};
