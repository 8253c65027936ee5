#include "stage/contest.h"

#include "app/mainscreen.h"
#include "app/textboard.h"
#include "common/artwork.h"
#include "common/textfile.h"
#include "setup/settingsscreen.h"
#include "stage/screens.h"

#include <QApplication>
#include <QPushButton>

namespace {
// A neutral page about the program; the host can point data/homepage.txt elsewhere.
const QString kDefaultHomePage = QStringLiteral("https://quizmara.example/");
} // namespace

Contest::Contest(const QString &installRoot, const Seams &seams)
    : m_show(installRoot, {seams.clock, seams.random, seams.shell, seams.wave}),
      m_prompter(seams.prompter)
{
    m_show.setDoubleClickSeconds(QApplication::doubleClickInterval() / 1000.0);
    // The settings are read from their files when first asked for; the settings screen,
    // costly to build, is made only when something needs the screen itself.
    m_stage = std::make_unique<Stage>(m_show, m_prompter);
    // The hold shows the main screen's picture; reading it makes no settings screen mid-show.
    m_stage->background = [this] {
        const QImage picture = m_main->backgroundPicture();
        return picture.isNull() ? builtinPicture(Artwork::MainBackground) : picture;
    };
    m_main = std::make_unique<MainScreen>(*this);
    m_stage->setMainWindow(m_main.get());
    // Whatever the show has to tell the host opens where the host is (over the console
    // while it is on), never in front of the audience.
    QObject::connect(&m_show, &Show::notice, m_main.get(),
                     [this](const QString &text) { m_stage->tellHost(text); });
    QObject::connect(&m_show, &Show::bankFolderChanged, m_main.get(),
                     [this] { m_main->fillBankMenu(); });
}

Contest::~Contest()
{
    // The settings screen reads the main screen's state while it goes; drop it first.
    m_settings.reset();
    m_main.reset();
}

SettingsScreen &Contest::settings()
{
    if (!m_settings) {
        m_settings = std::make_unique<SettingsScreen>(*this);
        // The board's own operations, run from the settings screen's controls.
        SettingsScreen *screen = m_settings.get();
        screen->tileFontChooser = [this] { return TextBoard::of(*this).chooseTileFont(); };
        auto onClick = [screen](const char *name, std::function<void()> action) {
            if (auto *b = screen->findChild<QPushButton *>(QLatin1String(name)))
                QObject::connect(b, &QPushButton::clicked, screen, std::move(action));
        };
        onClick("buildBoardButton", [this] { TextBoard::of(*this).buildBoard(); });
        onClick("Command22", [this] { TextBoard::of(*this).saveBoardMarker(); });
    }
    return *m_settings;
}

QWidget *Contest::mainWindow()
{
    return m_main.get();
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
