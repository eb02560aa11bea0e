#pragma once
// The engine's events and the event manager.
//
// Event is a plain value record copied into fixed lists of 50. Its texts are
// views of bytes the event does not own; the event manager copies the texts of
// the events posted to it (and of dropped files) into storage of its own, which
// stays valid until the update after the one that delivers the event, and the
// messaging rings copy the texts of the events they carry (messaging.h).
//
// EventManager turns SDL's queue into the frame's event list once per update,
// keeps the keyboard, mouse, joystick and controller state for polling, and
// holds the deferred list into which events for the next update are posted.
// Everything runs on the main thread except posting into the deferred list
// (postEvent, postLogEvent, postAssetReloadEvent, postUserCommand), which any
// thread may do. SDL is reached only through the run-time table, and every
// function of it is checked before the call, so a table with a few functions
// (a test's) serves as well as the real one.

#include <corvale/core/sdl_loader.h>

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/memory/arena.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string_view>

namespace corvale {

class EventManager;
class InputManager;
class MessageBroker;
class GraphicsTablet;
class Worker;

enum class EventType : std::int32_t {
    None = 0,  // an empty slot (an event taken out of the list); no handler receives it
    KeyDown = 1,
    KeyUp = 2,
    TextInput = 3,
    LocaleChange = 4,
    KeymapChange = 5,
    Reserved6 = 6,  // never dispatched
    MouseButtonDown = 7,
    MouseButtonUp = 8,
    MouseWheel = 9,
    JoystickButtonDown = 10,
    JoystickButtonUp = 11,
    JoystickAxisMotion = 12,
    ControllerButtonDown = 13,
    ControllerButtonUp = 14,
    ControllerAxisMotion = 15,
    ControllerAdded = 16,
    ControllerRemoved = 17,
    TabletInput = 18,
    Resize = 19,
    Type20 = 20,  // x, y, width, height; posted by callers
    FocusLoss = 21,
    FocusGain = 22,
    Quit = 23,
    AssetReload = 24,
    DropFile = 25,
    Log = 26,
    Message = 27,
    Task = 28,
    Timer = 29,
    Type30 = 30,  // device, code, payload; posted by callers
    UserCommand = 31,
};

// The callback of a task: function(context, the worker that runs it or null, payload).
struct TaskDelegate {
    using Function = void (*)(void* context, Worker* worker, void* payload);

    void* context = nullptr;
    Function function = nullptr;

    explicit operator bool() const noexcept { return function != nullptr; }
    void operator()(Worker* worker, void* payload) const {
        if (function != nullptr) function(context, worker, payload);
    }
};

struct Event {
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    EventType type = EventType::None;
    std::int32_t key = 0;  // SDL scancode
    char32_t unicode = 0xFFFF;
    std::int32_t button = 0;  // SDL mouse button
    std::int32_t joystickButton = 0;
    std::int32_t joystickAxis = 0;
    float joystickAxisValue = nan;
    std::int32_t controllerButton = 0;
    std::int32_t controllerAxis = 0;
    float controllerAxisValue = nan;
    std::int32_t deviceIndex = -1;  // controller record 0..3 for joystick and controller events
    std::int32_t controllerKind = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t userCode = 0;
    std::int32_t wheelX = 0;
    std::int32_t wheelY = 0;
    float pressure = nan;
    std::int32_t logLevel = 0;  // 1..5
    std::int32_t domain = 0;
    std::int32_t timerId = 0;
    std::string_view fileName;
    std::string_view message;
    std::string_view sender;
    std::string_view recipient;
    TaskDelegate task;
    void* payload = nullptr;

    // Calls f on each text field, for code that copies the texts into storage of its own.
    template <class F>
    void forEachText(F&& f) {
        for (std::string_view* text : {&fileName, &message, &sender, &recipient}) f(*text);
    }

