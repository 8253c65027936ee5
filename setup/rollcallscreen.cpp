#include "setup/rollcallscreen.h"

#include "common/seams.h"
#include "show/buzzers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

QString stationName(int station)
{
    return RollCallScreen::tr("%1号台").arg(station);
}

// Grey: not yet; green: came through; red: held down; orange: lost when pressed together.
QString tileStyle(const RollCall &check, int n)
{
    const RollCall::Station &s = check.station(n);
    const char *colour = "#d0d0d0";
    if (s.held)
        colour = "#ff6060";
    else if (check.togetherCame() && s.missedTogether)
        colour = "#ffb040";
    else if (s.down)
        colour = "#ffff40";
    else if (s.presses > 0)
        colour = "#70e070";
    return QStringLiteral("QLabel { background-color: %1; border: 2px solid #606060;"
                          " border-radius: 6px; padding: 6px; }")
        .arg(QLatin1String(colour));
}

} // namespace

RollCallScreen::RollCallScreen(BuzzerSetup &buzzers, Clock &clock, QWidget *parent)
    : QDialog(parent), m_buzzers(buzzers), m_clock(clock)
{
    setObjectName(QStringLiteral("rollCallScreen"));
    setWindowTitle(tr("抢答器检测"));
    setFocusPolicy(Qt::StrongFocus);

    auto *grid = new QGridLayout;
    for (int n = 1; n <= RollCall::kStations; ++n) {
        auto *tile = new QLabel(this);
        tile->setObjectName(QStringLiteral("station%1").arg(n));
        tile->setAlignment(Qt::AlignCenter);
        tile->setMinimumSize(130, 80);
        auto *learnButton = new QPushButton(tr("学习"), this);
        learnButton->setObjectName(QStringLiteral("learn%1").arg(n));
        learnButton->setFocusPolicy(Qt::NoFocus);
        connect(learnButton, &QPushButton::clicked, this, [this, n] { learn(n); });
        auto *cell = new QVBoxLayout;
        cell->addWidget(tile);
        cell->addWidget(learnButton);
        grid->addLayout(cell, (n - 1) / 6, (n - 1) % 6);
        m_tiles[n - 1] = tile;
        m_learn[n - 1] = learnButton;
    }

    m_early = new QComboBox(this);
    m_early->setObjectName(QStringLiteral("earlyPressRule"));
    m_early->setFocusPolicy(Qt::NoFocus);
    m_early->addItem(tr("提前按键：犯规，本题抢答结束"));
    m_early->addItem(tr("提前按键：该台锁定0.25秒"));
    m_early->addItem(tr("提前按键：该台本题不能抢答"));
    m_early->setCurrentIndex(int(m_buzzers.earlyPress()));
    connect(m_early, &QComboBox::activated, this, [this](int index) {
        m_buzzers.setEarlyPress(EarlyPressRule(index));
        saveSetup();
    });
    m_reopen = new QCheckBox(tr("答错后可让其余各台重新抢答"), this);
    m_reopen->setObjectName(QStringLiteral("reopenRule"));
    m_reopen->setFocusPolicy(Qt::NoFocus);
    m_reopen->setChecked(m_buzzers.reopenWithout());
    connect(m_reopen, &QCheckBox::toggled, this, [this](bool on) {
        m_buzzers.setReopenWithout(on);
        saveSetup();
    });

    // The most a phone's press is credited for its network: a choice of values, so that
    // it too takes no keyboard focus.
    m_credit = new QComboBox(this);
    m_credit->setObjectName(QStringLiteral("phoneCredit"));
    m_credit->setFocusPolicy(Qt::NoFocus);
    for (const int ms : {0, 20, 40, 60, 80, 100, 150, 200, 250})
        m_credit->addItem(ms ? tr("手机网络补偿上限：%1 毫秒").arg(ms)
                             : tr("手机网络补偿：关闭（按到达时刻判定）"),
                          ms);
    showCredit();
    connect(m_credit, &QComboBox::activated, this, [this](int index) {
        m_buzzers.setPhoneCreditMs(m_credit->itemData(index).toInt());
        saveSetup();
    });

    m_together = new QPushButton(tr("同时按下测试"), this);
    m_together->setObjectName(QStringLiteral("togetherTest"));
    connect(m_together, &QPushButton::clicked, this, [this] {
        m_check.startTogether(m_clock.now());
        m_message.clear();
        refresh();
    });
    auto *restart = new QPushButton(tr("重新检测"), this);
    restart->setObjectName(QStringLiteral("restartCheck"));
    connect(restart, &QPushButton::clicked, this, [this] {
        m_check.restart();
        m_message.clear();
        refresh();
    });
    auto *defaults = new QPushButton(tr("恢复F1至F12"), this);
    defaults->setObjectName(QStringLiteral("resetBuzzers"));
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_learning = 0;
        m_buzzers.resetToDefaults();
        m_early->setCurrentIndex(int(m_buzzers.earlyPress()));
        m_reopen->setChecked(m_buzzers.reopenWithout());
        showCredit();
        saveSetup();
        m_message = tr("已恢复：1号台至12号台为F1至F12。");
        refresh();
    });
    auto *close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("closeRollCall"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_together, restart, defaults, close}) {
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("rollCallStatus"));
    m_status->setWordWrap(true);
    m_status->setMinimumHeight(50);

    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(tr("请每位选手按一下抢答器：按下的台号会亮起。"), this);
    layout->addWidget(hint);
    layout->addLayout(grid);
    layout->addWidget(m_status);
    layout->addWidget(m_early);
    layout->addWidget(m_reopen);
    layout->addWidget(m_credit);
    layout->addLayout(buttons);

    m_tick = new QTimer(this);
    m_tick->setObjectName(QStringLiteral("rollCallTimer"));
    m_tick->setInterval(100);
    connect(m_tick, &QTimer::timeout, this, [this] {
        m_check.tick(m_clock.now());
        refresh();
    });
    refresh();
}

