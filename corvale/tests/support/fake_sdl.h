#pragma once
// A scripted stand-in for the SDL table, for tests of the event side without a
// window: an event queue, a tick count, and up to eight plug-in devices
// (game controllers or plain joysticks) whose handles are counted, so a test
// sees what was opened and not closed. Installing it replaces the process's SDL
// table; the guard puts the old one back.

#include <corvale/core/sdl_loader.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace corvale::testsupport {

class FakeSdl {
public:
    struct Device {
        bool gameController = true;
        bool hasMapping = true;
        SDL_JoystickID instanceId = 0;
        std::string name = "Fake pad";
        Sint16 axes[6] = {};
        // Handles: the device itself stands for its controller, joystick and haptic.
        int openControllers = 0;
        int openJoysticks = 0;
        int openHaptics = 0;
    };

    FakeSdl() : saved_(sdl) {
        current() = this;
        sdl = SdlFunctions{};
        sdl.SDL_PollEvent = &pollEvent;
        sdl.SDL_GetTicks64 = [] { return current()->ticks; };
        sdl.SDL_free = [](void* p) { std::free(p); };
        sdl.SDL_NumJoysticks = [] { return static_cast<int>(current()->connected.size()); };
        sdl.SDL_IsGameController = [](int index) {
            Device* d = current()->at(index);
            return d != nullptr && d->gameController ? SDL_TRUE : SDL_FALSE;
        };
        sdl.SDL_JoystickGetDeviceInstanceID = [](int index) {
            Device* d = current()->at(index);
            return d != nullptr ? d->instanceId : -1;
        };
        sdl.SDL_GameControllerOpen = [](int index) {
            Device* d = current()->at(index);
            if (d == nullptr) return static_cast<SDL_GameController*>(nullptr);
            ++d->openControllers;
            return reinterpret_cast<SDL_GameController*>(d);
        };
        sdl.SDL_GameControllerClose = [](SDL_GameController* c) {
            --reinterpret_cast<Device*>(c)->openControllers;
        };
        sdl.SDL_GameControllerName = [](SDL_GameController* c) {
            return reinterpret_cast<Device*>(c)->name.c_str();
        };
        sdl.SDL_GameControllerMapping = [](SDL_GameController* c) {
            return reinterpret_cast<Device*>(c)->hasMapping ? strdup("mapping") : static_cast<char*>(nullptr);
        };
        sdl.SDL_GameControllerGetJoystick = [](SDL_GameController* c) {
            return reinterpret_cast<SDL_Joystick*>(c);
        };
        sdl.SDL_GameControllerGetAxis = [](SDL_GameController* c, SDL_GameControllerAxis axis) {
            return reinterpret_cast<Device*>(c)->axes[axis];
        };
        sdl.SDL_JoystickOpen = [](int index) {
            Device* d = current()->at(index);
            if (d == nullptr) return static_cast<SDL_Joystick*>(nullptr);
            ++d->openJoysticks;
            return reinterpret_cast<SDL_Joystick*>(d);
        };
        sdl.SDL_JoystickClose = [](SDL_Joystick* j) { --reinterpret_cast<Device*>(j)->openJoysticks; };
        sdl.SDL_JoystickName = [](SDL_Joystick* j) { return reinterpret_cast<Device*>(j)->name.c_str(); };
        sdl.SDL_JoystickInstanceID = [](SDL_Joystick* j) { return reinterpret_cast<Device*>(j)->instanceId; };
        sdl.SDL_JoystickGetAxis = [](SDL_Joystick* j, int axis) {
            return reinterpret_cast<Device*>(j)->axes[axis];
        };
        sdl.SDL_HapticOpenFromJoystick = [](SDL_Joystick* j) {
            ++reinterpret_cast<Device*>(j)->openHaptics;
            return reinterpret_cast<SDL_Haptic*>(j);
        };
        sdl.SDL_HapticClose = [](SDL_Haptic* h) { --reinterpret_cast<Device*>(h)->openHaptics; };
    }
    ~FakeSdl() {
        sdl = saved_;
        current() = nullptr;
    }
    FakeSdl(const FakeSdl&) = delete;
    FakeSdl& operator=(const FakeSdl&) = delete;

    void push(const SDL_Event& event) { queue.push_back(event); }
    void pushKey(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = scancode;
        e.key.repeat = repeat ? 1 : 0;
        push(e);
    }
    // Motion to the window position (x, y), by (dx, dy) since the last one.
    void pushMouseMotion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    void pushMouseButton(bool down, Uint8 button, int x = 0, int y = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void pushMouseWheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        push(e);
    }
    void pushWindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        push(e);
    }

    // Plugs a device in at the end of SDL's device list; its device index is its position.
    Device& plug(Device device) {
        devices.push_back(device);
        connected.push_back(devices.size() - 1);
        return devices.back();
    }
    void unplug(SDL_JoystickID instanceId) {
        std::erase_if(connected, [&](std::size_t i) { return devices[i].instanceId == instanceId; });
    }
    int deviceIndexOf(SDL_JoystickID instanceId) const {
        for (std::size_t i = 0; i < connected.size(); ++i)
            if (devices[connected[i]].instanceId == instanceId) return static_cast<int>(i);
        return -1;
    }

    std::deque<SDL_Event> queue;
    Uint64 ticks = 1000;
    std::deque<Device> devices;          // every device ever plugged (stable addresses)
    std::vector<std::size_t> connected;  // device index -> devices entry

private:
    static FakeSdl*& current() {
        static FakeSdl* instance = nullptr;
        return instance;
    }
    Device* at(int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= connected.size()) return nullptr;
        return &devices[connected[index]];
    }
    static int pollEvent(SDL_Event* event) {
        FakeSdl& self = *current();
        if (self.queue.empty()) return 0;
        *event = self.queue.front();
        self.queue.pop_front();
        return 1;
    }

    SdlFunctions saved_;
};

}  // namespace corvale::testsupport