    // A Message event (the record's initial values elsewhere).
    static Event messageEvent(std::string_view sender, std::string_view recipient, std::string_view message,
                              void* payload, std::int32_t domain);
    // A Task event.
    static Event taskEvent(std::string_view sender, std::string_view recipient, TaskDelegate task,
                           void* payload, std::int32_t domain);
};

// An extra source of input polled once per update (the graphics tablet).
class InputDevice {
public:
    virtual ~InputDevice() = default;
    virtual bool initialize(EventManager& eventManager) = 0;
    // Delivers at most one event; false when there was none.
    virtual bool poll() = 0;
};

// Window metrics the event manager starts from.
struct WindowMetrics {
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    int displayModeWidth = 0;
    int displayModeHeight = 0;
};

// What the event manager reads from the application that creates it and
// writes back to it. Every operation has a default, so a host overrides only
// what it has.
class EventManagerHost {
public:
    virtual ~EventManagerHost() = default;
    virtual WindowMetrics windowMetrics() const { return {}; }
    // The window's new size after a size change.
    virtual void windowSizeChanged(int /*width*/, int /*height*/) {}
    // The drawable's size read again after a size change (not with stereo rendering).
    virtual void drawableSizeChanged(int /*width*/, int /*height*/) {}
    virtual bool stereoRendering() const { return false; }
    // Whether every entry point of the tablet interface was bound at start-up.
    virtual bool tabletInterfaceAvailable() const { return false; }
    // The file system "input.conf" is read from; null reads none.
    virtual ostrel::ReadOnlyFileSystem* fileSystem() { return nullptr; }
};

// One of the four controller slots.
struct ControllerRecord {
    enum Kind : std::int32_t { none = 0, gameController = 1, joystick = 2 };

    Kind kind = none;
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystickHandle = nullptr;  // the controller's own joystick for kind 1
    SDL_Haptic* haptic = nullptr;
    SDL_JoystickID instanceId = -1;  // what SDL's joystick and controller events name it by
    std::string_view name;           // SDL's text, valid while the record is open
    bool hasRumble = false;
};

class EventManager : public ostrel::Owner {
public:
    static constexpr std::uint32_t maxEvents = 50;
    static constexpr std::size_t numKeys = 512;
    static constexpr std::size_t numButtons = 255;
    static constexpr std::size_t numControllers = 4;
    static constexpr std::uint32_t defaultControllerAxisThreshold = 32639;

    // window may be null (no window queries are made then).
    EventManager(EventManagerHost& host, SDL_Window* window, ostrel::Owner* owner);
    ~EventManager() override;

    // Controllers, by record 0..3.
    virtual SDL_GameController* gameController(int index);
    virtual SDL_Joystick* joystick(int index);
    virtual bool controllerHasRumble(int index);
    virtual std::string_view controllerName(int index);
    // Clears the running flag.
    virtual void exit();
    virtual void addInputDevice(InputDevice* device);
    // Copies into the frame list (main thread only).
    virtual void addEvent(const Event& event);
    // The same with a copy of the event's texts, which then stay valid as long
    // as the frame list (main thread only).
    void addEventAndTexts(const Event& event);
    // Copies into the deferred list, from any thread; its texts are copied too.
    virtual void postEvent(const Event& event);
    virtual void postAssetReloadEvent(std::string_view fileName);
    virtual void postUserCommand(std::int32_t code, void* payload);
    virtual void postLogEvent(std::int32_t level, std::string_view text);
    // Opens SDL device `index` into record `index`.
    virtual void openController(int index);
    virtual void closeController(int index);
    virtual bool isControllerConnected();
    virtual bool isJoystickConnected();
    virtual float gameControllerAxis(int index, int axis);
    virtual float joystickAxis(int index, int axis);
    // strength 0..1 for both motors, duration in milliseconds.
    virtual void rumble(int index, float strength, std::uint32_t duration);
    virtual void update();
    virtual void updateTimer();
    virtual void warpMouse(int x, int y);
    virtual void centerMouse();
    virtual void showCursor(bool mode);
    virtual void setRelativeMouseMode(bool mode);
    virtual float aspectRatio();
    virtual void resetInputEdges();

    // The translation of one SDL event into the state and the frame list (step 5
    // of update, one event at a time).
    void processSdlEvent(const SDL_Event& event);

