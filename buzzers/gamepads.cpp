#include "buzzers/gamepads.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaObject>
#include <QSignalBlocker>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// SDL's event queue belongs to the whole process: held by the running Gamepads.
std::atomic<bool> sdlTaken{false};

constexpr auto kIdlePump = 50ms; // no pad: only plugging in to notice
constexpr auto kPadPump = 1ms;   // a pad connected: every press timed to the millisecond
constexpr auto kStartWait = 2s;

// A trigger presses past half its travel and lets go below a quarter.
constexpr Sint16 kTriggerDown = 16384;
constexpr Sint16 kTriggerUp = 8192;

constexpr int kMaxButton = 63; // held buttons are bits of a quint64

// SDL is loaded when the pads are first started, not with the program: it brings some
// thirty libraries (sound servers, X11, Wayland) that every start-up would load otherwise.
#define QUIZMARA_SDL_CALLS(X)                                                                   \
    X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(GetError) X(PumpEvents) X(PeepEvents)      \
    X(GameControllerOpen) X(GameControllerClose) X(GameControllerGetJoystick)                 \
    X(GameControllerGetSerial) X(GameControllerName) X(JoystickInstanceID)                    \
    X(JoystickGetGUID) X(JoystickGetGUIDString)

struct SdlCalls {
#define QUIZMARA_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
    QUIZMARA_SDL_CALLS(QUIZMARA_SDL_POINTER)
#undef QUIZMARA_SDL_POINTER
};

SdlCalls loadedSdl;

const SdlCalls &sdl() { return loadedSdl; }

