#pragma once
// Listed and ListHolder: lists of objects that belong to someone else.
//
// A holder that lists objects it does not own (a world's entities, a collision
// world's colliders, a particle system's emitters) cannot see them deleted by
// their owners. So each such object derives from Listed, each holder from
// ListHolder, and a link joins the two while the holder lists the object:
// - the holder calls list() for every entry it adds and unlist() for every
//   entry it drops by itself (null is ignored by both; dropEntry does both
//   parts of a drop);
// - when a listed object is destroyed, every holder still linked to it gets
//   forgetListed() with it and drops all its entries for it, before the
//   object's memory goes;
// - when a holder is destroyed first, its links go with it and its objects
//   never call it.
//
// Rules:
// - Links are counted: an object listed twice by one holder stays linked
//   until it has been unlisted twice (or is destroyed).
// - forgetListed runs while the object is being destroyed, its derived parts
//   already gone: find its entries by address (isListed, dropListed) and read
//   nothing through them. So a holder keeps pointers to the class that names
//   Listed as its base (Entity, not Light): by then the object is no longer of
//   any class below that one. The link is cut before the call, so the holder
//   may unlist the object there (nothing happens) but must not list it again.
// - A holder whose own destructor deletes objects it lists (a world deleting
//   its entities) calls unlistAll() first. A holder that is also an Owner
//   names ListHolder after Owner among its bases, so that its links are cut
//   before Owner's destructor deletes what it owns.
// - Walks: a list of listed objects is walked with a ListWalk (below), never
//   with a plain loop: the calls made for one entry may delete listed objects,
//   take entries out, move them, or delete the holder. Every removal from such
//   a list goes through removeEntryAt, dropEntry or dropListed, and every move
//   to its end through moveEntryToEnd, which keep the walks in progress on
//   track. A walk visits each entry that stays in the list once, in list order
//   (or reversed), never an entry after it has left the list, and none appended
//   after it began; an entry moved to the end that it has not visited yet it
//   visits after all the others (in the order of the moves, in either
//   direction: a reversed walk has already passed the end). It ends when its
//   holder is destroyed. Each visit costs the walk constant time; each removal
//   or move costs it nothing for an entry in front of (or behind) every entry
//   moved during the walk, else a bisection of those and no more rewriting
//   than the list's own shift of the entries behind it does. So N moves cost
//   about the same in a walk as outside one.
// - Other calls into code that may destroy the holder (a fixed grid of
//   entries, the calls made for one entry) are watched with a HolderWatch.
// - A copy of a listed object is listed nowhere; holders are not copied.
// - No locks: like the ownership tree, links are made and cut on one thread.
// - Linking allocates one small record per holder and object; an object's
//   links are searched one by one (objects are listed by a few holders).

#include <cstddef>
#include <cstdint>
#include <span>

#include <ostrel/container/array.h>
#include <ostrel/memory/memory.h>

namespace ostrel {

class Listed;
class ListHolder;

template <class T, std::size_t C>
class ListWalk;

namespace detail {

struct ListLink;
// Takes the link out of both chains and frees it.
void cutLink(ListLink* link) noexcept;

// The entries a walk has still to visit after its range: those moved to the end
// of the list during the walk, by their indices, ascending (the order of the
// moves). Index k is stored[k] - shift, so that a removal in front of all of
// them is one step; stored[first] is the next one, those before it are visited.
struct MovedEntries {
    Array<std::size_t, 8> stored;
    std::size_t first = 0;
    std::size_t shift = 0;
};

// One walk in progress over one list of a holder (or none, for a watch); it
// lives in the ListWalk or HolderWatch.
struct WalkState {
    const void* list = nullptr;
    // The entries not visited yet are [unvisitedFrom, unvisitedTo), then those
    // in movedToEnd (all of them past that range). Moves during a walk are rare:
    // movedToEnd is made at the first one.
    std::size_t unvisitedFrom = 0;
    std::size_t unvisitedTo = 0;
    MovedEntries* movedToEnd = nullptr;
    std::size_t current = 0;
    bool hasCurrent = false;  // the entry last handed out is still in the list
    bool holderGone = false;
    WalkState* outer = nullptr;  // the holder's walk that began before this one
};

// Hands out the next entry moved to the end (as current); false when none is left.
bool takeMoved(WalkState& walk) noexcept;

}  // namespace detail

class Listed {
protected:
    Listed() noexcept = default;
    Listed(const Listed&) noexcept {}
    Listed& operator=(const Listed&) noexcept { return *this; }
    // Tells every holder that still lists this object.
    ~Listed();

private:
    friend class ListHolder;
    friend void detail::cutLink(detail::ListLink* link) noexcept;
    detail::ListLink* links_ = nullptr;
};

class ListHolder {
public:
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;

