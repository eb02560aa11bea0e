#pragma once
// Named input actions over the event manager's device state.
//
// Each property of "input.conf" is one action: its name, and a list of bindings
// separated by commas, for example "kb_w, kb_up", "gb[1]_start", "ga_leftx" or
// "va(kb_d, kb_a)". Prefixes: kb keyboard, mb mouse button, ma mouse axis, gb
// controller button, ga controller axis (with an optional [controller index]),
// va a virtual axis from a positive and a negative control (keyboard, mouse
// button or controller button). A control is a name (looked up by SDL for keys
// and controllers; "kb_left_shift" looks up "left shift") or a number.
//
// A binding that cannot be read is logged with its list and ends that list; the
// bindings before it stay bound. Queries on an action without
// bindings give false or 0; a code outside its state array never reports
// pressed. getButtonUp and getButtonDown see only what the event manager
// records while its recordInputEdges switch is on.

#include <ostrel/container/array.h>
#include <ostrel/container/dict.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace corvale {

class EventManager;
class Configuration;

enum class BindingType : std::int32_t {
    None = 0,  // the failure result of the parser
    Keyboard = 1,
    MouseButton = 2,
    MouseAxis = 3,
    ControllerButton = 4,
    ControllerAxis = 5,
    VirtualAxis = 6,
};

// One control: a key, a mouse button or axis, a controller button or axis.
struct BindingControl {
    BindingType type = BindingType::None;
    std::uint32_t controller = 0;
    std::int32_t code = -1;

    bool operator==(const BindingControl&) const = default;
};

struct Binding {
    BindingType type = BindingType::None;
    std::uint32_t controller = 0;
    std::int32_t code = -1;
    BindingControl positive;  // virtual axis: the control that gives +1
    BindingControl negative;  // virtual axis: the control that gives -1

    BindingControl control() const { return {type, controller, code}; }
    bool operator==(const Binding&) const = default;
};

class InputManager {
public:
    // Reads "input.conf" from the event manager's host file system.
    explicit InputManager(EventManager& eventManager);
    virtual ~InputManager();

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // "left" 1, "middle" 2, "right" 3, "x1" 4, "x2" 5; -1 otherwise.
    virtual std::int32_t mouseButtonFromName(std::string_view name);
    // "x" 0, "y" 1; -1 otherwise.
    virtual std::int32_t mouseAxisFromName(std::string_view name);
    // Parses the list and appends its bindings to the action's.
    virtual void addBindings(std::string_view action, std::string_view bindings);
    // Valid until bindings are added to the action again.
    virtual std::span<const Binding> bindingsOf(std::string_view action);
    virtual bool isBindingPressed(const Binding& binding);
    virtual bool getButton(std::string_view action);
    virtual bool getButtonUp(std::string_view action);
    virtual bool getButtonDown(std::string_view action);
    // The value of largest magnitude among the action's bindings; on a tie the earlier.
    virtual float getAxis(std::string_view action);

private:
    enum class State { pressed, wentDown, wentUp };
    bool isControlIn(const BindingControl& control, State state) const;
    bool anyBindingIn(std::string_view action, State state);
    float bindingValue(const Binding& binding);

    // One binding from the lexemes at index (advanced past it); type None on failure.
    Binding parseBinding(std::span<const std::string_view> lexemes, std::size_t& index);
    BindingControl parseControl(std::span<const std::string_view> lexemes, std::size_t& index);
    std::int32_t lookUpName(BindingType type, std::string_view name);

    EventManager& eventManager_;
    ostrel::Dict<ostrel::Array<Binding>> actions_;
    Configuration* configuration_ = nullptr;
};

}  // namespace corvale
