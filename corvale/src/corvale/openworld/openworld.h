#pragma once
// Chunked open worlds with a floating origin.
//
// OpenWorldManager cuts the world into a width × height grid of square chunks
// (WorldChunk) of chunkSize and keeps an observer entity (usually the camera)
// near the origin: whenever the observer's local position leaves the square
// of ±chunkSize/2 around the origin along X or Z, the current cell moves by
// one along that axis, the originShift callback moves the world content and
// the observer back by one chunk, and every chunk is told the offset. Once the
// observer has stayed in a new cell for activationDelay seconds without a
// further shift, the chunks of the 3 × 3 neighbourhood of that cell (clipped
// to the grid) are activated and every other chunk is deactivated.
//
// Rules:
// - The manager moves nothing itself: the callback must move the observer
//   (and the content) by the offset, or the observer stays outside and the
//   manager shifts again on every update. Without a callback it warns once.
// - The grid holds references to chunks it does not own; cells may be empty.
//   A chunk added outside the grid lands in the nearest border cell, in place
//   of whatever was there. A deleted chunk empties its cell (chunks are
//   Listed).
// - The first update activates the neighbourhood of the current cell at once
//   (nothing is active before it); later changes wait for activationDelay.
// - X of the grid runs along world X, Y of the grid along world Z.
// - The callback and a chunk's shift, load or unload may delete the manager:
//   the update ends there (the callback runs to its end from a copy, so its
//   captures stay alive while it runs).
// - The manager follows its observer (entities are Listed): an observer
//   deleted, from the callback too, leaves `observer` null, and the updates
//   after do nothing. Set it through setObserver (an entity written into the
//   field directly is followed from the next update on, so it must not be
//   deleted before).
//
// What a chunk loads, unloads and how it moves its content are up to its
// subclass; the base class does nothing in shift, load and unload.

#include <corvale/core/time.h>

#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvale {

class Entity;

class WorldChunk : public ostrel::Owner, public ostrel::Listed {
public:
    WorldChunk(std::int32_t x, std::int32_t y, ostrel::Owner* owner) : ostrel::Owner(owner), x(x), y(y) {}

    bool active = false;
    std::int32_t x;
    std::int32_t y;

    virtual void shift(const ostrel::Vector3f& offset);
    virtual void load();
    virtual void unload();
    // active := true, then load.
    virtual void activate();
    // active := false, then unload.
    virtual void deactivate();
};

class OpenWorldManager : public ostrel::Owner, public ostrel::ListHolder {
public:
    using OriginShift = std::function<void(Entity& observer, const ostrel::Vector3f& offset)>;

    // A grid of width × height empty cells around the observer (which may be
    // null: then update does nothing). A width or height below 1 is logged
    // and taken as 1.
    OpenWorldManager(std::int32_t width, std::int32_t height, Entity* observer, ostrel::Owner* owner,
                     OriginShift originShift = {});

    std::vector<WorldChunk*> chunks;
    std::int32_t width;
    std::int32_t height;
    // Null once the entity is deleted.
    Entity* observer;
    float chunkSize = 10.0f;
    std::int32_t currentX = 0;
    std::int32_t currentY = 0;
    double activationDelay = 1.0;
    OriginShift originShift;
    std::int32_t activeX = 0;
    std::int32_t activeY = 0;
    double lastShiftTime = 0.0;

    // x clamped to 0..width − 1, y to 0..height − 1; x + y × width.
    virtual std::size_t cellIndex(std::int32_t x, std::int32_t y) const;
    // The chunk goes into the cell of its x and y (clamped to the grid).
    virtual void addChunk(WorldChunk* chunk);
    // Activates the inactive chunks of the neighbourhood of the current cell
    // and deactivates the active chunks outside it.
    virtual void updateActiveChunks();
    virtual void update(Time t);
    void setObserver(Entity* newObserver);

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    Entity* followedObserver_ = nullptr;
    bool activatedOnce_ = false;
    bool warnedNoCallback_ = false;
};

}  // namespace corvale
