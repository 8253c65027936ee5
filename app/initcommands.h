#pragma once

#include <QString>
#include <QStringList>

class Contest;
class InstallDir;

// The main menu's initialisation commands: used questions become available again.
enum class InitKind { Picture, Media, Custom };

// "初始化图片题", "初始化音视频题", "初始化自定义填": the kind's board must show; after the
// host's OK its tiles are enabled and its markers deleted.
void initQuestionKind(Contest &contest, InitKind kind);
// "初始化“当前文字题库”": a fresh text board and the current bank's marker deleted.
void initCurrentBank(Contest &contest);
// "初始化所有题目(不可恢复)": the markers of every kind and every bank. Markers that could not
// be deleted are named to the host instead of reporting success.
void initAllQuestions(Contest &contest);

// Deletes the markers ("*.已答") of one folder below the install folder. Returns the
// entries that still match afterwards, as "folder/name".
QStringList deleteMarkers(const InstallDir &dir, const QString &folder);

// The message naming markers that remain.
QString markersRemainText(const QStringList &remaining);
