/*
 * Implements the ownership tree. Owned routes class-level new and delete through memory's header
 * blocks, and Owner keeps a list of owned objects that it deletes in clearOwnedObjects or drops
 * one by one in detach. While a clear runs, each batch being cleared is linked through clearing_.
 * detach can therefore still find and null entries already moved out of ownedObjects_.
 */
#include <ostrel/memory/owner.h>

namespace ostrel {

void* Owned::operator new(std::size_t size) {
    return memory::detail::allocateBlock(size, "Owned", std::source_location());
}

void Owned::operator delete(void* p) noexcept {
    if (p != nullptr) memory::detail::releaseBlock(p);
}

Owner::Owner(Owner* owner) : owner_(owner) {
    if (owner != nullptr) owner->addOwnedObject(this);
}

Owner::~Owner() {
    // Children go first, then this owner leaves its own owner's list.
    clearOwnedObjects();
    if (owner_ != nullptr) owner_->detach(this);
}

void Owner::addOwnedObject(Owned* object) {
    ownedObjects_.append(object);
}

void Owner::clearOwnedObjects() {
    // Destructors may change the list while it is being cleared; each round takes
    // the whole list, so later registrations form the next round.
    while (ownedObjects_.length() != 0) {
        // Moving the list out gives registrations made during this round a fresh ownedObjects_,
        // which the next loop pass clears.
        List batch(std::move(ownedObjects_));
        Clearing clearing{&batch, clearing_};
        clearing_ = &clearing;
        for (std::uint32_t i = 0; i < batch.length(); ++i) {
            Owned* object = batch[i];
            if (object == nullptr) continue;
            // Nulling the entry and clearing a child owner's owner_ before Delete stops the
            // child's destructor from detaching itself from this owner again.
            batch[i] = nullptr;
            if (auto* owner = dynamic_cast<Owner*>(object)) owner->owner_ = nullptr;
            memory::Delete(object);
        }
        clearing_ = clearing.outer;
    }
    ownedObjects_.free();
}

void Owner::deleteOwnedObject(Owned* object) {
    if (object != nullptr && detach(object)) memory::Delete(object);
}

bool Owner::detach(Owned* object) noexcept {
    bool found = ownedObjects_.removeFirst(object);
    // Outer batches are searched only when the live list and the inner batches do not hold the
    // object.
    for (Clearing* c = clearing_; !found && c != nullptr; c = c->outer) {
        for (Owned*& entry : *c->batch) {
            if (entry == object) {
                entry = nullptr;
                found = true;
                break;
            }
        }
    }
    if (found) {
        if (auto* owner = dynamic_cast<Owner*>(object)) owner->owner_ = nullptr;
    }
    return found;
}

}  // namespace ostrel
