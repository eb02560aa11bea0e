#pragma once
// Dict<T, K>: a dictionary built as a byte trie.
//
// Keys are texts (K = char, walked byte by byte) or 32-bit characters
// (K = char32_t, walked as their four bytes from the lowest to the highest).
// Every node stands for one key byte; the dictionary is the root. forEach visits
// the entries depth first, each node's entry before the entries below it and
// siblings in the order their nodes were first made (not byte order, not the
// order entries were set).
//
// - The empty text key is refused: set and remove ignore it, find gives null.
// - remove only clears the entry; its nodes stay until clear(), and setting the
//   key again reuses them. A pointer from find stays valid until clear().
// - The dictionary keeps its own copy of every text key and holds its values by
//   value (a pointer value is never deleted; a value that owns memory, such as
//   an Array, is moved in and released with its node).
// - Nothing here recurses: a key of a million bytes is set, walked and cleared
//   in constant stack space.
//
// Entries live in geometrically growing blocks that never move, starting with
// room for eight; keys are copied into small blocks that grow the same way (the
// first few dozen bytes sit in the block of the first eight entries). Up
// to eight entries a lookup compares the keys in turn; beyond, a hash index of
// the whole keys makes it one hash and one probe. The trie nodes themselves are
// only made when the walk order or the node count of a larger dictionary is
// asked for (the order of a few entries follows from their keys directly), so
// a small dictionary costs a few hundred bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include <ostrel/container/array.h>
#include <ostrel/core/checked.h>
#include <ostrel/memory/memory.h>

namespace ostrel {

namespace detail {

// Open-addressing map from 64-bit keys to node numbers (never 0). Several nodes
// may share a key (whole-key hashes collide); find asks the caller which one
// is meant. Entries are only ever removed all at once.
class NodeIndex {
public:
    NodeIndex() noexcept = default;
    NodeIndex(const NodeIndex&) = delete;
    NodeIndex& operator=(const NodeIndex&) = delete;
    ~NodeIndex() { free(); }

    template <class Match>
    std::uint32_t find(std::uint64_t key, Match&& match) const {
        if (slots_.empty()) return 0;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = slotOf(key, mask);; s = (s + 1) & mask) {
            const Slot& slot = slots_[s];
            if (slot.node == 0) return 0;
            if (slot.key == key && match(slot.node)) return slot.node;
        }
    }

    // Grows at three quarters full, before inserting, so a failure changes nothing.
    void insert(std::uint64_t key, std::uint32_t node) {
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        place(slots_, key, node);
        ++used_;
    }

    bool empty() const noexcept { return used_ == 0; }

    void free() noexcept {
        memory::DeleteArray(slots_);
        slots_ = {};
        used_ = 0;
    }

    void swap(NodeIndex& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(used_, other.used_);
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t node = 0;  // 0: free
    };

    static std::size_t slotOf(std::uint64_t key, std::size_t mask) noexcept {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 29) & mask;
    }

    static void place(std::span<Slot> slots, std::uint64_t key, std::uint32_t node) noexcept {
        const std::size_t mask = slots.size() - 1;
        std::size_t s = slotOf(key, mask);
        while (slots[s].node != 0) s = (s + 1) & mask;
        slots[s] = Slot{key, node};
    }

    void grow() {
        std::span<Slot> bigger = memory::NewArray<Slot>(slots_.empty() ? 16 : slots_.size() * 2);
        for (const Slot& s : slots_)
            if (s.node != 0) place(bigger, s.key, s.node);
        memory::DeleteArray(slots_);
        slots_ = bigger;
    }

    std::span<Slot> slots_{};
    std::size_t used_ = 0;
};

