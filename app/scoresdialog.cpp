/*
 * Edits the scoring settings of the show: points, the penalty for a wrong answer, teams and
 * stations. The constructor builds the fields and ends with showSetup(), which fills them from the
 * current settings; fieldsSetup() is the way back, and save() hands its result to the show's
 * Scores. In the dialog a station refers to a team by its row, so renaming a team keeps its
 * stations, and the rows become team numbers only on saving. Apart from the fields, a button can
 * bring in the scores of an earlier show from the journal, which acts at once and not on saving.
 */
#include "app/scoresdialog.h"

#include "app/showjournal.h"
#include "show/journal.h"
#include "show/resume.h"
#include "show/show.h"

#include "common/installdir.h"
#include "stage/contest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// The hex string is what the colour boxes store and what showSetup() searches for, so changing one
// here means saved teams with the old value no longer match. The captions are only marked for
// translation here and are translated where the boxes are filled.
const std::array<std::pair<const char *, const char *>, 8> &ScoresDialog::teamColours()
{
    static const std::array<std::pair<const char *, const char *>, 8> colours = {{
        {QT_TRANSLATE_NOOP("ScoresDialog", "红"), "#d32f2f"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "蓝"), "#1976d2"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "绿"), "#388e3c"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "橙"), "#f57c00"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "紫"), "#7b1fa2"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "青"), "#0097a7"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "粉"), "#c2185b"},
        {QT_TRANSLATE_NOOP("ScoresDialog", "灰"), "#616161"},
    }};
    return colours;
}

