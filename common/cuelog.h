#pragma once

#include "common/seams.h"

#include <QFile>
#include <QString>

// A wave player that writes one line per call to a log file, then forwards the call:
// "play <file name> once", "play <file name> loop" or "stop". End-to-end tests read the
// log to see which cues a real run played; there is no sound card to listen to.
class CueLogWavePlayer : public WavePlayer {
public:
    CueLogWavePlayer(WavePlayer &inner, const QString &logPath);
    void play(const QString &path, bool looped) override;
    void stop() override;

private:
    void append(const QString &line);

    WavePlayer &m_inner;
    QFile m_log;
};
