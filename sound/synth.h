#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

// Short synthesised cue sounds for a demo install folder, so that a fresh install sounds
// like a contest without shipping recordings.

inline constexpr int kSynthRate = 22050;

// Every wave file the program plays: the cues the screens play on their own and the
// sound-effect menu's files, each name once.
QStringList synthCueFiles();

// The sound for one of those files as a 16-bit PCM mono wave at kSynthRate; empty for
// a name not in the list. The same name always gives the same bytes.
QByteArray synthesiseCue(const QString &file);

// A complete RIFF/WAVE file (16-bit PCM, mono) for samples in [-1, 1].
QByteArray encodeWave(const std::vector<float> &samples, int rate = kSynthRate);
