/*
 * Keeps the grid of chunk pointers, the observer reference and the activation bookkeeping in step.
 * update is the driver: it refreshes the observer reference, takes at most one cell step per axis,
 * hands the offset to the callback and then to each chunk, and calls updateActiveChunks when the
 * activation condition holds. Deleted chunks and a deleted observer drop out through forgetListed.
 * Each point where a chunk or the callback has run is followed by a HolderWatch check before the
 * manager is read again.
 */
#include <corvale/openworld/openworld.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/entity.h>

#include <algorithm>

namespace corvale {

using ostrel::Vector3f;

void WorldChunk::shift(const Vector3f&) {}

void WorldChunk::load() {}

void WorldChunk::unload() {}

// The flag is set before load runs, so a load that reads active already sees it true.
void WorldChunk::activate() {
    active = true;
    load();
}

void WorldChunk::deactivate() {
    active = false;
    unload();
}

namespace {

// Called from the initializer list, so the grid is never sized zero or negative; for example,
// width 0 is logged and becomes 1.
std::int32_t atLeastOne(std::int32_t size, const char* what) {
    if (size >= 1) return size;
    logger::logError("OpenWorldManager: grid ", what, " ", size, " refused, using 1");
    return 1;
}

}  // namespace

OpenWorldManager::OpenWorldManager(std::int32_t width, std::int32_t height, Entity* observer,
                                   ostrel::Owner* owner, OriginShift originShift)
    : ostrel::Owner(owner),
      width(atLeastOne(width, "width")),
      height(atLeastOne(height, "height")),
      observer(observer),
      originShift(std::move(originShift)) {
    chunks.assign(static_cast<std::size_t>(this->width) * static_cast<std::size_t>(this->height), nullptr);
    follow(followedObserver_, observer);
}

void OpenWorldManager::setObserver(Entity* newObserver) {
    observer = newObserver;
    follow(followedObserver_, observer);
}

// Example: width 4 and height 3 with (5, −2) clamp to (3, 0), giving index 3; (1, 2) gives 1 + 2 ×
// 4 = 9.
std::size_t OpenWorldManager::cellIndex(std::int32_t x, std::int32_t y) const {
    const std::int32_t cx = std::clamp(x, 0, width - 1);
    const std::int32_t cy = std::clamp(y, 0, height - 1);
    return static_cast<std::size_t>(cx) + static_cast<std::size_t>(cy) * static_cast<std::size_t>(width);
}

void OpenWorldManager::addChunk(WorldChunk* chunk) {
    if (chunk == nullptr) return;
    WorldChunk*& cell = chunks[cellIndex(chunk->x, chunk->y)];
    // The newcomer is listed before the previous occupant is unlisted; the previous chunk only
    // leaves the grid and is not deleted.
    list(chunk);
    unlist(cell);
    cell = chunk;
}

void OpenWorldManager::forgetListed(ostrel::Listed& object) {
    for (WorldChunk*& cell : chunks)
        if (isListed(cell, object)) cell = nullptr;
    forgetFollowed(observer, followedObserver_, object);
}

void OpenWorldManager::updateActiveChunks() {
    // In 64 bits, so that a cell at the integer limits cannot wrap.
    const std::int64_t x0 = std::max<std::int64_t>(0, std::int64_t{currentX} - 1);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{currentX} + 1, width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(0, std::int64_t{currentY} - 1);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{currentY} + 1, height - 1);
    // A chunk's load or unload may delete this manager, grid and all.
    const ostrel::HolderWatch watch(*this);
    for (WorldChunk* chunk : chunks) {
        if (chunk == nullptr) continue;
        const bool inside = chunk->x >= x0 && chunk->x <= x1 && chunk->y >= y0 && chunk->y <= y1;
        if (inside) {
            if (!chunk->active) chunk->activate();
        } else if (chunk->active) {
            chunk->deactivate();
        }
        if (watch.holderGone()) return;
    }
    activatedOnce_ = true;
}

void OpenWorldManager::update(Time t) {
    // Refreshed before the null test, so an observer written straight into the field is followed
    // from here on.
    follow(followedObserver_, observer);
    if (observer == nullptr) return;
    // The callback and the chunks' calls may delete this manager: nothing of it
    // is read afterwards.
    const ostrel::HolderWatch watch(*this);
    const float h = chunkSize / 2.0f;
    const Vector3f p = observer->position;
    // At most one step per axis per update: with chunkSize 10, x = 27 gives dx = 1 and an offset
    // of −10; later updates keep stepping while the observer stays outside ±5.
    const std::int32_t dx = p.x > h ? 1 : (p.x < -h ? -1 : 0);
    const std::int32_t dz = p.z > h ? 1 : (p.z < -h ? -1 : 0);
    if (dx != 0 || dz != 0) {
        currentX += dx;
        currentY += dz;
        const Vector3f offset(static_cast<float>(-dx) * chunkSize, 0.0f, static_cast<float>(-dz) * chunkSize);
        if (originShift) {
            // A copy: the callback may delete this manager, and the callback
            // held here with it.
            const OriginShift shift = originShift;
            shift(*observer, offset);
            if (watch.holderGone()) return;
        } else if (!warnedNoCallback_) {
            warnedNoCallback_ = true;
            logger::logWarning("OpenWorldManager: no origin-shift callback, the observer is not moved back");
        }
        for (WorldChunk* chunk : chunks) {
            if (chunk == nullptr) continue;
            chunk->shift(offset);
            if (watch.holderGone()) return;
        }
        lastShiftTime = t.elapsed;
    }
    // Example: activationDelay 1 and a shift into a new cell at elapsed 5.0: updates before 6.0
    // skip, and the first one at 6.0 or later activates, unless another shift restarts the wait.
    if (!activatedOnce_ ||
        ((currentX != activeX || currentY != activeY) && t.elapsed - lastShiftTime >= activationDelay)) {
        updateActiveChunks();
        if (watch.holderGone()) return;
        activeX = currentX;
        activeY = currentY;
    }
}

}  // namespace corvale
