/*
 * Gathers everything that happens in one update into a fixed list of events. update empties the
 * list and drains events that any thread queued with postEvent under deferredMutex_. It then polls
 * SDL through processSdlEvent and every added input device, and finally calls the message broker's
 * dispatch. Texts of posted events are copied into deferredArena_; update swaps it with
 * frameArena_ and resets the other, so those texts stay valid until the following update.
 * Controllers and joysticks occupy a fixed table of records addressed by record index, and SDL
 * instance ids are mapped back to records on each device event. Every SDL function is reached
 * through a pointer in sdl that is checked for null first, so an absent function leaves a default
 * value instead of a call.
 */
#include <corvale/core/event.h>

#include <corvale/core/input.h>
#include <corvale/core/logger.h>
#include <corvale/core/messaging.h>
#include <corvale/core/tablet.h>

#include <ostrel/text/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace corvale {

// The strings are kept as views into the caller's memory. postEvent and addEventAndTexts are the
// paths that copy them into arena storage before the event is queued.
Event Event::messageEvent(std::string_view sender, std::string_view recipient, std::string_view message,
                          void* payload, std::int32_t domain) {
    Event event;
    event.type = EventType::Message;
    event.sender = sender;
    event.recipient = recipient;
    event.message = message;
    event.payload = payload;
    event.domain = domain;
    return event;
}

// When update drains a posted task while the message broker is idle, it calls task with a null
// first argument and this payload instead of queuing it.
Event Event::taskEvent(std::string_view sender, std::string_view recipient, TaskDelegate task, void* payload,
                       std::int32_t domain) {
    Event event;
    event.type = EventType::Task;
    event.sender = sender;
    event.recipient = recipient;
    event.task = task;
    event.payload = payload;
    event.domain = domain;
    return event;
}

namespace {

constexpr std::uint64_t arenaSize = 4096;

// Guards every access to the controller table; the -1 that recordOfInstance returns for an unknown
// device fails here.
bool validRecord(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < EventManager::numControllers;
}

}  // namespace

// The mappings file is loaded before any controller is opened, so its mappings apply to devices
// opened later. previousTicks is seeded here so the first updateTimer measures the time since
// construction.
EventManager::EventManager(EventManagerHost& host, SDL_Window* window, ostrel::Owner* owner)
    : Owner(owner), host_(host), window_(window) {
    const WindowMetrics metrics = host.windowMetrics();
    windowWidth = metrics.windowWidth;
    windowHeight = metrics.windowHeight;
    drawableWidth = metrics.drawableWidth;
    drawableHeight = metrics.drawableHeight;
    displayModeWidth = metrics.displayModeWidth;
    displayModeHeight = metrics.displayModeHeight;
    if (window_ != nullptr && sdl.SDL_GetWindowPosition != nullptr)
        sdl.SDL_GetWindowPosition(window_, &windowX, &windowY);

    // Controller mappings from the current directory, when the file is there.
    if (sdl.SDL_RWFromFile != nullptr && sdl.SDL_GameControllerAddMappingsFromRW != nullptr) {
        // A nonzero second argument lets SDL close the stream itself after reading the mappings.
        if (SDL_RWops* file = sdl.SDL_RWFromFile("gamecontrollerdb.txt", "rb"))
            sdl.SDL_GameControllerAddMappingsFromRW(file, 1);
    }
    countJoysticks();

    inputManager_ = ostrel::memory::New<InputManager>(*this);
    messageBroker_ = new MessageBroker(*this);
    graphicsTablet_ = new GraphicsTablet(this);
    // The tablet joins the polled devices only when its initialization succeeds; otherwise it is
    // only reported in the log.
    if (graphicsTablet_->initialize(*this))
        addInputDevice(graphicsTablet_);
    else
        logger::logWarning("Graphics tablet is not available");

    // Two arenas alternate: one receives the texts of posted events, the other holds the texts of
    // the current frame; update swaps them.
    frameArena_ = new ostrel::Arena(arenaSize, this);
    deferredArena_ = new ostrel::Arena(arenaSize, this);
    previousTicks = sdl.SDL_GetTicks64 != nullptr ? sdl.SDL_GetTicks64() : 0;
}

