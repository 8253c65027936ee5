#include "app/phonebuzzers.h"

#include "app/mainscreen.h"
#include "app/phonepanel.h"
#include "phone/server.h"
#include "setup/rollcallscreen.h"
#include "show/buzzers.h"
#include "show/phonesettings.h"
#include "show/question.h"
#include "stage/contest.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cmath>

namespace
{

PhoneView viewOf(const OpenQuestion *q)
{
    PhoneView v;
    if (!q || !q->statusShown())
        return v;
    switch (q->status()) {
    case OpenQuestion::Status::Count: {
        const QString digit = q->statusText();
        v.phase = QStringLiteral("count");
        v.count = digit == QStringLiteral("①") ? 1 : digit == QStringLiteral("②") ? 2 : 3;
        break;
    }
    case OpenQuestion::Status::Open:
        v.phase = QStringLiteral("open");
        break;
    case OpenQuestion::Status::Won:
        v.phase = QStringLiteral("won");
        v.station = q->station();
        v.text = q->statusText();
        break;
    case OpenQuestion::Status::Fouled:
        v.phase = QStringLiteral("foul");
        v.station = q->station();
        v.text = q->statusText();
        break;
    case OpenQuestion::Status::Hint:
        break;
    }
    return v;
}

// What became of the station's last press in this buzz-in.
QString resultOf(const OpenQuestion *q, int station)
{
    if (!q || !station)
        return {};
    const auto &presses = q->presses();
    for (auto it = presses.rbegin(); it != presses.rend(); ++it) {
        if (it->station != station)
            continue;
        switch (it->outcome) {
        case OpenQuestion::Outcome::Won:
            return QStringLiteral("won");
        case OpenQuestion::Outcome::Foul:
            return QStringLiteral("foul");
        case OpenQuestion::Outcome::TooLate:
            return QStringLiteral("too_late");
        case OpenQuestion::Outcome::Early:
        case OpenQuestion::Outcome::LockedOut:
        case OpenQuestion::Outcome::Excluded:
            return QStringLiteral("early");
        case OpenQuestion::Outcome::Ignored:
            break;
        }
        // The winner pressing again, or a press with nothing armed: the earlier one counts.
    }
    return {};
}

} // namespace

PhoneBuzzers::PhoneBuzzers(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main),
      m_server(new PhoneServer(contest.clock(), this)), m_due(new QTimer(this)),
      m_notes(new QTimer(this))
{
    m_due->setSingleShot(true);
    m_due->setTimerType(Qt::PreciseTimer);
    connect(m_due, &QTimer::timeout, this, &PhoneBuzzers::judgeDue);
    m_notes->setInterval(1000);
    connect(m_notes, &QTimer::timeout, this, &PhoneBuzzers::refreshRollCall);
    connect(m_server, &PhoneServer::pressed, this, &PhoneBuzzers::phonePressed);
    connect(m_server, &PhoneServer::rosterChanged, this, [this] {
        updateHold();
        stateSoon();
        refreshRollCall();
    });
    connect(&contest.show(), &Show::questionOpened, this, &PhoneBuzzers::follow);
    connect(&contest.show().phoneSettings(), &PhoneSettings::changed, this,
            &PhoneBuzzers::settingsChanged);
    connect(&contest.show().buzzers(), &BuzzerSetup::changed, this, &PhoneBuzzers::followCredit);
    followCredit();
    // The program closes: the port with it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PhoneBuzzers::stop);
}

PhoneBuzzers::~PhoneBuzzers()
{
    follow(nullptr);
}

PhoneBuzzers &PhoneBuzzers::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (auto *p = main.findChild<PhoneBuzzers *>(QString(), Qt::FindDirectChildrenOnly))
        return *p;
    return *new PhoneBuzzers(contest, main);
}

void PhoneBuzzers::startIfOn(Contest &contest)
{
    PhoneSettings &settings = contest.show().phoneSettings();
    if (settings.on()) {
        of(contest).start();
        return;
    }
    // Turned on later, in the settings: from then on the phone buzzers follow them.
    MainScreen &main = contest.mainScreen();
    connect(&settings, &PhoneSettings::changed, &main, [&contest, &settings, &main] {
        if (settings.on() && !main.findChild<PhoneBuzzers *>(QString(), Qt::FindDirectChildrenOnly))
            of(contest).start();
    });
}

bool PhoneBuzzers::start(int port, const QString &code)
{
    const PhoneSettings &s = m_contest.show().phoneSettings();
    const QString keep = code.isEmpty() && m_server->running() ? m_server->code() : code;
    if (!m_server->start(s.interfaceAddress(), quint16(port ? port : s.port()), keep,
                         s.roundTripBoundMs() / 1000.0)) {
        m_contest.prompter().message(
            m_contest.mainWindow(),
            tr("手机抢答无法启动：端口 %1 不能使用。").arg(port ? port : s.port()));
        stop();
        return false;
    }
    if (!m_panelItem) {
        // The main menu's way to the join code, there only while phones may join.
        if (QMenu *menu = m_main.findChild<QMenu *>(QStringLiteral("wen"))) {
            m_panelItem = menu->addAction(tr("手机抢答加入"));
            m_panelItem->setObjectName(QStringLiteral("phonePanel"));
            connect(m_panelItem, &QAction::triggered, this,
                    [this] { PhonePanel::showFor(m_contest, *m_server); });
        }
    }
    m_notes->start();
    follow(m_contest.show().openQuestion());
    sendState();
    emit started();
    return true;
}