ScoresDialog::ScoresDialog(Contest &contest, QWidget *owner) : QDialog(owner), m_contest(contest)
{
    setObjectName(QStringLiteral("jifenDialog"));
    setWindowTitle(tr("记分"));

    m_on = new QCheckBox(tr("启用记分"), this);
    m_on->setObjectName(QStringLiteral("qiyong"));
    m_points = new QSpinBox(this);
    m_points->setObjectName(QStringLiteral("meiti"));
    m_points->setRange(1, ScoreSetup::kMaxPoints);
    m_points->setSuffix(tr(" 分"));
    m_wrong = new QComboBox(this);
    m_wrong->setObjectName(QStringLiteral("dacuo"));
    // Each choice carries its rule as item data, and both loading and saving go by that, so the
    // entries can be reordered or reworded freely.
    m_wrong->addItem(tr("不扣分"), int(WrongAnswerRule::None));
    m_wrong->addItem(tr("扣同样的分"), int(WrongAnswerRule::Same));
    m_wrong->addItem(tr("扣一半的分"), int(WrongAnswerRule::Half));
    auto *points = new QGroupBox(tr("分值"), this);
    auto *pointsForm = new QFormLayout(points);
    pointsForm->addRow(tr("每题分值："), m_points);
    pointsForm->addRow(tr("答错扣分："), m_wrong);
    pointsForm->addRow(new QLabel(tr("题库第8列（H列）“分值”可给每题单独的分值。"), points));

    auto *teams = new QGroupBox(tr("队伍"), this);
    auto *teamGrid = new QGridLayout(teams);
    teamGrid->addWidget(new QLabel(tr("队名"), teams), 0, 1);
    teamGrid->addWidget(new QLabel(tr("颜色"), teams), 0, 2);
    for (int t = 0; t < kTeamRows; ++t) {
        auto *name = new QLineEdit(teams);
        name->setObjectName(QStringLiteral("teamName%1").arg(t + 1));
        auto *colour = new QComboBox(teams);
        colour->setObjectName(QStringLiteral("teamColour%1").arg(t + 1));
        for (const auto &[caption, hex] : teamColours()) {
            QPixmap chip(16, 16);
            chip.fill(QColor(QLatin1String(hex)));
            colour->addItem(QIcon(chip), tr(caption), QString::fromLatin1(hex));
        }
        // Each row starts on a colour of its own, going back to the first after the eighth.
        colour->setCurrentIndex(t % int(teamColours().size()));
        teamGrid->addWidget(new QLabel(QStringLiteral("%1").arg(t + 1), teams), t + 1, 0);
        teamGrid->addWidget(name, t + 1, 1);
        teamGrid->addWidget(colour, t + 1, 2);
        // The slot writes to the station boxes, which are created further down. That works because
        // no name is set before showSetup() at the end of the constructor.
        connect(name, &QLineEdit::textChanged, this, &ScoresDialog::teamNamesChanged);
        m_teamNames[size_t(t)] = name;
        m_teamColours[size_t(t)] = colour;
    }

    auto *stations = new QGroupBox(tr("抢答台"), this);
    auto *stationGrid = new QGridLayout(stations);
    stationGrid->addWidget(new QLabel(tr("按键"), stations), 0, 0);
    stationGrid->addWidget(new QLabel(tr("名称"), stations), 0, 1);
    stationGrid->addWidget(new QLabel(tr("队伍"), stations), 0, 2);
    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        auto *name = new QLineEdit(stations);
        name->setObjectName(QStringLiteral("stationName%1").arg(s));
        name->setPlaceholderText(defaultStationName(s));
        auto *team = new QComboBox(stations);
        team->setObjectName(QStringLiteral("stationTeam%1").arg(s));
        // Entry 0 is no team, so team row t is entry t + 1 throughout the dialog. The empty
        // entries get their text from teamNamesChanged().
        team->addItem(tr("无"));
        for (int t = 0; t < kTeamRows; ++t)
            team->addItem(QString());
        stationGrid->addWidget(new QLabel(QStringLiteral("F%1").arg(s), stations), s, 0);
        stationGrid->addWidget(name, s, 1);
        stationGrid->addWidget(team, s, 2);
        m_names[size_t(s - 1)] = name;
        m_stationTeams[size_t(s - 1)] = team;
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(tr("保存"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("baocun"));
    QPushButton *cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("quxiao"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The local button named save hides the method, hence the explicit this. The dialog closes
        // afterwards even when the file could not be written, since save() only reports that.
        this->save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // After a normal quit the next show starts at 0: the host may carry the last show's
    // scores over, by choice.
    auto *carryOver = new QPushButton(this);
    carryOver->setObjectName(QStringLiteral("jiexu"));
    // Looked up once, when the dialog is built, and copied into the click handler. With nothing to
    // carry over the button stays hidden.
    const std::vector<ScoreChange> earlier = lastShowsScores();
    carryOver->setVisible(!earlier.empty());
    carryOver->setText(tr("接着上一场的比分（%1次记分）").arg(earlier.size()));
    connect(carryOver, &QPushButton::clicked, this, [this, carryOver, earlier] {
        // Takes effect on the click: the dialog's cancel button does not take it back. The button
        // is then disabled so the scores are brought in once.
        m_contest.show().scores().restore(earlier);
        carryOver->setEnabled(false);
        carryOver->setText(tr("已接着上一场的比分"));
    });

    auto *right = new QVBoxLayout;
    right->addWidget(m_on);
    right->addWidget(points);
    right->addWidget(teams);
    right->addWidget(carryOver);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addWidget(stations);
    columns->addLayout(right);
    auto *all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addWidget(buttons);

    showSetup(contest.show().scores().setup());
}

void ScoresDialog::showSetup(const ScoreSetup &setup)
{
    m_on->setChecked(setup.enabled);
    m_points->setValue(setup.defaultPoints);
    m_wrong->setCurrentIndex(m_wrong->findData(int(setup.wrong)));
    for (int t = 0; t < kTeamRows; ++t) {
        const bool has = t < int(setup.teams.size());
        m_teamNames[size_t(t)]->setText(has ? setup.teams[size_t(t)].name : QString());
        if (has) {
            // A colour that is not in the list gives -1, and the row then keeps the colour it
            // already shows.
            const int colour = m_teamColours[size_t(t)]->findData(setup.teams[size_t(t)].colour);
            if (colour >= 0)
                m_teamColours[size_t(t)]->setCurrentIndex(colour);
        }
    }
    // Needed although the name fields are connected: setText() with unchanged text sends no
    // signal, so with no teams set up the entries would stay blank.
    teamNamesChanged();
    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        m_names[size_t(s - 1)]->setText(setup.names[size_t(s - 1)]);
        const int team = setup.teamOf(s);
        // teamOf() counts from 0 and is negative for no team, while the box has no team at 0, so
        // team 0 selects entry 1. A team beyond the rows shown falls back to entry 0.
        m_stationTeams[size_t(s - 1)]->setCurrentIndex(team >= 0 && team < kTeamRows ? team + 1
                                                                                     : 0);
    }
}

void ScoresDialog::teamNamesChanged()
{
    // A station picks a team by its row; the row shows under its name, or its number.
    for (QComboBox *box : m_stationTeams)
        for (int t = 0; t < kTeamRows; ++t) {
            const QString name = m_teamNames[size_t(t)]->text().trimmed();
            // Only the text of the entry changes, never the selected index, so each station stays
            // with its row while the host is typing.
            box->setItemText(t + 1, name.isEmpty() ? tr("（第%1队，未命名）").arg(t + 1) : name);
        }
}

// Builds a new setup from the fields and changes nothing itself. Teams come first, because the
// stations need to know which team number each row ended up with.
ScoreSetup ScoresDialog::fieldsSetup() const
{
    ScoreSetup setup;
    setup.enabled = m_on->isChecked();
    setup.defaultPoints = m_points->value();
    setup.wrong = WrongAnswerRule(m_wrong->currentData().toInt());
    // Rows without a name are no team; the others keep their order.
    std::array<int, kTeamRows> teamOfRow{};
    for (int t = 0; t < kTeamRows; ++t) {
        const QString name = m_teamNames[size_t(t)]->text().trimmed();
        const bool known =
            std::any_of(setup.teams.begin(), setup.teams.end(),
                        [&name](const ScoreTeam &team) { return team.name == name; });
        if (name.isEmpty() || known)
            continue;
        setup.teams.push_back({name, m_teamColours[size_t(t)]->currentData().toString()});
        // Read after the push, the size is the new team's number counted from 1, and 0 stays for
        // rows that gave no team. With names in rows 1 and 3 and row 2 empty, the rows map to 1, 0
        // and 2, so a station set to row 3 is saved with team 2.
        teamOfRow[size_t(t)] = int(setup.teams.size());
    }
    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        // An empty name is stored as empty; the default station name appears in the field only as
        // a placeholder.
        setup.names[size_t(s - 1)] = m_names[size_t(s - 1)]->text().trimmed();
        // Taking off the no-team entry gives the row, or -1 for no team, which must not be used as
        // an index.
        const int row = m_stationTeams[size_t(s - 1)]->currentIndex() - 1;
        setup.team[size_t(s - 1)] = row >= 0 ? teamOfRow[size_t(row)] : 0;
    }
    return setup;
}

