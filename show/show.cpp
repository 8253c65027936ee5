#include "show/show.h"

#include "common/textfile.h"

#include "show/boardstate.h"
#include "show/buzzers.h"
#include "show/cueplayer.h"
#include "show/journal.h"
#include "show/lotdrawing.h"
#include "show/phonesettings.h"
#include "show/question.h"
#include "show/scores.h"
#include "show/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

Show::Show(const QString &installRoot, const Seams &seams)
    : m_dir(installRoot), m_seams(seams), m_cues(std::make_unique<CuePlayer>(m_dir, seams.wave)),
      m_settings(std::make_unique<ShowSettings>(m_dir)), m_board(std::make_unique<BoardState>())
{
    m_lots = std::make_unique<LotDrawing>(m_dir, *m_cues, seams.random);
    m_scores = std::make_unique<Scores>(m_dir);
}

Show::~Show() = default;

ShowSettings &Show::settings()
{
    if (!m_settingsAsked) {
        m_settingsAsked = true;
        if (loadSettings)
            loadSettings();
        else
            m_settings->load();
    }
    return *m_settings;
}

BuzzerSetup &Show::buzzers()
{
    if (!m_buzzers) {
        m_buzzers = std::make_unique<BuzzerSetup>(m_dir);
        m_buzzers->load();
    }
    return *m_buzzers;
}

bool Show::stageLook()
{
    if (!m_stageLook) {
        const auto text = readSettingsFile(m_dir.path(QStringLiteral("data/stagelook.txt")));
        m_stageLook = text && text->trimmed() == QLatin1String("1");
    }
    return *m_stageLook;
}

void Show::setStageLook(bool on, bool remember)
{
    m_stageLook = on;
    if (remember)
        writeTextFile(m_dir.path(QStringLiteral("data/stagelook.txt")),
                      on ? QStringLiteral("1") : QStringLiteral("0"));
}

PhoneSettings &Show::phoneSettings()
{
    if (!m_phone) {
        m_phone = std::make_unique<PhoneSettings>(m_dir);
        m_phone->load();
    }
    return *m_phone;
}

ShowSettings &Show::settingsToLoad()
{
    m_settingsAsked = true;
    return *m_settings;
}

void Show::setBankTable(QuestionTable table)
{
    m_bankTable = std::move(table);
    emit bankChanged();
}

qint64 Show::tileRow(int n)
{
    return qint64(settings().rangeStart()) + n - 2;
}

bool Show::tileHasQuestion(int n)
{
    const qint64 row = tileRow(n);
    return row >= 0 && row < m_bankTable.rowCount() &&
           !trimSpaces(m_bankTable.cell(int(row), 6)).isEmpty();
}

Show::TileChoice Show::chooseTile(int n)
{
    if (m_board->isUsed(n))
        return TileChoice::Used;
    return tileHasQuestion(n) ? TileChoice::Open : TileChoice::NoQuestion;
}

Journal *Show::journal() const
{
    return m_journal.data();
}

void Show::setJournal(Journal *journal)
{
    m_journal = journal;
}

OpenQuestion *Show::openQuestion() const
{
    return m_openQuestion.data();
}

void Show::setOpenQuestion(OpenQuestion *question)
{
    m_openQuestion = question;
    // With scores on, the stations the host named are announced by their names.
    if (question)
        question->setDoubleClickSeconds(m_doubleClickSeconds);
    if (question)
        question->setStationNamer([this](int station) {
            if (station < 1 || station > ScoreSetup::kStations)
                return QString();
            const ScoreSetup &setup = m_scores->setup();
            return setup.enabled && !setup.names[size_t(station - 1)].trimmed().isEmpty()
                       ? setup.stationName(station)
                       : QString();
        });
    emit questionOpened(question);
}

bool Show::pageJustClosed() const
{
    return m_seams.clock.now() - m_state.pageClosedAt < m_doubleClickSeconds;
}

void Show::markerWritten(bool written, const QString &markerPath)
{
    if (!written)
        reportMarkerFolder(QFileInfo(markerPath).absolutePath());
}

void Show::reportMarkerFolder(const QString &folder)
{
    if (m_markerFailureReported)
        return;
    m_markerFailureReported = true;
    emit notice(tr("提示：无法在文件夹“%1”中保存已答记录（文件夹不存在、只读或磁盘已满）。"
                   "本次用过的题目照常标记，但下次打开时不会被记住。")
                    .arg(QDir::toNativeSeparators(folder)));
}

void Show::checkMarkerFolder(const QString &folder)
{
    if (m_markerFailureReported)
        return;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quizmara-probe-XXXXXX")));
    if (!probe.open())
        reportMarkerFolder(folder);
}
