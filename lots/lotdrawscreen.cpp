#include "lots/lotdrawscreen.h"

#include "common/textfile.h"
#include "lots/lotdraw.h"
#include "show/cueplayer.h"
#include "stage/contest.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int kTickMs = 30;
const QString kLargestFile = QStringLiteral("data/R1.txt");
const QString kFontSizeFile = QStringLiteral("data/R2.txt");
const QString kSmallestFile = QStringLiteral("data/R3.txt");
const QString kSoundFile = QStringLiteral("data/RC.txt");

QLineEdit *makeField(QWidget *parent, const char *name, const QString &text)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAlignment(Qt::AlignRight);
    return field;
}

// Runs a field's rule on every change of its text, typed or set by code. The rules
// reach a fixed point after one step, so setting the text from the handler ends there.
void keepFieldRule(QLineEdit *field, QString (*rule)(const QString &))
{
    QObject::connect(field, &QLineEdit::textChanged, field, [field, rule](const QString &text) {
        const QString fixed = rule(text);
        if (fixed != text)
            field->setText(fixed);
    });
}

// The value of an on/off file: "0" or "1"; nothing for anything else.
std::optional<bool> soundBoxValue(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || (v != 0 && v != 1))
        return std::nullopt;
    return v == 1;
}

} // namespace

LotDrawScreen::LotDrawScreen(Contest &contest, QWidget *parent)
    : QWidget(parent, Qt::Window), m_contest(contest)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("抽签"));

    m_command1 = new QPushButton(QStringLiteral("开始"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFont(QFont(QStringLiteral("黑体"), 80));
    m_command1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_command1->setMinimumSize(480, 240);
    m_command1->setFocusPolicy(Qt::StrongFocus);

    auto *settings = new QGroupBox(this);
    m_text3 = makeField(settings, "Text3", QStringLiteral("1"));
    m_text1 = makeField(settings, "Text1", QStringLiteral("1500"));
    m_text2 = makeField(settings, "Text2", QStringLiteral("80"));
    m_check1 = new QCheckBox(QStringLiteral("音效"), settings);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setChecked(true);
    m_command2 = new QPushButton(QStringLiteral("保存"), settings);
    m_command2->setObjectName(QStringLiteral("Command2"));

    // Labels right-aligned in front of short fields, the save button at the far end.
    auto *grid = new QGridLayout(settings);
    auto label = [settings](const QString &text) {
        auto *l = new QLabel(text, settings);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    for (QLineEdit *field : {m_text1, m_text2, m_text3})
        field->setFixedWidth(120);
    grid->addWidget(label(QStringLiteral("最小数字：")), 0, 0);
    grid->addWidget(m_text3, 0, 1);
    grid->addWidget(label(QStringLiteral("最大数字：")), 1, 0);
    grid->addWidget(m_text1, 1, 1);
    grid->setColumnMinimumWidth(2, 32);
    grid->addWidget(label(QStringLiteral("字号：")), 0, 3);
    grid->addWidget(m_text2, 0, 4);
    grid->addWidget(m_check1, 1, 4);
    grid->setColumnStretch(5, 1);
    grid->addWidget(m_command2, 0, 6, 2, 1, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_command1, 1);
    layout->addWidget(settings, 0);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kTickMs);

    keepFieldRule(m_text1, lotBoundFieldText);
    keepFieldRule(m_text3, lotBoundFieldText);
    keepFieldRule(m_text2, lotFontSizeFieldText);
    connect(m_command1, &QPushButton::clicked, this, &LotDrawScreen::startStop);
    connect(m_command2, &QPushButton::clicked, this, &LotDrawScreen::saveSettings);
    // Only the host's click counts: a value loaded from RC.txt must not stop the sound.
    connect(m_check1, &QCheckBox::clicked, this, &LotDrawScreen::soundBoxClicked);
    connect(m_timer1, &QTimer::timeout, this, &LotDrawScreen::drawTick);

    resize(760, 480);
    loadSettings();
}

bool LotDrawScreen::isDrawing() const
{
    return m_timer1->isActive();
}

void LotDrawScreen::loadSettings()
{
    InstallDir &dir = m_contest.dir();
    const QString *files[] = {&kLargestFile, &kFontSizeFile, &kSmallestFile};
    QLineEdit *fields[] = {m_text1, m_text2, m_text3};
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.path(*files[i]);
        if (!QFileInfo::exists(path))
            continue;
        const std::optional<QString> text = readSettingsFile(path);
        if (!text)
            return; // an unreadable file ends the loading; earlier values stay
        // The program writes no line end, but a hand edit may leave one.
        fields[i]->setText(text->trimmed());
    }
    const QString path = dir.path(kSoundFile);
    if (!QFileInfo::exists(path))
        return;
    const std::optional<QString> text = readSettingsFile(path);
    if (!text)
        return;
    if (const std::optional<bool> ticked = soundBoxValue(*text))
        m_check1->setChecked(*ticked);
}

void LotDrawScreen::saveSettings()
{
    InstallDir &dir = m_contest.dir();
    const std::pair<const QString *, QString> values[] = {
        {&kLargestFile, m_text1->text()},
        {&kFontSizeFile, m_text2->text()},
        {&kSmallestFile, m_text3->text()},
        {&kSoundFile, m_check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
    };
    for (const auto &[file, text] : values) {
        if (!writeTextFile(dir.path(*file), text))
            return;
    }
}

void LotDrawScreen::startStop()
{
    if (lotFieldValue(m_text2->text()) <= 10.0)
        m_text2->setText(QStringLiteral("10"));

    const double largest = lotFieldValue(m_text1->text());
    const double smallest = lotFieldValue(m_text3->text());
    if (largest < smallest)
        m_contest.prompter().message(
            this, QStringLiteral("结果可能异常，原因：最小的数字 大于 最大的数字"));

    QFont font = m_command1->font();
    font.setPointSizeF(lotFieldValue(m_text2->text()));
    m_command1->setFont(font);

    m_contest.random().reseed();

    if (m_timer1->isActive()) {
        m_timer1->stop();
        if (m_check1->isChecked())
            m_contest.cues().playCue(QStringLiteral("dong.wav")); // also ends the drum
    } else {
        m_timer1->start(kTickMs);
        if (m_check1->isChecked())
            m_contest.cues().playCue(QStringLiteral("对抗鼓.wav"), true); // the looped drum
    }
    saveSettings();
}

void LotDrawScreen::drawTick()
{
    const double largest = lotFieldValue(m_text1->text());
    const double smallest = lotFieldValue(m_text3->text());
    const double value = lotValue(largest, smallest, m_contest.random().next());
    if (const std::optional<QString> caption = lotCaption(m_text1->text(), value))
        m_command1->setText(*caption);
}

void LotDrawScreen::soundBoxClicked(bool ticked)
{
    // Ticking starts nothing: the drum comes with the next drawing.
    if (!ticked)
        m_contest.cues().stopSound();
}

void LotDrawScreen::closeEvent(QCloseEvent *event)
{
    // The ticks end with the window; a looped drum keeps sounding until another sound starts.
    m_timer1->stop();
    // Ending the program saves nothing further; only the host closing this window does.
    if (!m_contest.show().closing())
        saveSettings();
    QWidget::closeEvent(event);
}
