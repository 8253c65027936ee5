#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class InstallDir;

// Used questions are remembered in files ending ".已答" beside the questions.

// The text board's marker: every tile caption followed by "|", the last one too
// ("1|×|3|4|5|").
QString boardMarkerText(const QStringList &captions);
// Tile numbers (from 1) that a board marker marks used: every piece but the last that is
// exactly "×". A marker without the final bar therefore loses its last entry.
std::vector<int> usedTilesInMarker(const QString &markerText);
// The path of a bank's marker: 文字题/<name>.已答.
QString boardMarkerPath(const InstallDir &dir, const QString &bankName);

// Picture, audio-video and custom questions: one marker file per used question, whose
// existence is all that counts.
enum class MarkerKind { Picture, Media, Custom };
QString questionMarkerPath(const InstallDir &dir, MarkerKind kind, const QString &caption);
bool writeQuestionMarker(const InstallDir &dir, MarkerKind kind, const QString &caption);
bool questionMarkerExists(const InstallDir &dir, MarkerKind kind, const QString &caption);
