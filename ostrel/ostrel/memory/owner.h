#pragma once
// The ownership tree: every object made with an owner is deleted with it.
//
// An Owner registers with the owner given to its constructor. Deleting an owner
// runs its own destructor code (most derived class first) and then deletes its
// owned objects completely, one after the other in registration order.
// deleteOwnedObject deletes one of them early; clearOwnedObjects deletes all of
// them at once (an owner whose objects reach back into it from their
// destructors calls it first thing in its own destructor, while its members
// are still alive).
//
// Owned objects live in blocks from memory::New. Owned gives every class below
// it class-level operator new and delete over those same blocks, so `new` /
// `delete` and memory::New / memory::Delete may be mixed freely on them.
//
// Clearing stays sound when an object's destructor deletes a sibling through
// the owner, registers a new object with it, or clears it again; and an object
// deleted other than through its owner (or whose constructor throws after it
// registered) takes itself off its owner's list, so nothing is deleted twice.

#include <cstddef>
#include <span>

#include <ostrel/container/array.h>
#include <ostrel/memory/memory.h>

namespace ostrel {

// What an owner can hold.
class Owned {
public:
    virtual ~Owned() = default;

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

protected:
    Owned() = default;
    Owned(const Owned&) = default;
    Owned& operator=(const Owned&) = default;
};

class Owner : public Owned {
public:
    // Registers with `owner` unless it is null.
    explicit Owner(Owner* owner);
    ~Owner() override;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    // Appends the object to this owner's list (no check for an earlier entry).
    virtual void addOwnedObject(Owned* object);
    // Deletes every owned object, in registration order, and empties the list.
    virtual void clearOwnedObjects();
    // Takes the object off the list and deletes it; an object this owner does
    // not hold is left alone.
    virtual void deleteOwnedObject(Owned* object);

    // The owned objects in registration order.
    std::span<Owned* const> ownedObjects() const noexcept { return ownedObjects_.data(); }

private:
    using List = Array<Owned*, 32>;
    // A list being cleared; entries are nulled as they are taken.
    struct Clearing {
        List* batch;
        Clearing* outer;
    };

    // Takes the object out of this owner's hands; false when it holds none such.
    bool detach(Owned* object) noexcept;

    List ownedObjects_;
    Clearing* clearing_ = nullptr;
    Owner* owner_ = nullptr;
};

}  // namespace ostrel
