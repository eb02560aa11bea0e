/*
 * Parses bindings from "input.conf" into per-action lists and answers button and axis queries from
 * the event manager's device state. The constructor passes each property to addBindings.
 * addBindings splits the value into lexemes and calls parseBinding repeatedly. parseBinding
 * handles the virtual-axis form and otherwise defers to parseControl, which resolves names through
 * SDL or the mouse tables. Queries fetch the action's list and test each binding against the
 * pressed, went-down or went-up arrays through isControlIn, or against axis values through
 * bindingValue.
 */
#include <corvale/core/input.h>

#include <corvale/core/config.h>
#include <corvale/core/event.h>
#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/convert.h>
#include <ostrel/text/lexer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace corvale {

namespace {

// Each delimiter is a lexeme of its own, so "gb[1]_start" splits into gb, [, 1, ], _ and start.
constexpr std::array<std::string_view, 7> bindingDelimiters = {"_", ",", "+", "(", ")", "[", "]"};

// True when the first character is a digit, or a sign followed by a digit. The rest is not
// examined, so "1.5" counts here and is rejected later by the integer conversion.
bool isNumeric(std::string_view lexeme) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (lexeme.empty()) return false;
    // A lone "-" or "+" falls through to the digit test on the sign itself and is not numeric.
    if ((lexeme[0] == '-' || lexeme[0] == '+') && lexeme.size() > 1) return digit(lexeme[1]);
    return digit(lexeme[0]);
}

BindingType typeOfPrefix(std::string_view prefix) {
    if (prefix == "kb") return BindingType::Keyboard;
    if (prefix == "mb") return BindingType::MouseButton;
    if (prefix == "ma") return BindingType::MouseAxis;
    if (prefix == "gb") return BindingType::ControllerButton;
    if (prefix == "ga") return BindingType::ControllerAxis;
    if (prefix == "va") return BindingType::VirtualAxis;
    return BindingType::None;
}

bool isButtonLike(BindingType type) {
    return type == BindingType::Keyboard || type == BindingType::MouseButton ||
           type == BindingType::ControllerButton;
}

// A negative code, such as -1 from an unknown mouse name, or a code past the array's end reads as
// not in that state.
template <std::size_t N>
bool stateAt(const std::array<bool, N>& states, std::int32_t code) {
    return code >= 0 && static_cast<std::size_t>(code) < N && states[code];
}

}  // namespace

InputManager::InputManager(EventManager& eventManager)
    : eventManager_(eventManager), configuration_(ostrel::memory::New<Configuration>(nullptr)) {
    // A missing file system or file is only logged; the manager then has no bindings.
    ostrel::ReadOnlyFileSystem* fileSystem = eventManager.host().fileSystem();
    if (fileSystem == nullptr || !configuration_->fromFile(*fileSystem, "input.conf"))
        logger::logWarning("No \"input.conf\" found");
    // Each property's value becomes the binding list of the action named by that property.
    configuration_->props->forEach(
        [this](std::string_view name, const DProperty& property) { addBindings(name, property.data); });
}

InputManager::~InputManager() {
    actions_.clear();
    ostrel::memory::Delete(configuration_);
}

std::int32_t InputManager::mouseButtonFromName(std::string_view name) {
    if (name == "left") return 1;
    if (name == "middle") return 2;
    if (name == "right") return 3;
    if (name == "x1") return 4;
    if (name == "x2") return 5;
    return -1;
}

std::int32_t InputManager::mouseAxisFromName(std::string_view name) {
    if (name == "x") return 0;
    if (name == "y") return 1;
    return -1;
}

std::int32_t InputManager::lookUpName(BindingType type, std::string_view name) {
    const std::string text(name);  // SDL wants a terminated text
    switch (type) {
        case BindingType::Keyboard:
            // Each SDL lookup is optional in the table. Without it, the name gets SDL's unknown
            // value for that kind instead of a call through null.
            return sdl.SDL_GetScancodeFromName != nullptr ? sdl.SDL_GetScancodeFromName(text.c_str())
                                                          : SDL_SCANCODE_UNKNOWN;
        case BindingType::MouseButton:
            return mouseButtonFromName(name);
        case BindingType::MouseAxis:
            return mouseAxisFromName(name);
        case BindingType::ControllerButton:
            return sdl.SDL_GameControllerGetButtonFromString != nullptr
                       ? sdl.SDL_GameControllerGetButtonFromString(text.c_str())
                       : SDL_CONTROLLER_BUTTON_INVALID;
        case BindingType::ControllerAxis:
            return sdl.SDL_GameControllerGetAxisFromString != nullptr
                       ? sdl.SDL_GameControllerGetAxisFromString(text.c_str())
                       : SDL_CONTROLLER_AXIS_INVALID;
        default:
            return -1;
    }
}