void PhoneBuzzers::stop()
{
    const bool was = m_server->running();
    m_server->stop();
    updateHold();
    delete m_panelItem;
    m_panelItem = nullptr;
    if (PhonePanel *panel = PhonePanel::of(m_contest))
        panel->close();
    if (RollCallScreen *check = m_main.rollCallScreen())
        for (int s = 1; s <= PhoneProtocol::kStations; ++s)
            check->setPhoneNote(s, QString(), false);
    m_notes->stop();
    if (was)
        emit stopped();
}

void PhoneBuzzers::followCredit()
{
    m_server->setCreditBound(m_contest.show().buzzers().phoneCreditMs() / 1000.0);
    updateHold();
}

void PhoneBuzzers::settingsChanged()
{
    const PhoneSettings &s = m_contest.show().phoneSettings();
    if (!s.on()) {
        stop();
        return;
    }
    if (!m_server->running() || m_server->port() != s.port() ||
        m_server->listenAddress() != s.interfaceAddress())
        start();
    else
        m_server->setRoundTripBound(s.roundTripBoundMs() / 1000.0);
}

void PhoneBuzzers::follow(OpenQuestion *question)
{
    if (m_question) {
        m_question->disconnect(this);
        m_question->setPressHold(nullptr);
    }
    m_hold.releaseAll(); // the page that took them is gone
    m_due->stop();
    m_question = question;
    m_holding = false;
    if (question && m_server->running()) {
        for (auto signal :
             {&OpenQuestion::statusChanged, &OpenQuestion::buzzArmed, &OpenQuestion::closed})
            connect(question, signal, this, &PhoneBuzzers::stateSoon);
        connect(question, &OpenQuestion::pressed, this, &PhoneBuzzers::stateSoon);
        connect(question, &QObject::destroyed, this, [this] { m_hold.releaseAll(); });
    }
    updateHold();
    stateSoon();
}

void PhoneBuzzers::updateHold()
{
    const PhoneProtocol *protocol = m_server->protocol();
    const bool hold = m_question && protocol && protocol->anyStation();
    if (protocol)
        m_hold.setWindow(protocol->maxCorrection() + kSlack);
    if (hold == m_holding)
        return;
    m_holding = hold;
    if (hold) {
        m_question->setPressHold(
            [this](int station, double arrivedAt) { held(station, arrivedAt, 0.0, false); });
    } else {
        if (m_question)
            m_question->setPressHold(nullptr);
        // What waits is judged now, in order.
        for (const PressHold::Held &h : m_hold.releaseAll())
            if (m_question)
                m_question->judge(h.station, h.arrivedAt, h.correction, h.anomaly);
        m_due->stop();
    }
}

void PhoneBuzzers::held(int station, double arrivedAt, double correction, bool anomaly)
{
    if (const PhoneProtocol *protocol = m_server->protocol())
        m_hold.setWindow(protocol->maxCorrection() + kSlack);
    m_hold.add(station, arrivedAt, correction, anomaly);
    schedule();
}

void PhoneBuzzers::schedule()
{
    const auto due = m_hold.due();
    if (!due) {
        m_due->stop();
        return;
    }
    const double wait = *due - m_contest.clock().now();
    m_due->start(qMax(0, int(std::ceil(wait * 1000.0))));
}

void PhoneBuzzers::judgeDue()
{
    for (const PressHold::Held &h : m_hold.release(m_contest.clock().now()))
        if (m_question)
            m_question->judge(h.station, h.arrivedAt, h.correction, h.anomaly);
    schedule();
}

void PhoneBuzzers::phonePressed(int station, double arrivedAt, double correction, bool anomaly)
{
    if (RollCallScreen *check = m_main.rollCallScreen(); check && check->isVisible()) {
        check->phonePressed(station);
        return;
    }
    if (!m_question)
        return;
    if (m_holding)
        held(station, arrivedAt, correction, anomaly);
    else
        m_question->judge(station, arrivedAt, correction, anomaly);
}

void PhoneBuzzers::stateSoon()
{
    if (m_stateDue)
        return;
    m_stateDue = true;
    QTimer::singleShot(0, this, [this] {
        m_stateDue = false;
        sendState();
    });
}

void PhoneBuzzers::sendState()
{
    if (!m_server->running())
        return;
    const OpenQuestion *q = m_question;
    const PhoneView view = viewOf(q);
    m_server->sendState(
        [&](int station) { return stateMessage(view, station, resultOf(q, station)); });
}

void PhoneBuzzers::refreshRollCall()
{
    RollCallScreen *check = m_main.rollCallScreen();
    const PhoneProtocol *protocol = m_server->protocol();
    if (!check || !protocol)
        return;
    std::array<PhoneProtocol::Phone, PhoneProtocol::kStations + 1> byStation{};
    for (const PhoneProtocol::Phone &p : protocol->phones())
        if (p.station)
            byStation[p.station] = p;
    for (int s = 1; s <= PhoneProtocol::kStations; ++s) {
        const PhoneProtocol::Phone &p = byStation[s];
        QString note;
        if (p.station && !p.id)
            note = tr("手机 未连接");
        else if (p.station && p.roundTrip)
            note = tr("手机 %1 毫秒").arg(std::lround(*p.roundTrip * 1000.0));
        else if (p.station)
            note = tr("手机");
        if (p.station && p.anomaly)
            note = tr("%1 网络异常").arg(note);
        check->setPhoneNote(s, note, p.slow || p.anomaly);
    }
}
