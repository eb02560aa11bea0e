/*
 * Turns the frame's events into calls to one virtual handler per event kind, and passes a
 * listener's outgoing messages, tasks, log lines and user commands to the event manager.
 * processEvents walks the manager's eventList up to numEvents and hands each event to
 * processEvent, which switches on its type. Input kinds are gated by the active flag, most other
 * kinds always reach their handler, and Message and Task events must also pass acceptsMessage. The
 * posting methods go to the manager's deferred list, so what they send arrives at the next update,
 * and each does nothing while no manager is bound.
 */
#include <corvale/core/eventlistener.h>

namespace corvale {

bool EventDispatcher::acceptsMessage(const Event& event) const {
    // Opposite signs reject: a dispatcher of domain 1 drops an event of domain -3, and one of
    // domain -1 drops domain 2. A zero on either side is never rejected here.
    if ((domain < 0 && event.domain > 0) || (domain > 0 && event.domain < 0)) return false;
    // An empty recipient reaches every dispatcher that passed the domain test. Otherwise bytes and
    // length must match name, so a dispatcher with an empty name accepts only events with an empty
    // recipient.
    return event.recipient.empty() || event.recipient == std::string_view(name);
}

// For joystick and controller kinds, deviceIndex is the controller record 0..3 that the manager
// assigned, not SDL's device index.
void EventDispatcher::processEvent(const Event& e, bool active) {
    switch (e.type) {
        // Input: only while active.
        case EventType::KeyDown:
            if (active) onKeyDown(e.key);
            break;
        case EventType::KeyUp:
            if (active) onKeyUp(e.key);
            break;
        case EventType::TextInput:
            if (active) onTextInput(e.unicode);
            break;
        case EventType::KeymapChange:
            if (active) onKeymapChange();
            break;
        case EventType::MouseButtonDown:
            if (active) onMouseButtonDown(e.button);
            break;
        case EventType::MouseButtonUp:
            if (active) onMouseButtonUp(e.button);
            break;
        case EventType::MouseWheel:
            if (active) onMouseWheel(e.wheelX, e.wheelY);
            break;
        case EventType::JoystickButtonDown:
            if (active) onJoystickButtonDown(e.deviceIndex, e.joystickButton);
            break;
        case EventType::JoystickButtonUp:
            if (active) onJoystickButtonUp(e.deviceIndex, e.joystickButton);
            break;
        case EventType::JoystickAxisMotion:
            if (active) onJoystickAxisMotion(e.deviceIndex, e.joystickAxis, e.joystickAxisValue);
            break;
        case EventType::ControllerButtonDown:
            if (active) onControllerButtonDown(e.deviceIndex, e.controllerButton);
            break;
        case EventType::ControllerButtonUp:
            if (active) onControllerButtonUp(e.deviceIndex, e.controllerButton);
            break;
        case EventType::ControllerAxisMotion:
            if (active) onControllerAxisMotion(e.deviceIndex, e.controllerAxis, e.controllerAxisValue);
            break;
        case EventType::TabletInput:
            if (active) onTabletInput(e.x, e.y, e.pressure);
            break;
        case EventType::DropFile:
            if (active) onDropFile(e.fileName);
            break;
        // Everything else, whatever active says.
        case EventType::LocaleChange:
            onLocaleChange();
            break;
        case EventType::ControllerAdded:
            onControllerAdded(e.deviceIndex, e.controllerKind);
            break;
        case EventType::ControllerRemoved:
            onControllerRemoved(e.deviceIndex);
            break;
        case EventType::Resize:
            onResize(e.width, e.height);
            break;
        case EventType::Type20:
            onEventType20(e.x, e.y, e.width, e.height);
            break;
        case EventType::FocusLoss:
            onFocusLoss();
            break;
        case EventType::FocusGain:
            onFocusGain();
            break;
        case EventType::Quit:
            onQuit();
            break;
        case EventType::AssetReload:
            onAssetReload(e.fileName);
            break;
        case EventType::Timer:
            onTimer(e.timerId, e.userCode);
            break;
        case EventType::Type30:
            onEventType30(e.deviceIndex, e.userCode, e.payload);
            break;
        case EventType::UserCommand:
            onUserCommand(e.userCode, e.payload);
            break;
        case EventType::Message:
            // Messages and tasks ignore active, so an inactive listener still receives those
            // addressed to it.
            if (acceptsMessage(e)) onMessage(e.domain, e.sender, e.message, e.payload);
            break;
        case EventType::Task:
            if (acceptsMessage(e)) onTask(e.domain, e.sender, e.task, e.payload);
            break;
        // The empty kind, the reserved kind 6, Log (the manager writes it) and
        // anything outside the list reach nothing.
        default:
            break;
    }
}

EventListener::EventListener(EventManager* eventManager, ostrel::Owner* owner) : EventDispatcher(owner) {
    // Binding goes through setEventManager so that inputManager_ is filled in the same step; a
    // null manager leaves both pointers null.
    setEventManager(eventManager);
}

void EventListener::setEventManager(EventManager* eventManager) {
    eventManager_ = eventManager;
    // The input manager pointer is cached here, so it stays the old one until setEventManager is
    // called again.
    inputManager_ = eventManager != nullptr ? &eventManager->inputManager() : nullptr;
}

void EventListener::postUserCommand(std::int32_t code, void* payload) {
    if (eventManager_ != nullptr) eventManager_->postUserCommand(code, payload);
}

void EventListener::sendMessage(std::string_view recipient, std::string_view message, void* payload,
                                std::int32_t messageDomain) {
    // The sender is the current name; the manager copies the texts, so renaming the listener
    // afterwards does not change an event already posted.
    if (eventManager_ != nullptr)
        eventManager_->postEvent(Event::messageEvent(name, recipient, message, payload, messageDomain));
}

void EventListener::queueTask(TaskDelegate task, void* payload, std::int32_t taskDomain) {
    // The recipient is left empty, so every dispatcher whose domain passes the sign test receives
    // the task.
    if (eventManager_ != nullptr)
        eventManager_->postEvent(Event::taskEvent(name, {}, task, payload, taskDomain));
}

void EventListener::log(std::int32_t level, std::string_view text) {
    // This becomes a Log event, which processEvent never dispatches, so no listener's handler sees
    // it.
    if (eventManager_ != nullptr) eventManager_->postLogEvent(level, text);
}

void EventListener::processEvents(bool active) {
    // With processEventsEnabled cleared the frame is skipped entirely; nothing is queued to catch
    // up later.
    if (!processEventsEnabled || eventManager_ == nullptr) return;
    // The count is read again after every event: a handler may add events.
    for (std::uint32_t i = 0; i < eventManager_->numEvents; ++i)
        processEvent(eventManager_->eventList[i], active);
}

}  // namespace corvale
