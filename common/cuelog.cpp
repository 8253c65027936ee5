#include "common/cuelog.h"

#include <QFileInfo>

CueLogWavePlayer::CueLogWavePlayer(WavePlayer &inner, const QString &logPath)
    : m_inner(inner), m_log(logPath)
{
    // Appending: a test may start the program more than once on one log. A log that cannot
    // be opened only costs the lines, never the sound.
    m_log.open(QIODevice::WriteOnly | QIODevice::Append);
}

void CueLogWavePlayer::append(const QString &line)
{
    if (!m_log.isOpen())
        return;
    m_log.write((line + QLatin1Char('\n')).toUtf8());
    // Flushed at once: the reader polls the file while the program runs.
    m_log.flush();
}

void CueLogWavePlayer::play(const QString &path, bool looped)
{
    append(QStringLiteral("play ") + QFileInfo(path).fileName() +
           (looped ? QStringLiteral(" loop") : QStringLiteral(" once")));
    m_inner.play(path, looped);
}

void CueLogWavePlayer::stop()
{
    append(QStringLiteral("stop"));
    m_inner.stop();
}
