#pragma once
// Event dispatch: EventDispatcher maps an Event to one virtual handler per kind;
// EventListener is bound to the event manager, runs its handlers for every event
// of the current frame and posts messages, tasks, log lines and user commands
// into the manager's deferred list (from any thread).
//
// Every handler is empty here; subclasses override what they need. Input kinds
// reach the handlers only when processEvent is called with active = true.
// Messages and tasks pass a filter: the dispatcher's domain and the event's
// must not have opposite signs (0 passes either way), and a non-empty recipient
// must equal the dispatcher's name byte for byte.
//
// A handler runs inside processEvents, which goes on with the next event of the
// frame: it must not delete its own listener (nor what owns it), except where
// the class says otherwise (an entity component may delete itself or its
// entity; a service may end itself, see messaging.h). Other objects it may
// delete as their own rules allow. To remove a scene, a widget or a renderer,
// let its owner do it at a safe point (BaseGame's scene switch, the scene's
// onUpdate, a delayed call); to end the program, exit().

#include <corvale/core/event.h>

#include <ostrel/memory/owner.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

class EventDispatcher : public ostrel::Owner {
public:
    explicit EventDispatcher(ostrel::Owner* owner = nullptr) : Owner(owner) {}

    // Calls the handler of the event's kind.
    virtual void processEvent(const Event& event, bool active);

    // Whether a Message or Task event passes this dispatcher's domain and name filter.
    bool acceptsMessage(const Event& event) const;

    virtual void onKeyDown(int /*key*/) {}
    virtual void onKeyUp(int /*key*/) {}
    virtual void onTextInput(char32_t /*codePoint*/) {}
    virtual void onMouseButtonDown(int /*button*/) {}
    virtual void onMouseButtonUp(int /*button*/) {}
    virtual void onMouseWheel(int /*x*/, int /*y*/) {}
    virtual void onJoystickButtonDown(int /*deviceIndex*/, int /*button*/) {}
    virtual void onJoystickButtonUp(int /*deviceIndex*/, int /*button*/) {}
    virtual void onJoystickAxisMotion(int /*deviceIndex*/, int /*axis*/, float /*value*/) {}
    virtual void onControllerButtonDown(int /*deviceIndex*/, int /*button*/) {}
    virtual void onControllerButtonUp(int /*deviceIndex*/, int /*button*/) {}
    virtual void onControllerAxisMotion(int /*deviceIndex*/, int /*axis*/, float /*value*/) {}
    virtual void onControllerAdded(int /*deviceIndex*/, int /*controllerKind*/) {}
    virtual void onControllerRemoved(int /*deviceIndex*/) {}
    virtual void onTabletInput(int /*x*/, int /*y*/, float /*pressure*/) {}
    virtual void onResize(int /*width*/, int /*height*/) {}
    virtual void onEventType20(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    virtual void onFocusLoss() {}
    virtual void onFocusGain() {}
    virtual void onQuit() {}
    virtual void onLocaleChange() {}
    virtual void onAssetReload(std::string_view /*fileName*/) {}
    virtual void onDropFile(std::string_view /*fileName*/) {}
    virtual void onKeymapChange() {}
    virtual void onMessage(std::int32_t /*domain*/, std::string_view /*sender*/, std::string_view /*message*/,
                           void* /*payload*/) {}
    virtual void onTask(std::int32_t /*domain*/, std::string_view /*sender*/, TaskDelegate /*task*/,
                        void* /*payload*/) {}
    virtual void onTimer(std::int32_t /*timerId*/, std::int32_t /*userCode*/) {}
    virtual void onEventType30(int /*deviceIndex*/, std::int32_t /*userCode*/, void* /*payload*/) {}
    virtual void onUserCommand(std::int32_t /*userCode*/, void* /*payload*/) {}

    std::int32_t domain = 1;
    // The sender text of what this dispatcher sends, and the recipient name it answers to.
    std::string name;
};

class EventListener : public EventDispatcher {
public:
    // eventManager may be null for an object whose manager is made later (the
    // application makes its own): setEventManager binds it then.
    EventListener(EventManager* eventManager, ostrel::Owner* owner);

    void setEventManager(EventManager* eventManager);
    EventManager* eventManager() const { return eventManager_; }
    InputManager* inputManager() const { return inputManager_; }

    virtual void postUserCommand(std::int32_t code, void* payload);
    // The texts are copied by the event manager.
    virtual void sendMessage(std::string_view recipient, std::string_view message, void* payload,
                             std::int32_t domain);
    virtual void queueTask(TaskDelegate task, void* payload, std::int32_t domain);
    // Written to the log by the main thread at the next update.
    virtual void log(std::int32_t level, std::string_view text);
    // Runs processEvent for every event of the frame list, in order.
    virtual void processEvents(bool active);

    bool processEventsEnabled = true;

private:
    EventManager* eventManager_ = nullptr;
    InputManager* inputManager_ = nullptr;
};

}  // namespace corvale
