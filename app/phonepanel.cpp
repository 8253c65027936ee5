#include "app/phonepanel.h"

#include "phone/qrcode.h"
#include "phone/server.h"
#include "stage/contest.h"
#include "stage/screens.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// The QR code of a text, as large as the widget allows, dark on white with its quiet zone.
class QrView : public QWidget
{
public:
    QrView(QWidget *parent) : QWidget(parent) { setMinimumSize(320, 320); }
    void setText(const QString &text)
    {
        m_modules = qrModules(text.toUtf8());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int side = qMin(width(), height());
        const int cells = m_modules.size + 8;
        if (!m_modules.size)
            return;
        const int unit = qMax(1, side / cells);
        const int full = unit * cells;
        const QPoint origin((width() - full) / 2, (height() - full) / 2);
        p.fillRect(QRect(origin, QSize(full, full)), Qt::white);
        for (int y = 0; y < m_modules.size; ++y)
            for (int x = 0; x < m_modules.size; ++x)
                if (m_modules.at(x, y))
                    p.fillRect(origin.x() + (x + 4) * unit, origin.y() + (y + 4) * unit, unit, unit,
                               Qt::black);
    }

private:
    QrModules m_modules;
};

} // namespace

PhonePanel::PhonePanel(Contest &contest, PhoneServer &server, QWidget *parent)
    : QWidget(parent, Qt::Window), m_contest(contest), m_server(server)
{
    setObjectName(QStringLiteral("phonePanel"));
    setWindowTitle(tr("手机抢答加入"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("PhonePanel { background: #102040; } QLabel { color: white; }"));

    auto *qr = new QrView(this);
    qr->setObjectName(QStringLiteral("phoneQr"));
    m_qr = qr;
    auto *hint = new QLabel(tr("用手机扫描二维码，或在浏览器中打开："), this);
    hint->setStyleSheet(QStringLiteral("font-size: 24pt;"));
    hint->setWordWrap(true);
    m_address = new QLabel(this);
    m_address->setObjectName(QStringLiteral("phoneAddress"));
    m_address->setStyleSheet(QStringLiteral("font-size: 32pt; font-weight: bold;"));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setWordWrap(true);
    m_code = new QLabel(this);
    m_code->setObjectName(QStringLiteral("phoneCode"));
    m_code->setStyleSheet(QStringLiteral("font-size: 40pt; font-weight: bold;"));
    auto *close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("closePhonePanel"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *text = new QVBoxLayout;
    text->addWidget(hint);
    text->addWidget(m_address);
    text->addWidget(m_code);
    m_roster = new QVBoxLayout;
    text->addLayout(m_roster);
    text->addStretch(1);
    text->addWidget(close, 0, Qt::AlignRight);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(qr, 3);
    layout->addLayout(text, 2);

    connect(&server, &PhoneServer::rosterChanged, this, &PhonePanel::rebuild);
    // Too many wrong codes: the longer code is shown (and in the QR code) at once.
    connect(&server, &PhoneServer::codeChanged, this, &PhonePanel::rebuild);
    rebuild();
}

PhonePanel *PhonePanel::of(Contest &contest)
{
    QWidget *main = contest.mainWindow();
    return main ? main->findChild<PhonePanel *>() : nullptr;
}

PhonePanel *PhonePanel::showFor(Contest &contest, PhoneServer &server)
{
    PhonePanel *panel = of(contest);
    if (!panel)
        panel = new PhonePanel(contest, server, contest.mainWindow());
    contest.stage().present(panel, Stage::Role::Audience, Stage::View::Phones,
                            Qt::WindowFullScreen);
    return panel;
}

QStringList PhonePanel::rosterLines() const
{
    QStringList lines;
    const PhoneProtocol *protocol = m_server.protocol();
    if (!protocol)
        return lines;
    for (const PhoneProtocol::Phone &p : protocol->phones()) {
        QString line = p.station ? tr("%1号台").arg(p.station) : tr("等待分配");
        if (!p.name.isEmpty())
            line += QLatin1Char(' ') + p.name;
        if (!p.id)
            line += QLatin1Char(' ') + tr("未连接");
        else if (p.roundTrip)
            line += QLatin1Char(' ') + tr("%1 毫秒").arg(std::lround(*p.roundTrip * 1000.0));
        if (p.slow)
            line += QLatin1Char(' ') + tr("（网络太慢）");
        lines << line;
    }
    return lines;
}

void PhonePanel::rebuild()
{
    const PhoneProtocol *protocol = m_server.protocol();
    if (!protocol) {
        close();
        return;
    }
    static_cast<QrView *>(m_qr)->setText(m_server.url());
    m_address->setText(m_server.address());
    m_code->setText(tr("加入码：%1").arg(m_server.code()));
    while (QLayoutItem *item = m_roster->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *cell = row->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item->widget();
        delete item;
    }
    const QStringList lines = rosterLines();
    const std::vector<PhoneProtocol::Phone> phones = protocol->phones();
    const std::vector<int> free = protocol->freeStations();
    for (size_t i = 0; i < phones.size(); ++i) {
        const PhoneProtocol::Phone &p = phones[i];
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(lines[int(i)], this);
        label->setStyleSheet(QStringLiteral("font-size: 18pt;"));
        row->addWidget(label, 1);
        if (!p.station && !free.empty()) {
            auto *pick = new QComboBox(this);
            for (const int s : free)
                pick->addItem(tr("%1号台").arg(s), s);
            auto *assign = new QPushButton(tr("分配"), this);
            const int id = p.id;
            connect(assign, &QPushButton::clicked, this,
                    [this, pick, id] { m_server.assign(id, pick->currentData().toInt()); });
            row->addWidget(pick);
            row->addWidget(assign);
        } else if (p.station) {
            auto *release = new QPushButton(tr("释放"), this);
            const int station = p.station;
            connect(release, &QPushButton::clicked, this,
                    [this, station] { m_server.release(station); });
            row->addWidget(release);
        }
        m_roster->addLayout(row);
    }
}

void PhonePanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