EventManager::~EventManager() {
    // Each record is closed so that its haptic, controller and joystick handles are given back to
    // SDL before the input manager is deleted.
    for (std::size_t i = 0; i < numControllers; ++i) closeController(static_cast<int>(i));
    ostrel::memory::Delete(inputManager_);
    inputManager_ = nullptr;
    inputDevices_.free();
}

SDL_GameController* EventManager::gameController(int index) {
    return validRecord(index) ? controllers[index].controller : nullptr;
}

SDL_Joystick* EventManager::joystick(int index) {
    return validRecord(index) ? controllers[index].joystickHandle : nullptr;
}

bool EventManager::controllerHasRumble(int index) {
    return validRecord(index) && controllers[index].hasRumble;
}

std::string_view EventManager::controllerName(int index) {
    return validRecord(index) ? controllers[index].name : std::string_view();
}

// Only clears running; nothing here stops the update loop itself.
void EventManager::exit() {
    running = false;
}

void EventManager::addInputDevice(InputDevice* device) {
    if (device != nullptr) inputDevices_.append(device);
}

void EventManager::addEvent(const Event& event) {
    // The list holds at most maxEvents per update; an event beyond that is dropped and never
    // overwrites an earlier one.
    if (numEvents >= maxEvents) {
        logger::logWarning("Event list is full: event of kind ", static_cast<std::int32_t>(event.type),
                           " dropped");
        return;
    }
    eventList[numEvents++] = event;
}

void EventManager::addEventAndTexts(const Event& event) {
    // Copying leaves the caller's views untouched. The copies live in frameArena_ and stay valid
    // until the next update swaps and resets it.
    Event copy = event;
    copy.forEachText([this](std::string_view& text) { text = copyToFrameStorage(text); });
    addEvent(copy);
}

// Must run with deferredMutex_ held, because other threads post into deferredArena_ and update
// swaps it under the same lock. Empty texts take no arena space.
void EventManager::copyTextsLocked(Event& event) {
    event.forEachText([this](std::string_view& text) {
        if (!text.empty()) text = deferredArena_->copyChars(text);
    });
}

// Callable from any thread. The warning is logged after the lock is released, so logging never
// runs while deferredMutex_ is held. A full deferred list drops the event.
void EventManager::postEvent(const Event& event) {
    bool dropped = false;
    {
        std::lock_guard lock(deferredMutex_);
        if (numDeferred_ >= maxEvents) {
            dropped = true;
        } else {
            Event& slot = deferred_[numDeferred_];
            slot = event;
            copyTextsLocked(slot);
            ++numDeferred_;
        }
    }
    if (dropped)
        logger::logWarning("Deferred event list is full: event of kind ",
                           static_cast<std::int32_t>(event.type), " dropped");
}

// A snapshot only: other threads may post, and update may drain, right after it returns.
std::uint32_t EventManager::deferredCount() {
    std::lock_guard lock(deferredMutex_);
    return numDeferred_;
}

void EventManager::postAssetReloadEvent(std::string_view fileName) {
    Event event;
    event.type = EventType::AssetReload;
    event.fileName = fileName;
    postEvent(event);
}

void EventManager::postUserCommand(std::int32_t code, void* payload) {
    Event event;
    event.type = EventType::UserCommand;
    event.userCode = code;
    event.payload = payload;
    postEvent(event);
}

// The level is clamped to 1..5 when update drains the event, so an out-of-range level still
// reaches the log.
void EventManager::postLogEvent(std::int32_t level, std::string_view text) {
    Event event;
    event.type = EventType::Log;
    event.logLevel = level;
    event.message = text;
    postEvent(event);
}

void EventManager::countJoysticks() {
    // A negative count from SDL is treated as no joysticks.
    numJoysticks = sdl.SDL_NumJoysticks != nullptr ? std::max(0, sdl.SDL_NumJoysticks()) : 0;
}

int EventManager::recordOfInstance(SDL_JoystickID instanceId) const {
    // Empty records are skipped whatever their instanceId holds, and a negative id matches
    // nothing.
    if (instanceId < 0) return -1;
    for (std::size_t i = 0; i < numControllers; ++i)
        if (controllers[i].kind != ControllerRecord::none && controllers[i].instanceId == instanceId)
            return static_cast<int>(i);
    return -1;
}

