#include "app/contest.h"

#include "app/mainscreen.h"
#include "common/textfile.h"
#include "setup/settingsscreen.h"
#include "sound/cueplayer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
// A neutral page about the program; the host can point data/homepage.txt elsewhere.
const QString kDefaultHomePage = QStringLiteral("https://quizmara.example/");
} // namespace

Contest::Contest(const QString &installRoot, const Seams &seams)
    : m_dir(installRoot), m_seams(seams), m_cues(std::make_unique<CuePlayer>(m_dir, seams.wave))
{
    m_main = std::make_unique<MainScreen>(*this);
}

Contest::~Contest()
{
    // The settings screen reads the main screen's state while it goes; drop it first.
    m_settings.reset();
    m_main.reset();
}

SettingsScreen &Contest::settings()
{
    if (!m_settings)
        m_settings = std::make_unique<SettingsScreen>(*this);
    return *m_settings;
}

void Contest::setLoadingLabelVisible(bool visible)
{
    if (m_main)
        m_main->setLoadingLabelVisible(visible);
}

QString Contest::homePageAddress()
{
    const auto text = readSettingsFile(m_dir.path(QStringLiteral("data/homepage.txt")));
    if (text) {
        const QString address = text->trimmed();
        if (!address.isEmpty())
            return address;
    }
    return kDefaultHomePage;
}

void Contest::start()
{
    m_dir.removeStaleWriteTemporaries();
    m_main->startUp();
}

bool Contest::pageJustClosed()
{
    return clock().now() - m_state.pageClosedAt < QApplication::doubleClickInterval() / 1000.0;
}

void Contest::markerWritten(bool written, const QString &markerPath)
{
    if (!written)
        reportMarkerFolder(QFileInfo(markerPath).absolutePath());
}

void Contest::reportMarkerFolder(const QString &folder)
{
    if (m_markerFailureReported)
        return;
    m_markerFailureReported = true;
    prompter().message(m_main.get(),
                       QStringLiteral("提示：无法在文件夹“") + QDir::toNativeSeparators(folder) +
                           QStringLiteral("”中保存已答记录（文件夹不存在、只读或磁盘已满）。"
                                          "本次用过的题目照常标记，但下次打开时不会被记住。"));
}

void Contest::checkMarkerFolder(const QString &folder)
{
    if (m_markerFailureReported)
        return;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quizmara-probe-XXXXXX")));
    if (!probe.open())
        reportMarkerFolder(folder);
}