// The high and low halves of a full 64 x 64-bit product, folded together.
inline std::uint64_t foldedProduct(std::uint64_t a, std::uint64_t b) noexcept {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// A 64-bit hash of a text. Every read is a whole word, the last ones
// overlapping the ones before, so no byte is copied one at a time and no
// branch depends on the length beyond a few classes of it.
inline std::uint64_t hashText(std::string_view text) noexcept {
    constexpr std::uint64_t k0 = 0xA0761D6478BD642Full, k1 = 0xE7037ED1A0B428DBull,
                            k2 = 0x8EBC6AF09C88C6E3ull;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const auto read8 = [](const unsigned char* q) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        return w;
    };
    const auto read4 = [](const unsigned char* q) {
        std::uint32_t w;
        std::memcpy(&w, q, 4);
        return std::uint64_t{w};
    };
    std::uint64_t seed = k0 ^ n;
    std::uint64_t a, b;
    if (n <= 16) {
        if (n >= 8) {
            a = read8(p);
            b = read8(p + n - 8);
        } else if (n >= 4) {
            a = read4(p);
            b = read4(p + n - 4);
        } else if (n > 0) {
            a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[n >> 1]} << 8) | p[n - 1];
            b = 0;
        } else {
            a = b = 0;
        }
    } else {
        std::size_t left = n;
        for (; left > 16; p += 16, left -= 16) seed = foldedProduct(read8(p) ^ k1, read8(p + 8) ^ seed);
        a = read8(p + left - 16);
        b = read8(p + left - 8);
    }
    return foldedProduct(k1 ^ n, foldedProduct(a ^ k1, b ^ seed) ^ k2);
}

}  // namespace detail

template <class T, class K = char>
class Dict {
    static_assert(std::is_same_v<K, char> || std::is_same_v<K, char32_t>,
                  "keys are texts (char) or 32-bit characters (char32_t)");
    static_assert(std::is_default_constructible_v<T>);
    static constexpr bool textKeys = std::is_same_v<K, char>;

public:
    using Key = std::conditional_t<textKeys, std::string_view, char32_t>;

    Dict() noexcept = default;
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;
    Dict(Dict&& other) noexcept { swap(other); }
    Dict& operator=(Dict&& other) noexcept {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }
    ~Dict() { clear(); }

    // Stores the value under the key, replacing an earlier value.
    void set(Key key, T value) {
        if (isEmpty(key)) return;
        std::uint32_t e = locate(key);
        if (e == none) e = addEntry(key);
        Entry& en = entry(e);
        en.value = std::move(value);
        if (!en.hasValue) {
            en.hasValue = true;
            ++count_;
        }
    }

    // The stored value, or null when the key has no entry.
    T* find(Key key) noexcept {
        if (isEmpty(key)) return nullptr;
        const std::uint32_t e = locate(key);
        if (e == none) return nullptr;
        Entry& en = entry(e);
        return en.hasValue ? &en.value : nullptr;
    }
    const T* find(Key key) const noexcept { return const_cast<Dict*>(this)->find(key); }
    T* lookup(Key key) noexcept { return find(key); }
    const T* lookup(Key key) const noexcept { return find(key); }

    // Removes the key's entry if there is one.
    void remove(Key key) noexcept {
        if (isEmpty(key)) return;
        const std::uint32_t e = locate(key);
        if (e != none && entry(e).hasValue) {
            entry(e).hasValue = false;
            --count_;
        }
    }

    // A copy of the value; the key must have an entry (a missing one gives T()).
    T operator[](Key key) const {
        const T* v = find(key);
        assert(v != nullptr && "Dict: no entry for the key");
        return v != nullptr ? *v : T();
    }

    // set(key, value), then a copy of the value.
    T assign(T value, Key key) {
        T copy = value;
        set(key, std::move(value));
        return copy;
    }

