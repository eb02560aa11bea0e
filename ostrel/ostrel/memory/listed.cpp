#include <ostrel/memory/listed.h>

#include <ostrel/memory/memory.h>

#include <algorithm>

namespace ostrel {

namespace detail {

// A link sits in two chains: its holder's (every object that holder lists)
// and its object's (every holder that lists it).
struct ListLink {
    struct Hook {
        ListLink* previous = nullptr;
        ListLink* next = nullptr;
    };

    ListHolder* holder = nullptr;
    Listed* object = nullptr;
    std::uint32_t count = 0;
    Hook ofHolder;
    Hook ofObject;
};

namespace {

using Hook = ListLink::Hook ListLink::*;

void push(ListLink*& head, ListLink* link, Hook hook) noexcept {
    (link->*hook).next = head;
    if (head != nullptr) (head->*hook).previous = link;
    head = link;
}

void unhook(ListLink*& head, ListLink* link, Hook hook) noexcept {
    ListLink* previous = (link->*hook).previous;
    ListLink* next = (link->*hook).next;
    if (previous != nullptr)
        (previous->*hook).next = next;
    else
        head = next;
    if (next != nullptr) (next->*hook).previous = previous;
}

ListLink* findLink(const ListHolder* holder, ListLink* first) noexcept {
    for (ListLink* link = first; link != nullptr; link = link->ofObject.next) {
        if (link->holder == holder) return link;
    }
    return nullptr;
}

}  // namespace

void cutLink(ListLink* link) noexcept {
    unhook(link->holder->links_, link, &ListLink::ofHolder);
    unhook(link->object->links_, link, &ListLink::ofObject);
    memory::Delete(link);
}

}  // namespace detail

Listed::~Listed() {
    while (detail::ListLink* link = links_) {
        ListHolder* holder = link->holder;
        detail::cutLink(link);
        holder->forgetListed(*this);
    }
}

ListHolder::~ListHolder() {
    unlistAll();
    // The walks in progress end at their next step without reading the holder.
    for (detail::WalkState* walk = walks_; walk != nullptr; walk = walk->outer) {
        walk->holderGone = true;
        walk->hasCurrent = false;
    }
    walks_ = nullptr;
}

void ListHolder::beginWalk(detail::WalkState& walk) noexcept {
    walk.outer = walks_;
    walks_ = &walk;
}

void ListHolder::endWalk(detail::WalkState& walk) noexcept {
    // Walks end in the reverse order of their beginning; searched all the same.
    for (detail::WalkState** link = &walks_; *link != nullptr; link = &(*link)->outer) {
        if (*link == &walk) {
            *link = walk.outer;
            return;
        }
    }
}

namespace {

using detail::MovedEntries;

std::size_t movedIndex(const MovedEntries& moved, std::size_t k) noexcept {
    return moved.stored[k] - moved.shift;
}

// The moved entries once the entry at the index has left the list: those after
// it come down one place, the one at it goes; whether there was one. The place
// is found by bisection and only the fewer entries on one side of it are
// rewritten, so this costs no more than the list's own shift of the entries
// behind the index, and nothing for an index in front of them all or behind
// them all.
bool closeMovedGap(MovedEntries& moved, std::size_t index) noexcept {
    Array<std::size_t, 8>& stored = moved.stored;
    const std::size_t first = moved.first;
    const std::size_t end = stored.length();
    if (first == end || index > movedIndex(moved, end - 1)) return false;
    if (index < movedIndex(moved, first)) {
        ++moved.shift;
        return false;
    }
    // The first one at or after the index (stored values rise with the indices).
    const std::size_t key = index + moved.shift;
    const std::size_t at = static_cast<std::size_t>(
        std::lower_bound(stored.begin() + first, stored.end(), key) - stored.begin());
    const bool found = stored[at] == key;
    if (at - first <= end - at) {
        // All come down, then those in front of the index go back up (and one
        // place along, over the entry that left, when it is one of them).
        ++moved.shift;
        if (found) {
            for (std::size_t k = at; k-- > first;) stored[k + 1] = stored[k] + 1;
            ++moved.first;
        } else {
            for (std::size_t k = first; k < at; ++k) ++stored[k];
        }
    } else if (found) {
        for (std::size_t k = at + 1; k < end; ++k) stored[k - 1] = stored[k] - 1;
        stored.removeBack(1);
    } else {
        for (std::size_t k = at; k < end; ++k) --stored[k];
    }
    return found;
}

// Notes an entry moved to the index, past every one noted before. The visited
// ones make room once they are half of the record; otherwise it doubles.
void appendMoved(MovedEntries& moved, std::size_t index) {
    Array<std::size_t, 8>& stored = moved.stored;
    const std::size_t length = stored.length();
    if (stored.dynamicInUse() && length == stored.dynamicStorage().size()) {
        if (moved.first * 2 >= length) {
            for (std::size_t k = moved.first; k < length; ++k) stored[k - moved.first] = stored[k];
            stored.removeBack(static_cast<std::uint32_t>(moved.first));
            moved.first = 0;
        } else {
            stored.reserve(length * 2);
        }
    }
    stored.append(index + moved.shift);
}

// The walk's indices once the entry at the index has left the list (the
// entry last handed out is the caller's); whether the walk had yet to visit it.
bool closeGap(detail::WalkState& walk, std::size_t index) noexcept {
    bool unvisited = false;
    if (walk.hasCurrent && index < walk.current) --walk.current;
    if (index < walk.unvisitedFrom) {
        --walk.unvisitedFrom;
        --walk.unvisitedTo;
    } else if (index < walk.unvisitedTo) {
        --walk.unvisitedTo;
        unvisited = true;
    }
    if (walk.movedToEnd != nullptr && closeMovedGap(*walk.movedToEnd, index)) unvisited = true;
    return unvisited;
}

}  // namespace

bool detail::takeMoved(WalkState& walk) noexcept {
    MovedEntries* moved = walk.movedToEnd;
    if (moved == nullptr || moved->first == moved->stored.length()) return false;
    walk.current = movedIndex(*moved, moved->first);
    if (++moved->first == moved->stored.length()) {
        moved->stored.removeBack(moved->stored.length());
        moved->first = 0;
        moved->shift = 0;
    }
    return true;
}

void ListHolder::entryRemoved(const void* list, std::size_t index) noexcept {
    for (detail::WalkState* walk = walks_; walk != nullptr; walk = walk->outer) {
        if (walk->list != list) continue;
        if (walk->hasCurrent && index == walk->current) walk->hasCurrent = false;
        closeGap(*walk, index);
    }
}

void ListHolder::entryMoved(const void* list, std::size_t from, std::size_t to) {
    for (detail::WalkState* walk = walks_; walk != nullptr; walk = walk->outer) {
        if (walk->list != list) continue;
        // The entry last handed out stays in the list, at its new place.
        const bool isCurrent = walk->hasCurrent && from == walk->current;
        if (closeGap(*walk, from)) {
            if (walk->movedToEnd == nullptr) walk->movedToEnd = memory::New<detail::MovedEntries>();
            appendMoved(*walk->movedToEnd, to);
        }
        if (isCurrent) walk->current = to;
    }
}

bool ListHolder::lists(const Listed* object) const noexcept {
    return object != nullptr && detail::findLink(this, object->links_) != nullptr;
}

void ListHolder::list(Listed* object) {
    if (object == nullptr) return;
    if (detail::ListLink* link = detail::findLink(this, object->links_)) {
        ++link->count;
        return;
    }
    auto* link = memory::New<detail::ListLink>();
    link->holder = this;
    link->object = object;
    link->count = 1;
    detail::push(links_, link, &detail::ListLink::ofHolder);
    detail::push(object->links_, link, &detail::ListLink::ofObject);
}

void ListHolder::unlist(Listed* object) noexcept {
    if (object == nullptr) return;
    detail::ListLink* link = detail::findLink(this, object->links_);
    if (link != nullptr && --link->count == 0) detail::cutLink(link);
}

void ListHolder::unlistAll() noexcept {
    while (links_ != nullptr) detail::cutLink(links_);
}

}  // namespace ostrel