    // Whether this holder is linked to the object.
    bool lists(const Listed* object) const noexcept;

protected:
    ListHolder() noexcept = default;
    ~ListHolder();

    // One more entry for the object.
    void list(Listed* object);
    // One entry fewer; the last one cuts the link.
    void unlist(Listed* object) noexcept;
    // Cuts every link of this holder.
    void unlistAll() noexcept;
    // The object is being destroyed: drop every entry for it.
    virtual void forgetListed(Listed& object) = 0;

    // A field that names one listed object (a target, an observer) has its
    // link remembered in `linked`: follow links the object the field names now
    // in its place (a field written directly is linked at the next call), and
    // forgetFollowed, from forgetListed, clears both when the object goes. T is
    // the class that names Listed among its bases, as for the lists.
    template <class T>
    void follow(T*& linked, T* field) {
        if (linked == field) return;
        unlist(linked);
        list(field);
        linked = field;
    }
    template <class T>
    static void forgetFollowed(T*& field, T*& linked, const Listed& object) noexcept {
        if (!isListed(linked, object)) return;
        if (field == linked) field = nullptr;
        linked = nullptr;
    }

    // Whether the entry is the object (an address test that reads nothing).
    template <class T>
    static bool isListed(const T* entry, const Listed& object) noexcept {
        return entry != nullptr && static_cast<const Listed*>(entry) == &object;
    }
    // Removes every entry that is the object; how many there were.
    template <class T, std::size_t C>
    std::size_t dropListed(Array<T*, C>& entries, const Listed& object) noexcept {
        std::size_t dropped = 0;
        for (std::size_t i = entries.length(); i-- > 0;) {
            if (isListed(entries[i], object)) {
                removeEntryAt(entries, i);
                ++dropped;
            }
        }
        return dropped;
    }
    // Removes the entry at the index (the object stays linked).
    template <class T, std::size_t C>
    void removeEntryAt(Array<T*, C>& entries, std::size_t index) noexcept {
        if (index >= entries.length()) return;
        entries.removeAt(index);
        entryRemoved(&entries, index);
    }
    // Moves the entry at the index to the end of the list; a walk that has not
    // visited it yet visits it after all the others.
    template <class T, std::size_t C>
    void moveEntryToEnd(Array<T*, C>& entries, std::size_t index) {
        if (index >= entries.length()) return;
        T* entry = entries[index];
        entries.removeAt(index);
        entries.append(entry);  // into the room the removal left
        entryMoved(&entries, index, entries.length() - 1);
    }
    // Removes the first entry that is the object (it stays linked); whether
    // there was one.
    template <class T, std::size_t C>
    bool removeEntry(Array<T*, C>& entries, const T* object) noexcept {
        for (std::size_t i = 0; i < entries.length(); ++i) {
            if (entries[i] == object) {
                removeEntryAt(entries, i);
                return true;
            }
        }
        return false;
    }
    // Removes the first entry that is the object and unlists it once; whether
    // there was one.
    template <class T, std::size_t C>
    bool dropEntry(Array<T*, C>& entries, T* object) noexcept {
        if (!removeEntry(entries, object)) return false;
        unlist(object);
        return true;
    }

