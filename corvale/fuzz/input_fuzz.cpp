// input.conf on arbitrary text, read by the input manager as the event manager
// makes it. Key and controller names are looked up by the real SDL when it can
// be opened (its name tables need no initialisation). Whatever the text:
// - every binding kept is of a known kind, a virtual axis made of two
//   button-like controls;
// - an action of the file that keeps no binding had its list logged as wrong;
// - each binding kept, written back in the grammar with its numbers, reads back
//   as exactly itself;
// - the queries over a fixed device state agree with the bindings, and an axis
//   gives -1, 0 or 1 while no mouse moves and no controller is connected.
// What is kept after a malformed binding is left open here.
#include <corvale/core/config.h>
#include <corvale/core/event.h>
#include <corvale/core/input.h>
#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>

#include <ostrel/memory/memory.h>
#include <ostrel/platform/dynlib.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"
#include "memory_files.h"

#include <string>
#include <vector>

namespace {

using corvale::Binding;
using corvale::BindingControl;
using corvale::BindingType;

struct Host : corvale::EventManagerHost {
    ostrel::ReadOnlyFileSystem* fileSystem() override { return &files; }
    fuzzref::MemoryFiles files;
};

Host* host = nullptr;
corvale::EventManager* events = nullptr;

template <class F>
void bindName(ostrel::platform::DynamicLibrary& library, const char* name, F& slot) {
    slot = reinterpret_cast<F>(library.symbol(name));
}

bool isButtonLike(BindingType type) {
    return type == BindingType::Keyboard || type == BindingType::MouseButton ||
           type == BindingType::ControllerButton;
}

std::string controlText(const BindingControl& c) {
    static constexpr const char* prefixes[] = {"", "kb", "mb", "ma", "gb", "ga"};
    std::string text = prefixes[static_cast<int>(c.type)];
    if (c.type == BindingType::ControllerButton || c.type == BindingType::ControllerAxis)
        text += "[" + std::to_string(c.controller) + "]";
    return text + "_" + std::to_string(c.code);
}

std::string bindingText(const Binding& b) {
    if (b.type == BindingType::VirtualAxis)
        return "va(" + controlText(b.positive) + ", " + controlText(b.negative) + ")";
    return controlText(b.control());
}

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(true);
    static ostrel::platform::DynamicLibrary sdlLibrary;
    if (sdlLibrary.open(corvale::sdlDefaultLibrary)) {
        bindName(sdlLibrary, "SDL_GetScancodeFromName", corvale::sdl.SDL_GetScancodeFromName);
        bindName(sdlLibrary, "SDL_GameControllerGetButtonFromString",
                 corvale::sdl.SDL_GameControllerGetButtonFromString);
        bindName(sdlLibrary, "SDL_GameControllerGetAxisFromString",
                 corvale::sdl.SDL_GameControllerGetAxisFromString);
    }
    host = new Host;
    events = new corvale::EventManager(*host, nullptr, nullptr);
    // A fixed device state: every other key, every third mouse button, and
    // alternate buttons of each controller held; no motion, no window size.
    for (std::size_t i = 0; i < events->keyPressed.size(); ++i) events->keyPressed[i] = i % 2 == 1;
    for (std::size_t i = 0; i < events->mouseButtonPressed.size(); ++i)
        events->mouseButtonPressed[i] = i % 3 == 0;
    for (std::size_t c = 0; c < corvale::EventManager::numControllers; ++c)
        for (std::size_t i = 0; i < corvale::EventManager::numButtons; ++i)
            events->controllerButtonPressed[c][i] = (i + c) % 2 == 0;
    events->windowWidth = events->windowHeight = 0;
    corvale::logger::freeLogBuffer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host->files.set("input.conf", std::span(data, size));
    auto* input = ostrel::memory::New<corvale::InputManager>(*events);
    const std::string log = corvale::logger::buffer();

    // The actions as the file gives them, read the same way.
    corvale::Configuration file(nullptr);
    file.fromFile(host->files, "input.conf");
    std::size_t unbound = 0;
    file.props->forEach([&](std::string_view action, const corvale::DProperty&) {
        const std::span<const Binding> bindings = input->bindingsOf(action);
        if (bindings.empty()) ++unbound;
        bool pressed = false;
        for (const Binding& b : bindings) {
            FUZZ_CHECK(b.type >= BindingType::Keyboard && b.type <= BindingType::VirtualAxis);
            if (b.type == BindingType::VirtualAxis)
                FUZZ_CHECK(isButtonLike(b.positive.type) && isButtonLike(b.negative.type));
            pressed = pressed || input->isBindingPressed(b);
        }
        FUZZ_CHECK(input->getButton(action) == pressed);
        const float axis = input->getAxis(action);
        FUZZ_CHECK(axis == -1.0f || axis == 0.0f || axis == 1.0f);
        FUZZ_CHECK(!input->getButtonUp(action) && !input->getButtonDown(action));
    });
    FUZZ_CHECK(count(log, "Error: wrong binding format \"") >= unbound);

    // Each binding written back reads back as itself, under a name no file can
    // give (names hold no space).
    static constexpr std::string_view again = "written back";
    file.props->forEach([&](std::string_view action, const corvale::DProperty&) {
        for (const Binding& b : input->bindingsOf(action)) {
            const std::string text = bindingText(b);
            input->addBindings(again, text);
            const std::span<const Binding> read = input->bindingsOf(again);
            FUZZ_CHECK(!read.empty() && read.back() == b);
        }
    });
    ostrel::memory::Delete(input);
    corvale::logger::freeLogBuffer();
    return 0;
}