// Loads SDL once; false, with the loader's reason, when it cannot be loaded or lacks a call.
bool loadSdl(QString *why)
{
    static std::once_flag once;
    static bool loaded = false;
    static QString error;
    std::call_once(once, [] {
#if defined(Q_OS_WIN)
        QLibrary library(QStringLiteral("SDL2"));
#else
        QLibrary library(QStringLiteral("SDL2-2.0"), 0);
#endif
        // Kept loaded for the rest of the run: a QLibrary going unloads nothing.
        if (!library.load()) {
            error = library.errorString();
            return;
        }
        SdlCalls calls;
        bool all = true;
#define QUIZMARA_SDL_RESOLVE(name)                                                              \
    calls.name = reinterpret_cast<decltype(calls.name)>(library.resolve("SDL_" #name));         \
    all = all && calls.name;
        QUIZMARA_SDL_CALLS(QUIZMARA_SDL_RESOLVE)
#undef QUIZMARA_SDL_RESOLVE
        if (!all) {
            error = library.errorString();
            return;
        }
        loadedSdl = calls;
        loaded = true;
    });
    if (!loaded && why)
        *why = error;
    return loaded;
}

} // namespace

struct Gamepads::Engine {
    Engine(Gamepads *owner, QObject *relay) : owner(owner), relay(relay) {}

    Gamepads *const owner;
    QObject *const relay; // on the UI thread: what is posted runs there

    // Shared with the UI thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool initDone = false;
    bool initOk = false;
    QString initError;
    std::atomic<bool> alive{true};
    std::thread thread;

    // SDL's thread only.
    struct Open {
        SDL_GameController *controller = nullptr;
        QString key; // GUID and serial number: what identical pads share
        int ordinal = 1;
        Pad pad;
        quint64 held = 0;
    };
    std::map<SDL_JoystickID, Open> open; // by instance id, i.e. in the order connected

    void run();
    void drain(qint64 seenNs);
    void add(int deviceIndex);
    void remove(SDL_JoystickID which);
    void press(SDL_JoystickID which, int button, qint64 seenNs);
    void release(SDL_JoystickID which, int button);
    void publishPads();

    template <typename F> void post(F &&f)
    {
        QMetaObject::invokeMethod(relay, std::forward<F>(f), Qt::QueuedConnection);
    }
};

void Gamepads::Engine::run()
{
    // The program keeps its own Ctrl+C; the pads speak whether or not SDL has a window.
    sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl().SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const bool ok = sdl().InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    {
        std::lock_guard lock(mutex);
        initDone = true;
        initOk = ok;
        if (!ok)
            initError = QString::fromUtf8(sdl().GetError());
    }
    wake.notify_all();
    if (!ok) {
        alive = false;
        return;
    }

    std::unique_lock lock(mutex);
    while (!stopping) {
        lock.unlock();
        sdl().PumpEvents();
        // Every event of this pump happened before this moment and after the previous pump.
        drain(nowNs());
        const auto pause = open.empty() ? kIdlePump : kPadPump;
        lock.lock();
        wake.wait_for(lock, pause, [this] { return stopping; });
    }
    lock.unlock();

    for (auto &[which, pad] : open)
        sdl().GameControllerClose(pad.controller);
    open.clear();
    sdl().QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::Engine::drain(qint64 seenNs)
{
    SDL_Event events[32];
    int n;
    while ((n = sdl().PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (const SDL_Event &e : std::span(events, n)) {
            switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED:
                add(e.cdevice.which); // a device index
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                remove(e.cdevice.which); // an instance id
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                press(e.cbutton.which, e.cbutton.button, seenNs);
                break;
            case SDL_CONTROLLERBUTTONUP:
                release(e.cbutton.which, e.cbutton.button);
                break;
            case SDL_CONTROLLERAXISMOTION: {
                const int button = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT    ? LeftTrigger
                                   : e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? RightTrigger
                                                                                      : -1;
                if (button < 0)
                    break;
                if (e.caxis.value >= kTriggerDown)
                    press(e.caxis.which, button, seenNs);
                else if (e.caxis.value < kTriggerUp)
                    release(e.caxis.which, button);
                break;
            }
            default:
                break;
            }
        }
    }
}

void Gamepads::Engine::add(int deviceIndex)
{
    SDL_GameController *controller = sdl().GameControllerOpen(deviceIndex);
    if (!controller)
        return;
    SDL_Joystick *joystick = sdl().GameControllerGetJoystick(controller);
    const SDL_JoystickID which = sdl().JoystickInstanceID(joystick);
    if (open.count(which)) { // already ours: give back the extra reference
        sdl().GameControllerClose(controller);
        return;
    }
    char guid[33];
    sdl().JoystickGetGUIDString(sdl().JoystickGetGUID(joystick), guid, sizeof guid);
    Open pad;
    pad.controller = controller;
    pad.key = QString::fromLatin1(guid);
    const QString serial = QString::fromUtf8(sdl().GameControllerGetSerial(controller)).trimmed();
    if (!serial.isEmpty())
        pad.key += QLatin1Char('-') + serial;
    const auto taken = [&](int ordinal) {
        for (const auto &[w, other] : open)
            if (other.key == pad.key && other.ordinal == ordinal)
                return true;
        return false;
    };
    while (taken(pad.ordinal))
        ++pad.ordinal;
    pad.pad.id = pad.ordinal == 1 ? pad.key : pad.key + QStringLiteral("#%1").arg(pad.ordinal);
    pad.pad.name = QString::fromUtf8(sdl().GameControllerName(controller)).trimmed();
    if (pad.pad.name.isEmpty())
        pad.pad.name = QCoreApplication::translate("Gamepads", "游戏手柄");
    if (pad.ordinal > 1)
        pad.pad.name += QStringLiteral(" (%1)").arg(pad.ordinal);
    open.emplace(which, std::move(pad));
    publishPads();
}

void Gamepads::Engine::remove(SDL_JoystickID which)
{
    const auto it = open.find(which);
    if (it == open.end())
        return;
    for (int button = 0; button <= kMaxButton; ++button)
        if (it->second.held & (quint64(1) << button))
            release(which, button);
    sdl().GameControllerClose(it->second.controller);
    open.erase(it);
    publishPads();
}

void Gamepads::Engine::press(SDL_JoystickID which, int button, qint64 seenNs)
{
    const auto it = open.find(which);
    if (it == open.end() || button < 0 || button > kMaxButton)
        return;
    const quint64 bit = quint64(1) << button;
    if (it->second.held & bit)
        return;
    it->second.held |= bit;
    post([o = owner, id = it->second.pad.id, button, seenNs] {
        emit o->buttonDown(id, button, seenNs);
    });
}

void Gamepads::Engine::release(SDL_JoystickID which, int button)
{
    const auto it = open.find(which);
    if (it == open.end() || button < 0 || button > kMaxButton)
        return;
    const quint64 bit = quint64(1) << button;
    if (!(it->second.held & bit))
        return;
    it->second.held &= ~bit;
    post([o = owner, id = it->second.pad.id, button] { emit o->buttonUp(id, button); });
}

void Gamepads::Engine::publishPads()
{
    QList<Pad> pads;
    for (const auto &[which, pad] : open)
        pads.append(pad.pad);
    post([o = owner, pads] {
        o->m_pads = pads;
        emit o->padsChanged();
    });
}

Gamepads::Gamepads(QObject *parent) : QObject(parent) {}

Gamepads::~Gamepads()
{
    const QSignalBlocker quiet(this);
    stop();
}

bool Gamepads::start(QString *why)
{
    if (m_engine) {
        if (running())
            return true;
        stop(); // SDL failed after a slow start: try afresh
    }
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (QString error; !loadSdl(&error))
        return fail(QCoreApplication::translate("Gamepads", "无法启动游戏手柄：%1").arg(error));
    bool expected = false;
    if (!sdlTaken.compare_exchange_strong(expected, true))
        return fail(QCoreApplication::translate("Gamepads", "游戏手柄已由程序的另一处使用。"));

    auto *relay = new QObject(this);
    auto engine = std::make_unique<Engine>(this, relay);
    try {
        engine->thread = std::thread([e = engine.get()] { e->run(); });
    } catch (const std::system_error &) {
        delete relay;
        sdlTaken = false;
        return fail(
            QCoreApplication::translate("Gamepads", "无法启动游戏手柄：系统不允许再开线程。"));
    }
    std::unique_lock lock(engine->mutex);
    if (engine->wake.wait_for(lock, kStartWait, [&] { return engine->initDone; }) &&
        !engine->initOk) {
        const QString error = engine->initError;
        lock.unlock();
        engine->thread.join();
        delete relay;
        sdlTaken = false;
        return fail(
            error.isEmpty()
                ? QCoreApplication::translate("Gamepads", "无法启动游戏手柄。")
                : QCoreApplication::translate("Gamepads", "无法启动游戏手柄：%1").arg(error));
    }
    lock.unlock();
    m_engine = std::move(engine);
    m_relay = relay;
    return true;
}

void Gamepads::stop()
{
    if (!m_engine)
        return;
    {
        std::lock_guard lock(m_engine->mutex);
        m_engine->stopping = true;
    }
    m_engine->wake.notify_all();
    m_engine->thread.join();
    m_engine.reset();
    delete m_relay; // drops whatever SDL's thread posted that has not run yet
    m_relay = nullptr;
    sdlTaken = false;
    if (!m_pads.isEmpty()) {
        m_pads.clear();
        emit padsChanged();
    }
}

bool Gamepads::running() const
{
    return m_engine && m_engine->alive;
}

QList<Gamepads::Pad> Gamepads::pads() const
{
    return m_pads;
}

QString Gamepads::buttonName(int button)
{
    // In SDL's order of SDL_GameControllerButton; the paddles as Xbox Elite labels them.
    static const char *const kNames[] = {"A",
                                         "B",
                                         "X",
                                         "Y",
                                         "Back",
                                         "Guide",
                                         "Start",
                                         "LS",
                                         "RS",
                                         "LB",
                                         "RB",
                                         QT_TRANSLATE_NOOP("Gamepads", "十字键上"),
                                         QT_TRANSLATE_NOOP("Gamepads", "十字键下"),
                                         QT_TRANSLATE_NOOP("Gamepads", "十字键左"),
                                         QT_TRANSLATE_NOOP("Gamepads", "十字键右"),
                                         "Misc",
                                         "P1",
                                         "P3",
                                         "P2",
                                         "P4",
                                         QT_TRANSLATE_NOOP("Gamepads", "触摸板")};
    static_assert(std::size(kNames) == SDL_CONTROLLER_BUTTON_MAX);
    if (button >= 0 && button < int(std::size(kNames)))
        return QCoreApplication::translate("Gamepads", kNames[button]);
    if (button == LeftTrigger)
        return QStringLiteral("LT");
    if (button == RightTrigger)
        return QStringLiteral("RT");
    return QCoreApplication::translate("Gamepads", "按钮 %1").arg(button);
}

qint64 Gamepads::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