    // Removes, in one pass over the list, the first entry of each object that
    // stands in the list in the objects' order, and unlists it once; then each
    // object still listed that the pass did not reach (one that stands out of
    // that order) as dropEntry does. So a run of entries added in one go costs
    // what it holds plus one pass over the pointers, not a search per object.
    // Objects this holder does not list are skipped.
    template <class T, std::size_t C>
    void dropEntries(Array<T*, C>& entries, std::span<T* const> objects) {
        std::size_t next = 0;
        auto skipUnlisted = [&] {
            while (next < objects.size() && !lists(objects[next])) ++next;
        };
        skipUnlisted();
        // Indices of the removed entries, kept only for the walks in progress.
        Array<std::size_t> removed;
        const bool walking = walks_ != nullptr;
        std::size_t kept = 0;
        const std::size_t length = entries.length();
        for (std::size_t i = 0; i < length; ++i) {
            T* entry = entries[i];
            if (next < objects.size() && entry == objects[next]) {
                if (walking) removed.append(i);
                unlist(entry);
                ++next;
                skipUnlisted();
                continue;
            }
            entries[kept++] = entry;
        }
        entries.resize(kept);
        // Told last to first, as removals one at a time from the back would be.
        for (std::size_t k = removed.length(); k-- > 0;) entryRemoved(&entries, removed[k]);
        for (; next < objects.size(); ++next)
            if (lists(objects[next])) dropEntry(entries, objects[next]);
    }

private:
    friend class Listed;
    friend void detail::cutLink(detail::ListLink* link) noexcept;
    friend class HolderWatch;

    void beginWalk(detail::WalkState& walk) noexcept;
    void endWalk(detail::WalkState& walk) noexcept;
    // Moves the walks in progress over the list past a removed entry.
    void entryRemoved(const void* list, std::size_t index) noexcept;
    // The same for an entry moved from one index to the last one, to.
    void entryMoved(const void* list, std::size_t from, std::size_t to);

    detail::ListLink* links_ = nullptr;
    detail::WalkState* walks_ = nullptr;
};

// Tells whether a holder has been destroyed since the watch began, across
// calls that may destroy it:
//     HolderWatch watch(*this);
//     chunk->load();
//     if (watch.holderGone()) return;  // read nothing of the holder now
// A watch lives on the stack, inside the call that made it.
class HolderWatch {
public:
    explicit HolderWatch(ListHolder& holder) noexcept : holder_(holder) { holder.beginWalk(state_); }
    ~HolderWatch() {
        if (!state_.holderGone) holder_.endWalk(state_);
        if (state_.movedToEnd != nullptr) memory::Delete(state_.movedToEnd);
    }
    HolderWatch(const HolderWatch&) = delete;
    HolderWatch& operator=(const HolderWatch&) = delete;

    bool holderGone() const noexcept { return state_.holderGone; }

protected:
    ListHolder& holder_;
    detail::WalkState state_;
};

// A walk over one list of a holder, forward or reversed:
//     ListWalk walk(*this, emitters);
//     while (Emitter* e = walk.next()) { e->emit(...); if (!walk.stays()) ...; }
// next() gives each entry that is in the list when its turn comes, once; it
// gives null at the end and once the holder has been destroyed (read nothing of
// the holder then). A walk lives on the stack, inside the call that made it.
template <class T, std::size_t C>
class ListWalk : private HolderWatch {
public:
    ListWalk(ListHolder& holder, Array<T*, C>& entries, bool reverse = false) noexcept
        : HolderWatch(holder), entries_(entries), reverse_(reverse) {
        state_.list = &entries;
        state_.unvisitedTo = entries.length();
    }

    T* next() noexcept {
        state_.hasCurrent = false;
        if (state_.holderGone) return nullptr;
        if (state_.unvisitedFrom < state_.unvisitedTo) {
            state_.current = reverse_ ? --state_.unvisitedTo : state_.unvisitedFrom++;
        } else if (!detail::takeMoved(state_)) {
            return nullptr;
        }
        state_.hasCurrent = true;
        return entries_[state_.current];
    }
    // Where the entry that next() gave is in the list now.
    std::size_t index() const noexcept { return state_.current; }
    // Whether the entry that next() gave is still in the list (and the holder
    // still stands): false once the calls made for it have deleted or removed it.
    bool stays() const noexcept { return state_.hasCurrent && !state_.holderGone; }
    using HolderWatch::holderGone;

private:
    Array<T*, C>& entries_;
    bool reverse_;
};

template <class T, std::size_t C>
ListWalk(ListHolder&, Array<T*, C>&, bool = false) -> ListWalk<T, C>;

}  // namespace ostrel
