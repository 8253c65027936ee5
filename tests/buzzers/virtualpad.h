// A game controller made by SDL's virtual-joystick driver, for tests and benchmarks without
// hardware: all of SDL's buttons and axes, mapped one to one. SDL must be running (a started
// Gamepads); SDL's joystick calls lock SDL's joystick list, so they are made from here while
// Gamepads pumps on its own thread.
#pragma once

#include <SDL.h>

#include <QString>

class VirtualPad
{
public:
    explicit VirtualPad(const char *name = "Quizmara Test Pad", Uint16 product = 0x0001)
        : m_name(name), m_product(product)
    {
    }
    ~VirtualPad()
    {
        if (m_joystick)
            unplug();
    }
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    // Empty on success, else SDL's error.
    QString plug()
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.vendor_id = 0x1209;
        desc.product_id = m_product;
        desc.name = m_name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0)
            return QString::fromUtf8(SDL_GetError());
        m_joystick = SDL_JoystickOpen(index);
        if (!m_joystick)
            return QString::fromUtf8(SDL_GetError());
        m_instance = SDL_JoystickInstanceID(m_joystick);
        return {};
    }
    void unplug()
    {
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == m_instance)
                SDL_JoystickDetachVirtual(i);
    }
    // SDL was shut down underneath (Gamepads stopped): the pad went with it.
    void forget() { m_joystick = nullptr; }

    bool set(int button, bool down)
    {
        return SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0) == 0;
    }
    bool setAxis(int axis, Sint16 value)
    {
        return SDL_JoystickSetVirtualAxis(m_joystick, axis, value) == 0;
    }
    // A trigger's axis value when pulled `fraction` of its travel (the axis runs over the
    // full range, at rest at its minimum).
    static Sint16 travel(double fraction) { return Sint16(-32768 + fraction * 65535); }
    // What SDL has taken in, at its last pump, of a button and of an axis.
    bool seenDown(int button) const { return SDL_JoystickGetButton(m_joystick, button) == 1; }
    Sint16 seenAxis(int axis) const { return SDL_JoystickGetAxis(m_joystick, axis); }

private:
    const char *m_name;
    Uint16 m_product;
    SDL_Joystick *m_joystick = nullptr;
    SDL_JoystickID m_instance = -1;
};
