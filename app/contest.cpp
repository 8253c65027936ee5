#include "app/contest.h"

#include "app/mainscreen.h"
#include "common/textfile.h"
#include "setup/settingsscreen.h"

#include <QApplication>

namespace {
// A neutral page about the program; the host can point data/homepage.txt elsewhere.
const QString kDefaultHomePage = QStringLiteral("https://quizmara.example/");
} // namespace

Contest::Contest(const QString &installRoot, const Seams &seams)
    : m_show(installRoot, {seams.clock, seams.random, seams.shell, seams.wave}),
      m_prompter(seams.prompter)
{
    m_show.setDoubleClickSeconds(QApplication::doubleClickInterval() / 1000.0);
    m_show.loadSettings = [this] { settings(); };
    QObject::connect(&m_show, &Show::notice,
                     [this](const QString &text) { m_prompter.message(m_main.get(), text); });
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
    const auto text = readSettingsFile(dir().path(QStringLiteral("data/homepage.txt")));
    if (text) {
        const QString address = text->trimmed();
        if (!address.isEmpty())
            return address;
    }
    return kDefaultHomePage;
}

void Contest::start()
{
    dir().removeStaleWriteTemporaries();
    m_main->startUp();
}
