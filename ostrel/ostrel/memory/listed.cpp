#include <ostrel/memory/listed.h>

#include <ostrel/memory/memory.h>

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
    if (walk.movedToEnd == nullptr) return unvisited;
    Array<std::size_t, 8>& movedToEnd = *walk.movedToEnd;
    for (std::size_t i = movedToEnd.length(); i-- > 0;) {
        if (movedToEnd[i] == index) {
            movedToEnd.removeAt(i);
            unvisited = true;
        } else if (movedToEnd[i] > index) {
            --movedToEnd[i];
        }
    }
    return unvisited;
}

}  // namespace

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
            if (walk->movedToEnd == nullptr) walk->movedToEnd = memory::New<Array<std::size_t, 8>>();
            // Every index already noted is below the end.
            walk->movedToEnd->append(to);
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