// A device whose instance already has a record gets that record back, so the same device is not
// opened into two records. Otherwise the first empty record is used, and -1 means the table is
// full.
int EventManager::recordForNewDevice(int deviceIndex) const {
    if (sdl.SDL_JoystickGetDeviceInstanceID != nullptr) {
        const int existing = recordOfInstance(sdl.SDL_JoystickGetDeviceInstanceID(deviceIndex));
        if (existing >= 0) return existing;
    }
    for (std::size_t i = 0; i < numControllers; ++i)
        if (controllers[i].kind == ControllerRecord::none) return static_cast<int>(i);
    return -1;
}

void EventManager::openController(int index) {
    // The index serves as both the record and the SDL device index.
    if (validRecord(index)) openDeviceInto(index, index);
}

void EventManager::openDeviceInto(int record, int deviceIndex) {
    // Whatever the record held is closed first; if opening fails below, the record stays empty.
    closeController(record);
    ControllerRecord& r = controllers[record];
    // A device that SDL recognises as a game controller is opened through the controller
    // interface; any other device goes through the plain joystick interface.
    if (sdl.SDL_IsGameController != nullptr && sdl.SDL_IsGameController(deviceIndex)) {
        SDL_GameController* controller =
            sdl.SDL_GameControllerOpen != nullptr ? sdl.SDL_GameControllerOpen(deviceIndex) : nullptr;
        if (controller == nullptr) return;  // left closed
        r.kind = ControllerRecord::gameController;
        r.controller = controller;
        const char* name =
            sdl.SDL_GameControllerName != nullptr ? sdl.SDL_GameControllerName(controller) : nullptr;
        r.name = name != nullptr ? name : "";
        logger::logInfo("Game controller: ", r.name);
        char* mapping =
            sdl.SDL_GameControllerMapping != nullptr ? sdl.SDL_GameControllerMapping(controller) : nullptr;
        // A missing mapping is only a warning; the mapping string SDL returns is released with
        // SDL_free.
        if (mapping == nullptr)
            logger::logWarning("No mapping found for controller!");
        else if (sdl.SDL_free != nullptr)
            sdl.SDL_free(mapping);
        if (sdl.SDL_GameControllerEventState != nullptr) sdl.SDL_GameControllerEventState(SDL_ENABLE);
        r.joystickHandle = sdl.SDL_GameControllerGetJoystick != nullptr
                               ? sdl.SDL_GameControllerGetJoystick(controller)
                               : nullptr;
        r.hasRumble =
            sdl.SDL_GameControllerHasRumble != nullptr && sdl.SDL_GameControllerHasRumble(controller);
        if (r.joystickHandle != nullptr && sdl.SDL_HapticOpenFromJoystick != nullptr)
            r.haptic = sdl.SDL_HapticOpenFromJoystick(r.joystickHandle);
    } else {
        SDL_Joystick* joystick =
            sdl.SDL_JoystickOpen != nullptr ? sdl.SDL_JoystickOpen(deviceIndex) : nullptr;
        if (joystick == nullptr) return;
        r.kind = ControllerRecord::joystick;
        r.joystickHandle = joystick;
        const char* name = sdl.SDL_JoystickName != nullptr ? sdl.SDL_JoystickName(joystick) : nullptr;
        r.name = name != nullptr ? name : "";
        logger::logInfo("Joystick: ", r.name);
        if (sdl.SDL_HapticOpenFromJoystick != nullptr) r.haptic = sdl.SDL_HapticOpenFromJoystick(joystick);
        // A plain joystick counts as rumbling only when a haptic device opened and its rumble
        // effect initialised.
        r.hasRumble = r.haptic != nullptr && sdl.SDL_HapticRumbleInit != nullptr &&
                      sdl.SDL_HapticRumbleInit(r.haptic) == 0;
    }
    // Device events name devices by this id. -1 marks a record whose id could not be read, and
    // recordOfInstance never matches it because it rejects negative ids.
    r.instanceId = r.joystickHandle != nullptr && sdl.SDL_JoystickInstanceID != nullptr
                       ? sdl.SDL_JoystickInstanceID(r.joystickHandle)
                       : -1;
}

