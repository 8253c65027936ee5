/*
 * Passes gamepad buttons on to the show. While the roll call check is visible it receives them;
 * otherwise a press becomes a station's press on the open question, and a release is dropped. The
 * single object is found or made by of(), and start() sets the pad layer going.
 */
#include "app/padbuzzers.h"

#include "app/mainscreen.h"
#include "buzzers/gamepads.h"
#include "setup/rollcallscreen.h"
#include "show/buzzers.h"
#include "show/question.h"
#include "stage/contest.h"

PadBuzzers::PadBuzzers(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main), m_pads(new Gamepads(this))
{
    connect(m_pads, &Gamepads::buttonDown, this, &PadBuzzers::buttonDown);
    connect(m_pads, &Gamepads::buttonUp, this, &PadBuzzers::buttonUp);
}

PadBuzzers::~PadBuzzers() = default;

PadBuzzers &PadBuzzers::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    // The constructor makes the main window the parent, so its direct children serve as the
    // registry.
    if (auto *p = main.findChild<PadBuzzers *>(QString(), Qt::FindDirectChildrenOnly))
        return *p;
    return *new PadBuzzers(contest, main);
}

void PadBuzzers::startIfTaught(Contest &contest)
{
    if (contest.show().buzzers().anyPadButton())
        of(contest).start();
}

bool PadBuzzers::start()
{
    // The pad layer is started once at most; after a failure, later calls just return false.
    if (!m_tried) {
        m_tried = true;
        m_started = m_pads->start();
    }
    return m_started && m_pads->running();
}

QString PadBuzzers::padName(const QString &pad) const
{
    const QList<Gamepads::Pad> pads = m_pads->pads();
    for (int i = 0; i < pads.size(); ++i) {
        // An unnamed second pad is called 手柄2.
        if (pads[i].id == pad)
            return pads[i].name.isEmpty() ? tr("手柄%1").arg(i + 1) : pads[i].name;
    }
    return tr("手柄");
}

void PadBuzzers::buttonDown(const QString &pad, int button, qint64 atNs)
{
    if (RollCallScreen *check = m_main.rollCallScreen(); check && check->isVisible()) {
        check->padDown(pad, padName(pad), button, Gamepads::buttonName(button));
        return;
    }
    const int station = m_contest.show().buzzers().stationForPad(pad, button);
    OpenQuestion *question = m_contest.show().openQuestion();
    // Station 0 means that no station owns this button.
    if (!station || !question)
        return;
    // Timed when the pad layer saw it, not when the window got to it.
    const double secondsAgo = double(Gamepads::nowNs() - atNs) / 1e9;
    // An event 250,000,000 ns old counts as pressed 0.25 seconds ago; a negative age becomes zero.
    question->press(station, qMax(0.0, secondsAgo));
}

void PadBuzzers::buttonUp(const QString &pad, int button)
{
    if (RollCallScreen *check = m_main.rollCallScreen(); check && check->isVisible())
        check->padUp(pad, button);
}