    // Calls f(key, value&) for every entry; a non-zero result ends the walk
    // and becomes its result.
    template <class F>
    int forEach(F&& f) {
        if (entryCount_ <= smallLimit) {
            // Few keys: their trie order is worked out from the keys themselves.
            std::array<std::uint32_t, smallLimit> order;
            const std::uint32_t n = entryCount_;
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t j = k;
                for (; j > 0 && comesBefore(k, order[j - 1]); --j) order[j] = order[j - 1];
                order[j] = k;
            }
            for (std::uint32_t k = 0; k < n; ++k) {
                Entry& en = entry(order[k]);
                if (!en.hasValue) continue;
                const int r = detail::walkStep(f, Key(en.key), en.value);
                if (r != 0) return r;
            }
            return 0;
        }
        extendTrie();
        std::uint32_t i = nodes_[0].firstChild;
        while (i != 0) {
            // The callback may set keys, so no reference into the nodes is held across it.
            if (const std::uint32_t e = nodes_[i].entry; e != 0) {
                Entry& en = entry(e - 1);
                if (en.hasValue) {
                    const int r = detail::walkStep(f, Key(en.key), en.value);
                    if (r != 0) return r;
                }
            }
            if (nodes_[i].firstChild != 0) {
                i = nodes_[i].firstChild;
                continue;
            }
            while (i != 0 && nodes_[i].nextSibling == 0) i = nodes_[i].parent;
            if (i != 0) i = nodes_[i].nextSibling;
        }
        return 0;
    }

    // Deletes every entry and every node; the dictionary can be filled again.
    void clear() noexcept {
        if constexpr (!std::is_trivially_destructible_v<Entry>) {
            for (std::uint32_t e = 0; e < entryCount_; ++e) entry(e).~Entry();
        }
        Entry** const table = chunkTable();
        for (std::size_t c = 0; c < chunkTotal && table[c] != nullptr; ++c)
            memory::detail::releaseBlock(table[c]);
        if (moreChunks_ != nullptr) memory::detail::releaseBlock(moreChunks_);
        moreChunks_ = nullptr;
        chunks_ = {};
        memory::DeleteArray(nodes_);
        nodes_ = {};
        children_.free();
        entries_.free();
        keys_.free();
        entryCount_ = 0;
        nodesUsed_ = 0;
        trieEntries_ = 0;
        count_ = 0;
    }

    // Deletes this dictionary, which must have been made by memory::New.
    void free() noexcept { memory::Delete(this); }

    // The number of entries.
    std::uint64_t count() const noexcept { return count_; }

    // The number of nodes below the root.
    std::uint32_t nodeCount() const {
        if (entryCount_ <= smallLimit) {
            // One node for every byte of a key beyond the longest prefix it shares
            // with a key set before it.
            std::uint64_t total = 0;
            for (std::uint32_t k = 0; k < entryCount_; ++k) {
                std::array<char, 4> kb;
                const std::string_view x = bytesOf(entry(k).key, kb);
                std::size_t shared = 0;
                for (std::uint32_t j = 0; j < k; ++j) {
                    std::array<char, 4> jb;
                    shared = std::max(shared, commonPrefix(x, bytesOf(entry(j).key, jb)));
                }
                total += x.size() - shared;
            }
            return static_cast<std::uint32_t>(total);
        }
        extendTrie();
        return nodesUsed_ - 1;
    }