void EventManager::closeController(int index) {
    if (!validRecord(index)) return;
    ControllerRecord& r = controllers[index];
    // The haptic is closed before the device it was opened from.
    if (r.haptic != nullptr && sdl.SDL_HapticClose != nullptr) sdl.SDL_HapticClose(r.haptic);
    if (r.kind == ControllerRecord::gameController && sdl.SDL_GameControllerClose != nullptr)
        sdl.SDL_GameControllerClose(r.controller);
    else if (r.kind == ControllerRecord::joystick && sdl.SDL_JoystickClose != nullptr)
        sdl.SDL_JoystickClose(r.joystickHandle);
    r = ControllerRecord{};
    // Clearing the held-button states keeps a button from staying pressed after its device
    // disappears; its down and up edge arrays are left as they are.
    controllerButtonPressed[index].fill(false);
    joystickButtonPressed[index].fill(false);
}

// Counts only records holding a controller pointer, which only the game-controller path sets;
// isJoystickConnected counts only records opened as plain joysticks.
bool EventManager::isControllerConnected() {
    return std::any_of(controllers.begin(), controllers.end(),
                       [](const ControllerRecord& r) { return r.controller != nullptr; });
}

bool EventManager::isJoystickConnected() {
    return std::any_of(controllers.begin(), controllers.end(),
                       [](const ControllerRecord& r) { return r.kind == ControllerRecord::joystick; });
}

// Maps a raw axis value to -1..1 by clamping it to ±threshold and dividing. With a threshold of
// 16000, 8000 gives 0.5 and -32768 gives -1. Capping at INT32_MAX keeps the signed cast from going
// negative.
float EventManager::normalizedAxis(std::int32_t value) const {
    // A threshold of 0 would divide by zero: it stands for the default.
    const std::int32_t threshold = static_cast<std::int32_t>(std::min<std::uint32_t>(
        controllerAxisThreshold == 0 ? defaultControllerAxisThreshold : controllerAxisThreshold, INT32_MAX));
    return static_cast<float>(std::clamp(value, -threshold, threshold)) / static_cast<float>(threshold);
}

float EventManager::gameControllerAxis(int index, int axis) {
    if (!validRecord(index) || controllers[index].controller == nullptr ||
        sdl.SDL_GameControllerGetAxis == nullptr)
        return 0.0f;
    return normalizedAxis(sdl.SDL_GameControllerGetAxis(controllers[index].controller,
                                                        static_cast<SDL_GameControllerAxis>(axis)));
}

float EventManager::joystickAxis(int index, int axis) {
    if (!validRecord(index)) return 0.0f;
    const ControllerRecord& r = controllers[index];
    if (r.kind == ControllerRecord::joystick && sdl.SDL_JoystickGetAxis != nullptr)
        return normalizedAxis(sdl.SDL_JoystickGetAxis(r.joystickHandle, axis));
    // Records opened as game controllers fall back to reading the controller axis.
    return gameControllerAxis(index, axis);
}

void EventManager::rumble(int index, float strength, std::uint32_t duration) {
    if (!controllerHasRumble(index)) return;
    const ControllerRecord& r = controllers[index];
    // NaN becomes 0 and any other value is clamped to 0..1. For a controller, 0.5 drives both
    // motors at 32767 for duration milliseconds.
    const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
    if (r.controller != nullptr && sdl.SDL_GameControllerRumble != nullptr) {
        const auto motor = static_cast<Uint16>(s * 65535.0f);
        sdl.SDL_GameControllerRumble(r.controller, motor, motor, duration);
    } else if (r.haptic != nullptr && sdl.SDL_HapticRumblePlay != nullptr) {
        sdl.SDL_HapticRumblePlay(r.haptic, s, duration);
    }
}

void EventManager::updateTimer() {
    // Without SDL_GetTicks64 the tick count stays put, so the delta is 0. Ticks going from 1000 to
    // 1016 give deltaTimeMs 16 and deltaTime 0.016 seconds.
    const std::uint64_t ticks = sdl.SDL_GetTicks64 != nullptr ? sdl.SDL_GetTicks64() : previousTicks;
    deltaTimeMs = ticks - previousTicks;
    previousTicks = ticks;
    deltaTime = static_cast<double>(deltaTimeMs) * 0.001;
}

