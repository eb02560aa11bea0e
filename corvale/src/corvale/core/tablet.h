#pragma once
// The graphics tablet: an input device of the event manager that reads pen
// packets through Wintab and adds one TabletInput event per packet, with the
// pen position in window pixels (origin top left) and the pressure in [0, 1].
//
// It needs the whole Wintab interface (the host says whether start-up bound it)
// and its `enabled` switch. Packets are read until the queue is empty or one
// falls outside the window; the packets after that one wait for the next update.

#include <corvale/core/event.h>
#include <corvale/core/wintab.h>

#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

class GraphicsTablet : public ostrel::Owner, public InputDevice {
public:
    explicit GraphicsTablet(ostrel::Owner* owner);

    // Opens and enables a Wintab context on the event manager's window.
    bool initialize(EventManager& eventManager) override;
    // Reads one packet and adds its event.
    bool poll() override;

    bool initialized() const { return initialized_; }
    std::int32_t maxPressure() const { return maxPressure_; }

    bool enabled = false;

private:
    EventManager* eventManager_ = nullptr;
    wintab::HCTX context_ = nullptr;
    std::int32_t maxPressure_ = 0;
    bool initialized_ = false;
};

}  // namespace corvale