QString RollCallScreen::bindingText(int station) const
{
    const int key = m_buzzers.key(station);
    QString text = tr("按键 %1").arg(key ? BuzzerSetup::keyName(key) : tr("无"));
    if (const auto pad = m_buzzers.padButton(station))
        text += tr("\n手柄按钮 %1").arg(pad->button);
    return text;
}

void RollCallScreen::refresh()
{
    for (int n = 1; n <= RollCall::kStations; ++n) {
        QLabel *tile = m_tiles[n - 1];
        QString text = stationName(n) + QLatin1Char('\n') + bindingText(n);
        if (!m_phoneNotes[n - 1].isEmpty())
            text += QLatin1Char('\n') + m_phoneNotes[n - 1];
        tile->setText(text + QLatin1Char('\n') + m_check.stateText(n));
        QString style = tileStyle(m_check, n);
        // A phone too slow for a fair buzz-in: a thick red frame.
        if (m_phoneSlow[n - 1])
            style.replace(QStringLiteral("2px solid #606060"), QStringLiteral("5px solid #e00000"));
        tile->setStyleSheet(style);
    }
    m_together->setEnabled(!m_check.togetherRunning());
    m_status->setText(statusText());
}

void RollCallScreen::phonePressed(int station)
{
    if (station < 1 || station > RollCall::kStations)
        return;
    // A phone sends its press alone: it is down and up at once.
    const double now = m_clock.now();
    m_check.down(station, now);
    m_check.up(station, now);
    refresh();
}

void RollCallScreen::showCredit()
{
    const int ms = m_buzzers.phoneCreditMs();
    int index = m_credit->findData(ms);
    if (index < 0) {
        // A value written in the file by hand: shown as it is.
        m_credit->addItem(tr("手机网络补偿上限：%1 毫秒").arg(ms), ms);
        index = m_credit->count() - 1;
    }
    m_credit->setCurrentIndex(index);
}