void EventManager::warpMouse(int x, int y) {
    // The stored position is updated even when there is no window or warp function.
    if (window_ != nullptr && sdl.SDL_WarpMouseInWindow != nullptr) sdl.SDL_WarpMouseInWindow(window_, x, y);
    mouseX = x;
    mouseY = y;
}

void EventManager::centerMouse() {
    // Truncates toward zero: a 1279×719 window is centred at 639, 359.
    warpMouse(static_cast<int>(windowWidth * 0.5), static_cast<int>(windowHeight * 0.5));
}

void EventManager::showCursor(bool mode) {
    if (sdl.SDL_ShowCursor != nullptr) sdl.SDL_ShowCursor(mode ? SDL_ENABLE : SDL_DISABLE);
}

void EventManager::setRelativeMouseMode(bool mode) {
    if (sdl.SDL_SetRelativeMouseMode != nullptr) sdl.SDL_SetRelativeMouseMode(mode ? SDL_TRUE : SDL_FALSE);
}

float EventManager::aspectRatio() {
    return static_cast<float>(windowWidth) / static_cast<float>(windowHeight);
}

void EventManager::resetInputEdges() {
    // The dirty flags skip refilling arrays that nothing wrote to since the last reset.
    if (keyEdgesDirty_) {
        keyDown.fill(false);
        keyUp.fill(false);
        keyEdgesDirty_ = false;
    }
    if (mouseEdgesDirty_) {
        mouseButtonDown.fill(false);
        mouseButtonUp.fill(false);
        mouseEdgesDirty_ = false;
    }
    if (joystickEdgesDirty_) {
        for (auto& a : joystickButtonDown) a.fill(false);
        for (auto& a : joystickButtonUp) a.fill(false);
        joystickEdgesDirty_ = false;
    }
    if (controllerEdgesDirty_) {
        for (auto& a : controllerButtonDown) a.fill(false);
        for (auto& a : controllerButtonUp) a.fill(false);
        controllerEdgesDirty_ = false;
    }
}

void EventManager::setEdge(std::span<bool> pressed, std::span<bool> down, std::span<bool> up, bool& dirty,
                           int index, bool isDown) {
    // Out-of-range indices, such as scancodes beyond the array, are ignored. pressed always
    // follows the latest state. down and up are marked only while recordInputEdges is set, and a
    // press and a release in one update mark both.
    if (index < 0 || static_cast<std::size_t>(index) >= pressed.size()) return;
    pressed[index] = isDown;
    if (!recordInputEdges) return;
    (isDown ? down : up)[index] = true;
    dirty = true;
}

std::string_view EventManager::copyToFrameStorage(std::string_view text) {
    return text.empty() ? std::string_view() : frameArena_->copyChars(text);
}

void EventManager::update() {
    // The list is rebuilt from empty each update, so events from the previous update are gone.
    numEvents = 0;

    // The texts of the events about to be drained move to the frame's storage;
    // those of the frame before are done with.
    std::uint32_t drained;
    {
        std::lock_guard lock(deferredMutex_);
        std::swap(frameArena_, deferredArena_);
        deferredArena_->reset();
        drained = numDeferred_;
        // The drained events are copied out so that posting threads can fill deferred_ again while
        // the events are handled below.
        std::copy_n(deferred_.begin(), drained, drained_.begin());
        numDeferred_ = 0;
    }

    mouseRelX = 0;
    mouseRelY = 0;
    if (window_ != nullptr && sdl.SDL_GetWindowPosition != nullptr)
        sdl.SDL_GetWindowPosition(window_, &windowX, &windowY);

    // Outside the lock: a task or a log line may post again.
    for (std::uint32_t i = 0; i < drained; ++i) {
        const Event& event = drained_[i];
        // A task that is not run now goes into the event list like any other event.
        if (event.type == EventType::Task) {
            if (messageBroker_->isIdle())
                event.task(nullptr, event.payload);  // no routing: the main thread runs it now
            else
                addEvent(event);
        } else if (event.type == EventType::Log) {
            // Log levels outside 1..5 are clamped: 0 logs at level 1 and 9 at level 5.
            const std::uint32_t level = static_cast<std::uint32_t>(std::clamp(event.logLevel, 1, 5));
            logger::log(static_cast<logger::LogLevel>(level), event.message);
        } else {
            addEvent(event);
        }
    }

    // Edges are cleared before SDL is polled, so down and up describe only this update's input.
    if (recordInputEdges) resetInputEdges();

    if (sdl.SDL_PollEvent != nullptr) {
        SDL_Event event;
        while (sdl.SDL_PollEvent(&event) != 0) processSdlEvent(event);
    }

    // Each device until it has nothing more; what does not fit this update waits for the next.
    for (InputDevice* device : inputDevices_)
        while (numEvents < maxEvents && device->poll()) {
        }

    // Dispatch runs after every source has added its events for this update.
    messageBroker_->dispatch();
}