BindingControl InputManager::parseControl(std::span<const std::string_view> lexemes, std::size_t& index) {
    // Past the end, next and peek return an empty lexeme. A truncated list then fails the
    // comparisons below instead of reading out of range.
    const auto next = [&]() -> std::string_view { return index < lexemes.size() ? lexemes[index++] : ""; };
    const auto peek = [&](std::size_t ahead = 0) -> std::string_view {
        return index + ahead < lexemes.size() ? lexemes[index + ahead] : "";
    };
    const BindingControl failure;

    BindingControl control;
    control.type = typeOfPrefix(next());
    // A virtual axis cannot nest: its two sides must be plain controls.
    if (control.type == BindingType::None || control.type == BindingType::VirtualAxis) return failure;
    // Only controller types take a "[n]" index; "gb[1]_start" sets controller 1 before the "_" is
    // expected.
    if ((control.type == BindingType::ControllerButton || control.type == BindingType::ControllerAxis) &&
        peek() == "[") {
        ++index;
        const std::string_view number = next();
        const auto controller = isNumeric(number) ? ostrel::convert::toUInt32(number) : std::nullopt;
        if (!controller || next() != "]") return failure;
        control.controller = *controller;
    }
    if (next() != "_") return failure;
    std::string_view name = next();
    if (name.empty()) return failure;
    // A numeric name is the raw code: "kb_4" binds code 4 directly, not the key SDL calls "4".
    if (isNumeric(name)) {
        const auto code = ostrel::convert::toInt32(name);
        if (!code) return failure;  // "1.5" and the like
        control.code = *code;
        return control;
    }
    // A keyboard name may span one more "_": "kb_left_shift" joins "left" and "shift" into "left
    // shift" and consumes both lexemes.
    if (control.type == BindingType::Keyboard && peek() == "_" && !peek(1).empty()) {
        const std::string joined = std::string(name) + " " + std::string(peek(1));
        index += 2;
        control.code = lookUpName(control.type, joined);
        return control;
    }
    // An unknown name still yields a control carrying whatever code the lookup gave (-1 for mouse
    // names), so the binding is kept.
    control.code = lookUpName(control.type, name);
    return control;
}

Binding InputManager::parseBinding(std::span<const std::string_view> lexemes, std::size_t& index) {
    const Binding failure;
    // "va(positive, negative)": both sides must be button-like. "va(kb_d, kb_a)" then gives +1
    // while D is held and -1 while A is held.
    if (index < lexemes.size() && typeOfPrefix(lexemes[index]) == BindingType::VirtualAxis) {
        ++index;
        const auto expect = [&](std::string_view lexeme) {
            return index < lexemes.size() && lexemes[index++] == lexeme;
        };
        if (!expect("(")) return failure;
        const BindingControl positive = parseControl(lexemes, index);
        if (!isButtonLike(positive.type) || !expect(",")) return failure;
        const BindingControl negative = parseControl(lexemes, index);
        if (!isButtonLike(negative.type) || !expect(")")) return failure;
        Binding binding;
        binding.type = BindingType::VirtualAxis;
        binding.code = 0;
        binding.positive = positive;
        binding.negative = negative;
        return binding;
    }
    const BindingControl control = parseControl(lexemes, index);
    if (control.type == BindingType::None) return failure;
    Binding binding;
    binding.type = control.type;
    binding.controller = control.controller;
    binding.code = control.code;
    return binding;
}

void InputManager::addBindings(std::string_view action, std::string_view bindings) {
    std::vector<std::string_view> lexemes;
    ostrel::Lexer lexer(bindings, bindingDelimiters);
    lexer.ignoreWhitespaces = true;
    lexer.ignoreNewlines = true;
    for (std::string_view lexeme = lexer.getLexeme(); !lexeme.empty(); lexeme = lexer.getLexeme())
        lexemes.push_back(lexeme);
    const auto reportError = [&] { logger::logError("Error: wrong binding format \"", bindings, "\""); };
    if (lexer.hadError()) {  // malformed UTF-8: nothing of the list is trusted
        reportError();
        return;
    }

    // A malformed binding ends the list; the bindings before it stay.
    std::size_t index = 0;
    // After each binding, index points at the next lexeme. That lexeme is taken as the separator
    // and skipped at the loop's end.
    while (true) {
        const Binding binding = parseBinding(lexemes, index);
        if (binding.type == BindingType::None) {
            reportError();
            return;
        }
        // An action's list is created on its first good binding, so an action whose first binding
        // fails gets no list at all.
        ostrel::Array<Binding>* list = actions_.find(action);
        if (list == nullptr) {
            actions_.set(action, ostrel::Array<Binding>());
            list = actions_.find(action);
        }
        if (list != nullptr) list->append(binding);  // null only for an empty action name
        // A trailing comma, as in "kb_w,", steps index to the end; the next parseBinding then
        // reads an empty prefix, fails and logs.
        if (index >= lexemes.size()) break;
        ++index;  // the separator
    }
}