    // The record that holds the joystick of an SDL instance id, -1 when none.
    int recordOfInstance(SDL_JoystickID instanceId) const;
    // An axis value divided by the controller axis threshold, in [-1, 1].
    float normalizedAxis(std::int32_t value) const;

    EventManagerHost& host() { return host_; }
    InputManager& inputManager() { return *inputManager_; }
    MessageBroker& messageBroker() { return *messageBroker_; }
    GraphicsTablet& graphicsTablet() { return *graphicsTablet_; }
    SDL_Window* window() const { return window_; }
    // Number of events waiting for the next update.
    std::uint32_t deferredCount();

    // The frame list: valid until the next update.
    std::array<Event, maxEvents> eventList{};
    std::uint32_t numEvents = 0;

    bool running = true;

    // Input state; the edge arrays are filled only while recordInputEdges is set.
    bool recordInputEdges = false;
    std::array<bool, numKeys> keyPressed{};
    std::array<bool, numKeys> keyDown{};
    std::array<bool, numKeys> keyUp{};
    std::array<bool, numButtons> mouseButtonPressed{};
    std::array<bool, numButtons> mouseButtonDown{};
    std::array<bool, numButtons> mouseButtonUp{};
    std::array<std::array<bool, numButtons>, numControllers> joystickButtonPressed{};
    std::array<std::array<bool, numButtons>, numControllers> joystickButtonDown{};
    std::array<std::array<bool, numButtons>, numControllers> joystickButtonUp{};
    std::array<std::array<bool, numButtons>, numControllers> controllerButtonPressed{};
    std::array<std::array<bool, numButtons>, numControllers> controllerButtonDown{};
    std::array<std::array<bool, numButtons>, numControllers> controllerButtonUp{};

    int mouseX = 0;
    int mouseY = 0;
    int mouseRelX = 0;
    int mouseRelY = 0;

    bool keyRepeat = false;
    // 0 stands for the default.
    std::uint32_t controllerAxisThreshold = defaultControllerAxisThreshold;

    // Frame timing: SDL ticks of the previous pass, and the time since then.
    std::uint64_t previousTicks = 0;
    std::uint64_t deltaTimeMs = 0;
    double deltaTime = 0.0;

    int displayModeWidth = 0;
    int displayModeHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    int windowX = 0;
    int windowY = 0;
    // Only the tablet interface of Windows reads it; there is none elsewhere.
    void* nativeWindowHandle = nullptr;

    int numJoysticks = 0;
    std::array<ControllerRecord, numControllers> controllers{};

private:
    void setEdge(std::span<bool> pressed, std::span<bool> down, std::span<bool> up, bool& dirty, int index,
                 bool isDown);
    void openDeviceInto(int record, int deviceIndex);
    // The record a newly added device goes into: the record of its instance id
    // when one already holds it, else the first free one; -1 when all are taken.
    int recordForNewDevice(int deviceIndex) const;
    void countJoysticks();
    std::string_view copyToFrameStorage(std::string_view text);
    // Copies the event's texts into the deferred storage (the lock held).
    void copyTextsLocked(Event& event);

    EventManagerHost& host_;
    SDL_Window* window_;
    InputManager* inputManager_ = nullptr;
    MessageBroker* messageBroker_ = nullptr;
    GraphicsTablet* graphicsTablet_ = nullptr;
    ostrel::Array<InputDevice*> inputDevices_;

    // Texts of the events in the frame list (frameArena_) and of those waiting in
    // the deferred list (deferredArena_); they trade places at every update.
    ostrel::Arena* frameArena_ = nullptr;
    ostrel::Arena* deferredArena_ = nullptr;

    std::mutex deferredMutex_;
    std::array<Event, maxEvents> deferred_{};
    std::uint32_t numDeferred_ = 0;
    std::array<Event, maxEvents> drained_{};  // the update's copy, handled outside the lock

    bool keyEdgesDirty_ = false;
    bool mouseEdgesDirty_ = false;
    bool joystickEdgesDirty_ = false;
    bool controllerEdgesDirty_ = false;
};

}  // namespace corvale