private:
    struct Entry {
        T value{};
        Key key{};  // for text keys, a view of the dictionary's own copy
        bool hasValue = false;
    };
    static_assert(alignof(Entry) <= memory::headerSize, "entries live in 8-byte aligned blocks");

    // One key byte. Made only when the order of the keys or the node count is asked
    // for, by taking in the entries in the order they were made.
    struct Node {
        std::uint32_t parent = 0;
        std::uint32_t firstChild = 0;  // 0: none (the root is never a child)
        std::uint32_t lastChild = 0;
        std::uint32_t nextSibling = 0;
        std::uint32_t entry = 0;  // the entry's number + 1; 0: none
        std::uint8_t label = 0;
    };

    // Copies of the text keys, in blocks that never move and grow from small to
    // a few kilobytes. Each block starts with a link to the one made before it.
    class KeyStore {
    public:
        std::string_view copy(std::string_view key) {
            if (key.size() > left_) grow(key.size());
            std::memcpy(next_, key.data(), key.size());
            std::string_view kept(next_, key.size());
            next_ += key.size();
            left_ -= key.size();
            return kept;
        }
        void free() noexcept {
            while (head_ != nullptr) {
                char* previous;
                std::memcpy(&previous, head_, sizeof previous);
                memory::detail::releaseBlock(head_);
                head_ = previous;
            }
            next_ = nullptr;
            left_ = 0;
            blockSize_ = firstBlock;
        }
        // Takes `size` bytes of a block owned elsewhere as the first room for keys;
        // they are not released here. Only while the store holds nothing.
        void adopt(char* space, std::size_t size) noexcept {
            next_ = space;
            left_ = size;
        }
        void swap(KeyStore& other) noexcept {
            std::swap(head_, other.head_);
            std::swap(next_, other.next_);
            std::swap(left_, other.left_);
            std::swap(blockSize_, other.blockSize_);
        }

    private:
        static constexpr std::size_t firstBlock = 64, largestBlock = 4096;

        void grow(std::size_t need) {
            const std::size_t room = std::max(need, blockSize_ - sizeof(char*));
            std::size_t bytes;
            if (!checkedAdd(room, sizeof(char*), bytes)) throw std::bad_alloc();
            // Unfilled: every byte is written by a key before it is read.
            auto* block =
                static_cast<char*>(memory::detail::allocateBlock(bytes, memory::typeName<char>(), {}, true));
            std::memcpy(block, &head_, sizeof head_);
            head_ = block;
            next_ = block + sizeof(char*);
            left_ = room;
            blockSize_ = std::min(blockSize_ * 2, largestBlock);
        }

        char* head_ = nullptr;
        char* next_ = nullptr;
        std::size_t left_ = 0;
        std::size_t blockSize_ = firstBlock;
    };

    // Up to this many entries a lookup compares the keys one by one; beyond, a
    // hash index of the whole keys serves it.
    static constexpr std::uint32_t smallLimit = 8;
    // Room for the first keys' bytes after the first chunk of entries.
    static constexpr std::size_t firstChunkKeyBytes = 64;
    // Beyond this many nodes, children are found through a hash index rather than
    // by scanning the parent's child list.
    static constexpr std::uint32_t childIndexFrom = 64;
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t maxEntries = none - 1;

    // Chunk c holds entries [8 (2^c - 1), 8 (2^(c+1) - 1)); the first chunk is
    // exactly the entries that are scanned linearly. The first two chunk
    // pointers live in the dictionary; a table made when a third chunk is needed
    // takes them over with the rest.
    static constexpr unsigned firstChunkBits = 3;
    static_assert(smallLimit == (1u << firstChunkBits));
    static constexpr std::size_t chunkTotal = 30;  // enough for every entry number
    static constexpr std::size_t inlineChunks = 2;
    static constexpr std::uint32_t chunkStart(std::size_t c) {
        return static_cast<std::uint32_t>(((std::uint64_t{1} << c) - 1) << firstChunkBits);
    }
    static constexpr std::size_t chunkCapacity(std::size_t c) {
        return std::size_t{1} << (c + firstChunkBits);
    }
    static unsigned chunkOf(std::uint32_t i) noexcept {
        return static_cast<unsigned>(std::bit_width(std::uint64_t{i} + (1u << firstChunkBits))) - 1 -
               firstChunkBits;
    }

    // The chunk pointers: the dictionary's own first few, or the table that took them over.
    Entry** chunkTable() const noexcept {
        return moreChunks_ != nullptr ? moreChunks_ : const_cast<Entry**>(chunks_.data());
    }

    Entry& entry(std::uint32_t e) const noexcept {
        const unsigned c = chunkOf(e);
        return chunkTable()[c][e - chunkStart(c)];
    }

    static bool isEmpty(Key key) noexcept {
        if constexpr (textKeys)
            return key.empty();
        else
            return false;
    }

    static std::uint64_t hashOf(Key key) noexcept {
        if constexpr (textKeys)
            return detail::hashText(key);
        else
            return static_cast<std::uint32_t>(key);
    }

    // The key's bytes in trie order; `buffer` holds those of a character key.
    static std::string_view bytesOf(Key key, std::array<char, 4>& buffer) noexcept {
        if constexpr (textKeys) {
            return key;
        } else {
            const auto k = static_cast<std::uint32_t>(key);
            for (unsigned i = 0; i < 4; ++i) buffer[i] = static_cast<char>((k >> (8 * i)) & 0xFF);
            return std::string_view(buffer.data(), 4);
        }
    }

    static std::size_t commonPrefix(std::string_view a, std::string_view b) noexcept {
        const std::size_t n = std::min(a.size(), b.size());
        std::size_t i = 0;
        while (i < n && a[i] == b[i]) ++i;
        return i;
    }

    // Whether entry a's node comes before entry b's in a depth-first walk of the
    // trie the entries make (a few entries only).
    bool comesBefore(std::uint32_t a, std::uint32_t b) const noexcept {
        std::array<char, 4> ab, bb;
        const std::string_view x = bytesOf(entry(a).key, ab), y = bytesOf(entry(b).key, bb);
        const std::size_t p = commonPrefix(x, y);
        if (p == x.size()) return true;  // an entry comes before those below it
        if (p == y.size()) return false;
        // Siblings: the node made first, by the first entry that passes through it.
        return firstThrough(x.substr(0, p + 1)) < firstThrough(y.substr(0, p + 1));
    }

    std::uint32_t firstThrough(std::string_view prefix) const noexcept {
        for (std::uint32_t e = 0;; ++e) {
            std::array<char, 4> eb;
            if (bytesOf(entry(e).key, eb).starts_with(prefix)) return e;
        }
    }

    // The entry that holds, or held, the key; none when there is none.
    std::uint32_t locate(Key key) const noexcept {
        if (entryCount_ <= smallLimit) {
            Entry* const first = chunks_[0];
            for (std::uint32_t e = 0; e < entryCount_; ++e)
                if (first[e].key == key) return e;
            return none;
        }
        const std::uint32_t at =
            entries_.find(hashOf(key), [&](std::uint32_t i) { return entry(i - 1).key == key; });
        return at == 0 ? none : at - 1;
    }

    // A new entry without a value for a key that has none.
    std::uint32_t addEntry(Key key) {
        if (entryCount_ == maxEntries) throw std::length_error("Dict: too many entries");
        const std::uint32_t e = entryCount_;
        if (e == smallLimit && entries_.empty()) {
            // Outgrowing the linear scan: index the entries made so far.
            try {
                for (std::uint32_t i = 0; i < e; ++i) entries_.insert(hashOf(entry(i).key), i + 1);
            } catch (...) {
                entries_.free();
                throw;
            }
        }
        const unsigned c = chunkOf(e);
        if (c >= inlineChunks && moreChunks_ == nullptr) {
            constexpr std::size_t tableBytes = chunkTotal * sizeof(Entry*);
            auto** table = static_cast<Entry**>(
                memory::detail::allocateBlock(tableBytes, memory::typeName<Entry*>(), {}, true));
            std::copy(chunks_.begin(), chunks_.end(), table);
            std::fill(table + inlineChunks, table + chunkTotal, nullptr);
            moreChunks_ = table;
        }
        Entry*& chunk = chunkTable()[c];
        if (chunk == nullptr) {
            // Unfilled: every entry is constructed when it is made. The first chunk
            // also holds the first key bytes, so a small dictionary makes one block.
            const std::size_t keyBytes = textKeys && c == 0 ? firstChunkKeyBytes : 0;
            chunk = static_cast<Entry*>(memory::detail::allocateBlock(
                chunkCapacity(c) * sizeof(Entry) + keyBytes, memory::typeName<Entry>(), {}, true));
            if (keyBytes != 0) keys_.adopt(reinterpret_cast<char*>(chunk + chunkCapacity(c)), keyBytes);
        }
        // The entry counts only once it is whole: a value whose construction throws,
        // or a full index, leaves nothing behind.
        Entry* made = ::new (static_cast<void*>(&chunk[e - chunkStart(c)])) Entry();
        try {
            if constexpr (textKeys)
                made->key = keys_.copy(key);
            else
                made->key = key;
            if (e >= smallLimit) entries_.insert(hashOf(key), e + 1);
        } catch (...) {
            made->~Entry();
            throw;
        }
        ++entryCount_;
        return e;
    }

    // Brings the trie up to date with the entries made since it was last asked for.
    void extendTrie() const {
        if (nodesUsed_ == 0) makeNode(0, 0);  // the root
        while (trieEntries_ < entryCount_) {
            const std::uint32_t e = trieEntries_;
            std::array<char, 4> buffer;
            std::uint32_t at = 0;
            for (const char c : bytesOf(entry(e).key, buffer)) {
                const auto byte = static_cast<std::uint8_t>(c);
                const std::uint32_t child = findChild(at, byte);
                at = child != 0 ? child : makeNode(at, byte);
            }
            nodes_[at].entry = e + 1;
            ++trieEntries_;
        }
    }

    std::uint32_t findChild(std::uint32_t parent, std::uint8_t byte) const noexcept {
        if (!children_.empty())
            return children_.find((std::uint64_t{parent} << 8) | byte, [](std::uint32_t) { return true; });
        for (std::uint32_t i = nodes_[parent].firstChild; i != 0; i = nodes_[i].nextSibling)
            if (nodes_[i].label == byte) return i;
        return 0;
    }

    // A failure leaves the trie as it was: a later walk takes the entry in again.
    std::uint32_t makeNode(std::uint32_t parent, std::uint8_t byte) const {
        if (nodesUsed_ == std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("Dict: too many nodes");
        const std::uint32_t index = nodesUsed_;
        if (index == nodes_.size()) {
            const std::size_t grown =
                nodes_.empty() ? 32 : std::min<std::size_t>(nodes_.size() * 2, std::size_t{1} << 32);
            array::reallocate(nodes_, grown);
        }
        if (index != 0 && children_.empty() && index >= childIndexFrom) {
            try {
                for (std::uint32_t i = 1; i < index; ++i)
                    children_.insert((std::uint64_t{nodes_[i].parent} << 8) | nodes_[i].label, i);
            } catch (...) {
                children_.free();
                throw;
            }
        }
        if (index != 0 && !children_.empty()) children_.insert((std::uint64_t{parent} << 8) | byte, index);
        nodes_[index] = Node{};
        ++nodesUsed_;
        if (index != 0) {
            Node& n = nodes_[index];
            n.parent = parent;
            n.label = byte;
            Node& p = nodes_[parent];
            if (p.lastChild != 0)
                nodes_[p.lastChild].nextSibling = index;
            else
                p.firstChild = index;
            p.lastChild = index;
        }
        return index;
    }

    void swap(Dict& other) noexcept {
        std::swap(chunks_, other.chunks_);
        std::swap(moreChunks_, other.moreChunks_);
        entries_.swap(other.entries_);
        keys_.swap(other.keys_);
        std::swap(entryCount_, other.entryCount_);
        std::swap(count_, other.count_);
        std::swap(nodes_, other.nodes_);
        children_.swap(other.children_);
        std::swap(nodesUsed_, other.nodesUsed_);
        std::swap(trieEntries_, other.trieEntries_);
    }

    std::array<Entry*, inlineChunks> chunks_{};
    Entry** moreChunks_ = nullptr;  // all chunk pointers, once there are more than fit above
    detail::NodeIndex entries_;     // key hash -> entry number + 1, past smallLimit entries
    KeyStore keys_;
    std::uint32_t entryCount_ = 0;  // entries made, with or without a value
    std::uint64_t count_ = 0;

    // The trie, as far as it has been made.
    mutable std::span<Node> nodes_{};
    mutable detail::NodeIndex children_;   // (parent << 8 | byte) -> child, past childIndexFrom nodes
    mutable std::uint32_t nodesUsed_ = 0;  // including the root
    mutable std::uint32_t trieEntries_ = 0;
};

namespace dict {

// A new, empty dictionary made with memory::New; release it with free() or memory::Delete.
template <class T, class K = char>
Dict<T, K>* newDict(const std::source_location& where = std::source_location::current()) {
    return memory::NewAt<Dict<T, K>>(where);
}

}  // namespace dict
}  // namespace ostrel