std::vector<ScoreChange> ScoresDialog::lastShowsScores() const
{
    // Only while this show has none of its own: carrying over never mixes two shows.
    const Journal *journal = m_contest.show().journal();
    if (!journal || !journal->isOn() || !m_contest.show().scores().changes().empty())
        return {};
    const QString file = journalFile(m_contest.dir().root());
    const std::vector<Journal::ShowRow> shows = Journal::shows(file);
    // Goes through the list from its end and stops at the first show that has scores, so shows
    // without any scoring are passed over.
    for (auto it = shows.rbegin(); it != shows.rend(); ++it) {
        // The running show is in the same journal and is not an earlier one.
        if (it->id == journal->showId())
            continue;
        const ResumePoint point = resumePointOf(Journal::readEvents(file, it->id));
        if (!point.scores.empty())
            return point.scores;
    }
    return {};
}

void ScoresDialog::save()
{
    // A failed write is only reported: the message tells the host that the settings still hold for
    // this run, and names the file.
    if (!m_contest.show().scores().save(fieldsSetup()))
        m_contest.prompter().message(
            this, tr("记分设置没有保存成功：无法写入“%1”。本次运行照常使用这些设置。")
                      .arg(m_contest.dir().path(QStringLiteral("data/jifen.txt"))));
}
