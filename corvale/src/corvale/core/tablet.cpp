/*
 * Connects a Wintab pen to the event manager. initialize checks that the host offers the interface
 * and that the needed functions are bound, then opens a context on the window that sends messages
 * and reports every packet field, starting from the system default context, and records the
 * pressure range. poll turns one queued packet into a TabletInput event in window pixels.
 */
#include <corvale/core/tablet.h>

namespace corvale {

GraphicsTablet::GraphicsTablet(ostrel::Owner* owner) : Owner(owner) {}

bool GraphicsTablet::initialize(EventManager& eventManager) {
    const wintab::WintabFunctions& wt = wintab::functions;
    if (!eventManager.host().tabletInterfaceAvailable()) return false;
    if (wt.WTInfoW == nullptr || wt.WTOpenW == nullptr || wt.WTEnable == nullptr ||
        wt.WTPacketsGet == nullptr)
        return false;
    eventManager_ = &eventManager;

    wintab::LOGCONTEXTW context{};
    if (wt.WTInfoW(wintab::WTI_DEFSYSCTX, 0, &context) == 0) return false;
    context.lcOptions |= wintab::CXO_MESSAGES;
    context.lcPktData = wintab::allPacketFields;
    context.lcPktMode = 0;
    context.lcMoveMask = wintab::allPacketFields;

    wintab::AXIS pressure{};
    // Without a pressure axis maxPressure_ stays 0, and poll then reports pressure 0 instead of
    // dividing by it.
    maxPressure_ =
        wt.WTInfoW(wintab::WTI_DEVICES, wintab::DVC_NPRESSURE, &pressure) != 0 ? pressure.axMax : 0;

    context_ = wt.WTOpenW(eventManager.nativeWindowHandle, &context, 1);
    if (context_ == nullptr) return false;
    wt.WTEnable(context_, 1);
    initialized_ = true;
    return true;
}

bool GraphicsTablet::poll() {
    if (!initialized_ || !enabled) return false;
    wintab::PACKET packet{};
    if (wintab::functions.WTPacketsGet(context_, 1, &packet) == 0) return false;

    const EventManager& em = *eventManager_;
    // The tablet's y axis grows upwards, the window's downwards.
    const std::int64_t x = std::int64_t{packet.pkX} - em.windowX;
    // Example: display height 1080, window at y 100, pen y 700: y = 1080 - (700 + 100) = 280. The
    // 64-bit arithmetic keeps the sums from overflowing.
    const std::int64_t y = std::int64_t{em.displayModeHeight} - (std::int64_t{packet.pkY} + em.windowY);
    // A packet outside the window is consumed but gives no event, and poll returns false.
    if (x < 0 || y < 0 || x >= em.windowWidth || y >= em.windowHeight) return false;

    Event event;
    event.type = EventType::TabletInput;
    event.x = static_cast<std::int32_t>(x);
    event.y = static_cast<std::int32_t>(y);
    event.pressure = maxPressure_ > 0
                         ? static_cast<float>(packet.pkNormalPressure) / static_cast<float>(maxPressure_)
                         : 0.0f;
    eventManager_->addEvent(event);
    return true;
}

}  // namespace corvale