// One Event is filled per SDL event, and the add lambda stamps its type and appends it. Cases that
// never call add, such as mouse motion, only update state.
void EventManager::processSdlEvent(const SDL_Event& sdlEvent) {
    Event event;
    const auto add = [&](EventType type) {
        event.type = type;
        addEvent(event);
    };
    switch (sdlEvent.type) {
        case SDL_QUIT:
            exit();
            add(EventType::Quit);
            break;
        case SDL_LOCALECHANGED:
            add(EventType::LocaleChange);
            break;
        case SDL_WINDOWEVENT:
            switch (sdlEvent.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The host hears of the new window size first; the drawable size is queried
                    // again only when not rendering in stereo.
                    windowWidth = sdlEvent.window.data1;
                    windowHeight = sdlEvent.window.data2;
                    host_.windowSizeChanged(windowWidth, windowHeight);
                    if (!host_.stereoRendering()) {
                        if (window_ != nullptr && sdl.SDL_GL_GetDrawableSize != nullptr)
                            sdl.SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
                        host_.drawableSizeChanged(drawableWidth, drawableHeight);
                    }
                    event.width = windowWidth;
                    event.height = windowHeight;
                    add(EventType::Resize);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    add(EventType::FocusGain);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    add(EventType::FocusLoss);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    exit();
                    add(EventType::Quit);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            // Auto-repeat presses are ignored entirely unless keyRepeat is set.
            if (sdlEvent.key.repeat != 0 && !keyRepeat) break;
            setEdge(keyPressed, keyDown, keyUp, keyEdgesDirty_, sdlEvent.key.keysym.scancode, true);
            event.key = sdlEvent.key.keysym.scancode;
            add(EventType::KeyDown);
            break;
        case SDL_KEYUP:
            setEdge(keyPressed, keyDown, keyUp, keyEdgesDirty_, sdlEvent.key.keysym.scancode, false);
            event.key = sdlEvent.key.keysym.scancode;
            add(EventType::KeyUp);
            break;
        case SDL_TEXTINPUT: {
            const char* text = sdlEvent.text.text;
            // strnlen stops at the end of the buffer even without a terminator; only the first
            // code point of the text becomes an event.
            ostrel::Utf8Decoder decoder(std::string_view(text, strnlen(text, sizeof sdlEvent.text.text)));
            const std::int32_t codePoint = decoder.decodeNext();
            if (codePoint < 0) break;  // empty or malformed text
            event.unicode = static_cast<char32_t>(codePoint);
            add(EventType::TextInput);
            break;
        }
        case SDL_KEYMAPCHANGED:
            add(EventType::KeymapChange);
            break;
        case SDL_MOUSEMOTION:
            mouseX = sdlEvent.motion.x;
            mouseY = sdlEvent.motion.y;
            // The update's motion is the sum of its events: a mouse that reports
            // several moves in one update must not lose all but the last.
            mouseRelX += sdlEvent.motion.xrel;
            mouseRelY += sdlEvent.motion.yrel;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = sdlEvent.type == SDL_MOUSEBUTTONDOWN;
            setEdge(mouseButtonPressed, mouseButtonDown, mouseButtonUp, mouseEdgesDirty_,
                    sdlEvent.button.button, down);
            event.button = sdlEvent.button.button;
            add(down ? EventType::MouseButtonDown : EventType::MouseButtonUp);
            break;
        }
        case SDL_MOUSEWHEEL:
            event.wheelX = sdlEvent.wheel.x;
            event.wheelY = sdlEvent.wheel.y;
            add(EventType::MouseWheel);
            break;
        case SDL_JOYAXISMOTION: {
            // Joystick and controller events name the device by its instance id.
            const int record = recordOfInstance(sdlEvent.jaxis.which);
            std::int32_t value = sdlEvent.jaxis.value;
            // The value is read again from the joystick when its record is known; otherwise the
            // event's own value is used. An unknown device still yields an event with deviceIndex
            // -1.
            if (record >= 0 && controllers[record].joystickHandle != nullptr &&
                sdl.SDL_JoystickGetAxis != nullptr)
                value = sdl.SDL_JoystickGetAxis(controllers[record].joystickHandle, sdlEvent.jaxis.axis);
            event.deviceIndex = record;
            event.joystickAxis = sdlEvent.jaxis.axis;
            event.joystickAxisValue = normalizedAxis(value);
            add(EventType::JoystickAxisMotion);
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const bool down = sdlEvent.type == SDL_JOYBUTTONDOWN;
            const int record = recordOfInstance(sdlEvent.jbutton.which);
            // Only known records get pressed and edge state; the event itself is added either way.
            if (record >= 0)
                setEdge(joystickButtonPressed[record], joystickButtonDown[record], joystickButtonUp[record],
                        joystickEdgesDirty_, sdlEvent.jbutton.button, down);
            event.deviceIndex = record;
            event.joystickButton = sdlEvent.jbutton.button;
            add(down ? EventType::JoystickButtonDown : EventType::JoystickButtonUp);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int record = recordOfInstance(sdlEvent.caxis.which);
            std::int32_t value = sdlEvent.caxis.value;
            // The left stick is read again from the controller: both of its axes at one moment.
            if ((sdlEvent.caxis.axis == 0 || sdlEvent.caxis.axis == 1) && record >= 0 &&
                controllers[record].controller != nullptr && sdl.SDL_GameControllerGetAxis != nullptr)
                value = sdl.SDL_GameControllerGetAxis(
                    controllers[record].controller, static_cast<SDL_GameControllerAxis>(sdlEvent.caxis.axis));
            event.deviceIndex = record;
            event.controllerAxis = sdlEvent.caxis.axis;
            event.controllerAxisValue = normalizedAxis(value);
            add(EventType::ControllerAxisMotion);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = sdlEvent.type == SDL_CONTROLLERBUTTONDOWN;
            const int record = recordOfInstance(sdlEvent.cbutton.which);
            if (record >= 0)
                setEdge(controllerButtonPressed[record], controllerButtonDown[record],
                        controllerButtonUp[record], controllerEdgesDirty_, sdlEvent.cbutton.button, down);
            event.deviceIndex = record;
            event.controllerButton = sdlEvent.cbutton.button;
            add(down ? EventType::ControllerButtonDown : EventType::ControllerButtonUp);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // "which" is a device index here; the record is the first free one.
            const int record = recordForNewDevice(sdlEvent.cdevice.which);
            // A full table yields no event, but the joystick count is refreshed anyway. A device
            // that already holds a record is reopened into that same record.
            if (record >= 0) {
                openDeviceInto(record, sdlEvent.cdevice.which);
                event.deviceIndex = record;
                event.controllerKind = controllers[record].kind;
                add(EventType::ControllerAdded);
            }
            // numJoysticks is recounted on both arrival and removal.
            countJoysticks();
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // ...and an instance id here.
            const int record = recordOfInstance(sdlEvent.cdevice.which);
            if (record >= 0) {
                closeController(record);
                event.deviceIndex = record;
                add(EventType::ControllerRemoved);
            }
            countJoysticks();
            break;
        }
        case SDL_DROPFILE:
            if (sdlEvent.drop.file != nullptr) {
                // The name is copied into frame storage before SDL_free releases SDL's string, so
                // the event keeps a valid text.
                event.fileName = copyToFrameStorage(sdlEvent.drop.file);
                if (sdl.SDL_free != nullptr) sdl.SDL_free(sdlEvent.drop.file);
                add(EventType::DropFile);
            }
            break;
        default:
            break;
    }
}

}  // namespace corvale
