#pragma once

#include "page/mediaplayer.h"

#include <QStringList>

class Contest;

// Records what the page asks of its player, in order: "source <path>", "volume <n>",
// "play", "pause", "stop". The log outlives the players, which go with their pages.
struct MediaLog {
    QStringList calls;
    MediaPlayer::State state = MediaPlayer::State::Stopped;
    int made = 0;  // players made
    int alive = 0; // players not yet destroyed
};

class RecordingMediaPlayer : public MediaPlayer
{
public:
    explicit RecordingMediaPlayer(MediaLog &log);
    ~RecordingMediaPlayer() override;
    void setSource(const QString &path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setVolume(int volume) override;
    int volume() const override { return m_volume; }
    State state() const override { return m_log.state; }
    QWidget *display() override { return nullptr; }

private:
    MediaLog &m_log;
    int m_volume = 50;
};

// Makes every player of the contest a recording one writing to `log`.
void recordMediaInto(Contest &contest, MediaLog &log);
