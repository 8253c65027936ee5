#include "lots/lotdrawscreen.h"

#include "show/lotdrawing.h"
#include "stage/contest.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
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

QLineEdit *makeField(QWidget *parent, const char *name, const QString &text)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAlignment(Qt::AlignRight);
    return field;
}

} // namespace

LotDrawScreen::LotDrawScreen(Contest &contest, QWidget *parent)
    : QWidget(parent, Qt::Window), m_contest(contest), m_lots(contest.show().lots())
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(tr("抽签"));

    m_lots.reset();
    m_lots.load();

    m_command1 = new QPushButton(m_lots.caption(), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFont(QFont(QStringLiteral("黑体"), 80));
    m_command1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_command1->setMinimumSize(480, 240);
    m_command1->setFocusPolicy(Qt::StrongFocus);

    auto *settings = new QGroupBox(this);
    m_text3 = makeField(settings, "Text3", m_lots.smallestText());
    m_text1 = makeField(settings, "Text1", m_lots.largestText());
    m_text2 = makeField(settings, "Text2", m_lots.fontSizeText());
    m_check1 = new QCheckBox(tr("音效"), settings);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setChecked(m_lots.soundOn());
    m_command2 = new QPushButton(tr("保存"), settings);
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
    grid->addWidget(label(tr("最小数字：")), 0, 0);
    grid->addWidget(m_text3, 0, 1);
    grid->addWidget(label(tr("最大数字：")), 1, 0);
    grid->addWidget(m_text1, 1, 1);
    grid->setColumnMinimumWidth(2, 32);
    grid->addWidget(label(tr("字号：")), 0, 3);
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

    // Every change of a field's text, typed or set by code, goes through its rule.
    connect(m_text1, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_lots.setLargestText(text);
        syncField(m_text1, m_lots.largestText());
    });
    connect(m_text3, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_lots.setSmallestText(text);
        syncField(m_text3, m_lots.smallestText());
    });
    connect(m_text2, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_lots.setFontSizeText(text);
        syncField(m_text2, m_lots.fontSizeText());
    });
    connect(m_command1, &QPushButton::clicked, this, &LotDrawScreen::startStop);
    connect(m_command2, &QPushButton::clicked, this, &LotDrawScreen::saveSettings);
    // Only the host's click counts: a value loaded from RC.txt must not stop the sound.
    connect(m_check1, &QCheckBox::clicked, &m_lots, &LotDrawing::setSoundOn);
    connect(m_timer1, &QTimer::timeout, this, &LotDrawScreen::drawTick);

    connect(&m_lots, &LotDrawing::changed, this, &LotDrawScreen::render);
    connect(&m_lots, &LotDrawing::drawingChanged, this, [this](bool drawing) {
        if (drawing)
            m_timer1->start(kTickMs);
        else
            m_timer1->stop();
    });
    connect(&m_lots, &LotDrawing::boundsReversed, this, [this] {
        m_contest.prompter().message(this, tr("结果可能异常，原因：最小的数字 大于 最大的数字"));
    });

    resize(760, 480);
}

LotDrawScreen::~LotDrawScreen()
{
    // No window, no ticks: a drawing still running ends here.
    disconnect(&m_lots, nullptr, this, nullptr);
    m_lots.abandon();
}

bool LotDrawScreen::isDrawing() const
{
    return m_lots.drawing();
}

void LotDrawScreen::syncField(QLineEdit *field, const QString &text)
{
    // The rules reach a fixed point after one step, so setting the text ends here.
    if (field->text() != text)
        field->setText(text);
}

void LotDrawScreen::render()
{
    syncField(m_text1, m_lots.largestText());
    syncField(m_text2, m_lots.fontSizeText());
    syncField(m_text3, m_lots.smallestText());
    m_check1->setChecked(m_lots.soundOn());
    m_command1->setText(m_lots.caption());
    if (m_command1->font().pointSizeF() != m_lots.resultPointSize()) {
        QFont font = m_command1->font();
        font.setPointSizeF(m_lots.resultPointSize());
        m_command1->setFont(font);
    }
}

void LotDrawScreen::saveSettings()
{
    m_lots.save();
}

void LotDrawScreen::startStop()
{
    m_lots.startStop();
}

void LotDrawScreen::drawTick()
{
    m_lots.tick();
}

void LotDrawScreen::closeEvent(QCloseEvent *event)
{
    // The ticks end with the window; a looped drum keeps sounding until another sound starts.
    m_lots.abandon();
    // Ending the program saves nothing further; only the host closing this window does.
    if (!m_contest.show().closing())
        m_lots.save();
    QWidget::closeEvent(event);
}