std::span<const Binding> InputManager::bindingsOf(std::string_view action) {
    const ostrel::Array<Binding>* list = actions_.find(action);
    return list != nullptr ? list->data() : std::span<const Binding>();
}

bool InputManager::isControlIn(const BindingControl& control, State state) const {
    const EventManager& em = eventManager_;
    // pick chooses one of a device's three arrays by the requested state, so a single switch over
    // devices serves all three states.
    const auto pick = [state](const auto& pressed, const auto& down, const auto& up) -> const auto& {
        return state == State::pressed ? pressed : state == State::wentDown ? down : up;
    };
    switch (control.type) {
        case BindingType::Keyboard:
            return stateAt(pick(em.keyPressed, em.keyDown, em.keyUp), control.code);
        case BindingType::MouseButton:
            return stateAt(pick(em.mouseButtonPressed, em.mouseButtonDown, em.mouseButtonUp), control.code);
        case BindingType::ControllerButton:
            // The controller index is bounded before the per-controller arrays are indexed;
            // stateAt then bounds the code.
            if (control.controller >= EventManager::numControllers) return false;
            return stateAt(pick(em.controllerButtonPressed, em.controllerButtonDown,
                                em.controllerButtonUp)[control.controller],
                           control.code);
        default:
            return false;
    }
}

bool InputManager::isBindingPressed(const Binding& binding) {
    return isControlIn(binding.control(), State::pressed);
}

bool InputManager::anyBindingIn(std::string_view action, State state) {
    for (const Binding& binding : bindingsOf(action))
        if (isControlIn(binding.control(), state)) return true;
    return false;
}

bool InputManager::getButton(std::string_view action) {
    return anyBindingIn(action, State::pressed);
}

bool InputManager::getButtonUp(std::string_view action) {
    return anyBindingIn(action, State::wentUp);
}

bool InputManager::getButtonDown(std::string_view action) {
    return anyBindingIn(action, State::wentDown);
}

float InputManager::bindingValue(const Binding& binding) {
    switch (binding.type) {
        case BindingType::VirtualAxis:
            // Both sides held cancel to 0; only the negative side held gives -1.
            return (isControlIn(binding.positive, State::pressed) ? 1.0f : 0.0f) +
                   (isControlIn(binding.negative, State::pressed) ? -1.0f : 0.0f);
        case BindingType::ControllerAxis:
            if (binding.controller < EventManager::numControllers && eventManager_.isControllerConnected())
                return eventManager_.gameControllerAxis(static_cast<int>(binding.controller), binding.code);
            return 0.0f;
        case BindingType::MouseAxis: {
            // Relative motion over half the window; nothing while the window has no size.
            const bool horizontal = binding.code == 0;
            // Any code other than 0 or 1 (an unknown axis name gives -1) yields 0.
            if (binding.code != 0 && binding.code != 1) return 0.0f;
            const float half =
                static_cast<float>(horizontal ? eventManager_.windowWidth : eventManager_.windowHeight) *
                0.5f;
            if (!(half > 0.0f)) return 0.0f;
            // A width of 800 gives half 400, so a relative x motion of 200 yields 0.5. The value
            // is not clamped to [-1, 1].
            return static_cast<float>(horizontal ? eventManager_.mouseRelX : eventManager_.mouseRelY) / half;
        }
        default:
            return 0.0f;
    }
}

float InputManager::getAxis(std::string_view action) {
    float result = 0.0f;
    for (const Binding& binding : bindingsOf(action)) {
        const float value = bindingValue(binding);
        // The comparison is strict, so on equal magnitudes the earlier binding wins: values 0.3,
        // -0.8 and 0.8 give -0.8.
        if (std::fabs(value) > std::fabs(result)) result = value;
    }
    return result;
}

}  // namespace corvale
