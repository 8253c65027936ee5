#include "questions/markers.h"

#include "common/installdir.h"
#include "common/textfile.h"

#include <QFileInfo>

namespace
{
const QString kUsed = QStringLiteral("×");
const QString kMarkerSuffix = QStringLiteral(".已答");
} // namespace

QString boardMarkerText(const QStringList &captions)
{
    QString s;
    for (const QString &c : captions) {
        s += c;
        s += QLatin1Char('|');
    }
    return s;
}

std::vector<int> usedTilesInMarker(const QString &markerText)
{
    std::vector<int> used;
    const QStringList pieces = markerText.split(QLatin1Char('|'));
    // The last piece is what follows the final bar: never an entry.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i] == kUsed)
            used.push_back(int(i) + 1);
    }
    return used;
}

QString boardMarkerPath(const InstallDir &dir, const QString &bankName)
{
    return dir.path(QStringLiteral("文字题/") + bankName + kMarkerSuffix);
}

QString questionMarkerPath(const InstallDir &dir, MarkerKind kind, const QString &caption)
{
    switch (kind) {
    case MarkerKind::Picture:
        return dir.path(QStringLiteral("图片题/") + caption + QStringLiteral(".bmp") +
                        kMarkerSuffix);
    case MarkerKind::Media:
        return dir.path(QStringLiteral("音视频题/") + caption + kMarkerSuffix);
    case MarkerKind::Custom:
        break;
    }
    return dir.path(QStringLiteral("自定义题/") + caption + kMarkerSuffix);
}

bool writeQuestionMarker(const InstallDir &dir, MarkerKind kind, const QString &caption)
{
    return writeTextFile(questionMarkerPath(dir, kind, caption), QStringLiteral("已答"));
}

bool questionMarkerExists(const InstallDir &dir, MarkerKind kind, const QString &caption)
{
    return QFileInfo(questionMarkerPath(dir, kind, caption)).isFile();
}
