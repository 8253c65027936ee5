#include "tests/support/mediafake.h"

#include "stage/contest.h"

RecordingMediaPlayer::RecordingMediaPlayer(MediaLog &log) : m_log(log)
{
    ++m_log.made;
    ++m_log.alive;
    m_log.state = State::Stopped;
}

RecordingMediaPlayer::~RecordingMediaPlayer()
{
    --m_log.alive;
}

void RecordingMediaPlayer::setSource(const QString &path)
{
    m_log.calls.append(QStringLiteral("source ") + path);
    m_log.state = State::Stopped;
}

void RecordingMediaPlayer::play()
{
    m_log.calls.append(QStringLiteral("play"));
    m_log.state = State::Playing;
}

void RecordingMediaPlayer::pause()
{
    m_log.calls.append(QStringLiteral("pause"));
    m_log.state = State::Paused;
}

void RecordingMediaPlayer::stop()
{
    m_log.calls.append(QStringLiteral("stop"));
    m_log.state = State::Stopped;
}

void RecordingMediaPlayer::setVolume(int volume)
{
    m_volume = volume;
    m_log.calls.append(QStringLiteral("volume ") + QString::number(volume));
}

void recordMediaInto(Contest &contest, MediaLog &log)
{
    contest.makeMediaPlayer = [&log] { return std::make_unique<RecordingMediaPlayer>(log); };
}