void RollCallScreen::setPhoneNote(int station, const QString &note, bool slow)
{
    if (station < 1 || station > RollCall::kStations)
        return;
    if (m_phoneNotes[station - 1] == note && m_phoneSlow[station - 1] == slow)
        return;
    m_phoneNotes[station - 1] = note;
    m_phoneSlow[station - 1] = slow;
    refresh();
}

QString RollCallScreen::statusText() const
{
    if (m_learning)
        return tr("请按第%1号抢答器（Esc 取消）").arg(m_learning);
    QString text = m_check.summary();
    if (!m_check.lastUnknown().isEmpty())
        text = RollCall::tr("%1%2", "two sentences in a row")
                   .arg(text, tr("未分配的按键：%1。").arg(m_check.lastUnknown()));
    if (!m_message.isEmpty())
        text = m_message + QLatin1Char(' ') + text;
    return text;
}

void RollCallScreen::learn(int station)
{
    if (station < 1 || station > RollCall::kStations)
        return;
    m_learning = station;
    m_message.clear();
    setFocus();
    refresh();
}

void RollCallScreen::taught(int station, bool ok, bool reserved, int takenBy, const QString &what)
{
    m_learning = 0;
    if (ok) {
        saveSetup();
        m_message = tr("%1：%2。").arg(stationName(station), what);
    } else if (reserved) {
        m_message = tr("%1留给主持人使用，请换一个键。").arg(what);
    } else if (takenBy) {
        m_message = tr("%1已是%2的抢答器，没有改动。").arg(what, stationName(takenBy));
    }
    refresh();
}

void RollCallScreen::saveSetup()
{
    if (!m_buzzers.save()) {
        m_message = tr("无法保存抢答器设置（data\\buzzers.txt）。");
        emit saveFailed();
    }
}

void RollCallScreen::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_learning) {
        if (event->isAutoRepeat())
            return;
        if (key == Qt::Key_Escape) {
            m_learning = 0;
            refresh();
            return;
        }
        const int station = m_learning;
        const BuzzerSetup::Learned r = m_buzzers.learnKey(station, key);
        taught(station, r.ok, r.reserved, r.takenBy, tr("按键 %1").arg(BuzzerSetup::keyName(key)));
        return;
    }
    const double now = m_clock.now();
    if (const int station = m_buzzers.stationForKey(key)) {
        if (event->isAutoRepeat())
            m_check.repeat(station, now);
        else
            m_check.down(station, now);
        refresh();
        return;
    }
    if (key == Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat() && !BuzzerSetup::reservedKey(key)) {
        m_check.unknown(tr("按键 %1").arg(BuzzerSetup::keyName(key)));
        refresh();
    }
}

void RollCallScreen::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    if (const int station = m_buzzers.stationForKey(event->key())) {
        m_check.up(station, m_clock.now());
        refresh();
    }
}

void RollCallScreen::padDown(const QString &pad, const QString &padName, int button,
                             const QString &buttonName)
{
    const QString what = QStringLiteral("%1 %2").arg(padName, buttonName);
    if (m_learning) {
        const int station = m_learning;
        const BuzzerSetup::Learned r = m_buzzers.learnPadButton(station, {pad, button});
        taught(station, r.ok, r.reserved, r.takenBy, what);
        return;
    }
    if (const int station = m_buzzers.stationForPad(pad, button))
        m_check.down(station, m_clock.now());
    else
        m_check.unknown(what);
    refresh();
}

void RollCallScreen::padUp(const QString &pad, int button)
{
    if (const int station = m_buzzers.stationForPad(pad, button)) {
        m_check.up(station, m_clock.now());
        refresh();
    }
}

void RollCallScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_tick->start();
    setFocus();
}

void RollCallScreen::hideEvent(QHideEvent *event)
{
    m_tick->stop();
    m_learning = 0;
    QDialog::hideEvent(event);
}
