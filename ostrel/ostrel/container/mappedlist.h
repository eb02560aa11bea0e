#pragma once
// MappedList: objects in insertion order, found by name. The list holds values
// (object references stay references; the objects are never deleted here) and
// the index maps each name to the position of the last object stored under it.
// Names are kept as the caller's views: they must outlive the list.

#include <ostrel/container/array.h>
#include <ostrel/container/dict.h>
#include <ostrel/memory/memory.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <string_view>

namespace ostrel {

template <class T>
class MappedList : public Owner {
public:
    explicit MappedList(Owner* owner = nullptr) : Owner(owner), index(memory::New<Dict<std::uint64_t>>()) {}

    ~MappedList() override {
        list.free();
        memory::Delete(index);
    }

    MappedList(const MappedList&) = delete;
    MappedList& operator=(const MappedList&) = delete;

    // Appends the value and maps the name to it. A name already present is not
    // looked for: the earlier object stays in the list, the name moves on.
    virtual void set(std::string_view name, T value) {
        list.append(value);
        index->assign(static_cast<std::uint64_t>(list.length() - 1), name);
    }

    // The object stored last under the name; a default value (null for object
    // references) when the name is absent. Callers look the name up in the index first.
    virtual T get(std::string_view name) {
        const std::uint64_t* position = index->lookup(name);
        return position ? list[*position] : T{};
    }

    Array<T> list;
    Dict<std::uint64_t>* index;
};

}  // namespace ostrel
