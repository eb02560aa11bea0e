#pragma once
// Listed and ListHolder: lists of objects that belong to someone else.
//
// A holder that lists objects it does not own (a world's entities, a collision
// world's colliders, a particle system's emitters) cannot see them deleted by
// their owners. So each such object derives from Listed, each holder from
// ListHolder, and a link joins the two while the holder lists the object:
// - the holder calls list() for every entry it adds and unlist() for every
//   entry it drops by itself (null is ignored by both);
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
// - A copy of a listed object is listed nowhere; holders are not copied.
// - No locks: like the ownership tree, links are made and cut on one thread.
// - Linking allocates one small record per holder and object; an object's
//   links are searched one by one (objects are listed by a few holders).

#include <cstddef>
#include <cstdint>

#include <ostrel/container/array.h>

namespace ostrel {

class Listed;
class ListHolder;

namespace detail {

struct ListLink;
// Takes the link out of both chains and frees it.
void cutLink(ListLink* link) noexcept;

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

    // Whether the entry is the object (an address test that reads nothing).
    template <class T>
    static bool isListed(const T* entry, const Listed& object) noexcept {
        return entry != nullptr && static_cast<const Listed*>(entry) == &object;
    }
    // Removes every entry that is the object; how many there were.
    template <class T, std::size_t C>
    static std::size_t dropListed(Array<T*, C>& entries, const Listed& object) noexcept {
        std::size_t dropped = 0;
        for (std::size_t i = entries.length(); i-- > 0;) {
            if (isListed(entries[i], object)) {
                entries.removeAt(i);
                ++dropped;
            }
        }
        return dropped;
    }

private:
    friend class Listed;
    friend void detail::cutLink(detail::ListLink* link) noexcept;
    detail::ListLink* links_ = nullptr;
};

}  // namespace ostrel
