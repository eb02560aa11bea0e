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
// Nodes live in a few geometrically growing blocks and are found through one
// hash table keyed by (parent node, byte), so a lookup costs one probe per key
// byte with no allocation; the child links keep creation order for forEach.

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
#include <ostrel/memory/memory.h>

namespace ostrel {

template <class T, class K = char>
class Dict {
  static_assert(std::is_same_v<K, char> || std::is_same_v<K, char32_t>,
                "keys are texts (char) or 32-bit characters (char32_t)");
  static_assert(std::is_default_constructible_v<T>);

 public:
  using Key = std::conditional_t<std::is_same_v<K, char>, std::string_view, char32_t>;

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
    if (nodeCount_ == 0) makeNode(0, 0);  // the root
    const std::uint32_t at = walk(key, [this](std::uint32_t parent, std::uint8_t byte) {
      const std::uint32_t child = findChild(parent, byte);
      return child != 0 ? child : makeNode(parent, byte);
    });
    Node& n = node(at);
    n.value = std::move(value);
    if constexpr (std::is_same_v<K, char>) {
      if (n.key.data() == nullptr) n.key = keys_.copy(key);  // the same bytes every time for this node
    } else {
      n.key = key;
    }
    if (!n.hasValue) {
      n.hasValue = true;
      ++count_;
    }
  }

  // The stored value, or null when the key has no entry.
  T* find(Key key) noexcept {
    Node* n = entry(key);
    return n != nullptr ? &n->value : nullptr;
  }
  const T* find(Key key) const noexcept { return const_cast<Dict*>(this)->find(key); }
  T* lookup(Key key) noexcept { return find(key); }
  const T* lookup(Key key) const noexcept { return find(key); }

  // Removes the key's entry if there is one.
  void remove(Key key) noexcept {
    if (Node* n = entry(key)) {
      n->hasValue = false;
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
    if (nodeCount_ == 0) return 0;
    std::uint32_t i = node(0).firstChild;
    while (i != 0) {
      Node& n = node(i);
      if (n.hasValue) {
        const int r = detail::walkStep(f, Key(n.key), n.value);
        if (r != 0) return r;
      }
      if (n.firstChild != 0) {
        i = n.firstChild;
        continue;
      }
      while (i != 0 && node(i).nextSibling == 0) i = node(i).parent;
      if (i != 0) i = node(i).nextSibling;
    }
    return 0;
  }

  // Deletes every entry and every node; the dictionary can be filled again.
  void clear() noexcept {
    for (std::size_t c = 0; c < chunks_.size() && chunks_[c] != nullptr; ++c) {
      const std::uint32_t first = chunkStart(c);
      const std::uint32_t end = std::min<std::uint64_t>(nodeCount_, std::uint64_t{first} + chunkCapacity(c));
      if constexpr (!std::is_trivially_destructible_v<Node>) {
        for (std::uint32_t i = first; i < end; ++i) chunks_[c][i - first].~Node();
      }
      std::span<std::byte> block(reinterpret_cast<std::byte*>(chunks_[c]), 0);
      memory::DeleteArray(block);
      chunks_[c] = nullptr;
    }
    memory::DeleteArray(table_);
    table_ = {};
    tableUsed_ = 0;
    nodeCount_ = 0;
    count_ = 0;
    keys_.free();
  }

  // Deletes this dictionary, which must have been made by memory::New.
  void free() noexcept { memory::Delete(this); }

  // The number of entries.
  std::uint64_t count() const noexcept { return count_; }
  // The number of nodes below the root.
  std::uint32_t nodeCount() const noexcept { return nodeCount_ == 0 ? 0 : nodeCount_ - 1; }

 private:
  using KeyView = std::conditional_t<std::is_same_v<K, char>, std::string_view, char32_t>;

  struct Node {
    T value{};
    KeyView key{};
    std::uint32_t parent = 0;
    std::uint32_t firstChild = 0;  // 0: none (the root is never a child)
    std::uint32_t lastChild = 0;
    std::uint32_t nextSibling = 0;
    std::uint8_t label = 0;
    bool hasValue = false;
  };
  static_assert(alignof(Node) <= memory::headerSize, "nodes live in 8-byte aligned blocks");

  // (parent << 8 | byte) -> child node; entries only go away with clear().
  struct Slot {
    std::uint64_t key = emptySlot;
    std::uint32_t child = 0;
  };
  static constexpr std::uint64_t emptySlot = ~std::uint64_t{0};

  // Owned copies of the text keys, in blocks that never move.
  class KeyStore {
   public:
    std::string_view copy(std::string_view key) {
      if (key.size() > left_) {
        std::span<char> block = memory::NewArray<char>(std::max<std::size_t>(key.size(), 4096));
        blocks_.append(block.data());
        next_ = block.data();
        left_ = block.size();
      }
      std::memcpy(next_, key.data(), key.size());
      std::string_view kept(next_, key.size());
      next_ += key.size();
      left_ -= key.size();
      return kept;
    }
    void free() noexcept {
      for (char* b : blocks_) {
        std::span<char> block(b, 0);
        memory::DeleteArray(block);
      }
      blocks_.free();
      next_ = nullptr;
      left_ = 0;
    }
    void swap(KeyStore& other) noexcept {
      std::swap(blocks_, other.blocks_);
      std::swap(next_, other.next_);
      std::swap(left_, other.left_);
    }

   private:
    Array<char*, 8> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
  };

  // Chunk c holds nodes [16 (2^c - 1), 16 (2^(c+1) - 1)).
  static constexpr unsigned firstChunkBits = 4;
  static constexpr std::uint32_t chunkStart(std::size_t c) {
    return static_cast<std::uint32_t>(((std::uint64_t{1} << c) - 1) << firstChunkBits);
  }
  static constexpr std::size_t chunkCapacity(std::size_t c) { return std::size_t{1} << (c + firstChunkBits); }

  Node& node(std::uint32_t i) noexcept {
    const std::uint64_t j = std::uint64_t{i} + (1u << firstChunkBits);
    const unsigned c = static_cast<unsigned>(std::bit_width(j)) - 1 - firstChunkBits;
    return chunks_[c][j - (std::uint64_t{1} << (c + firstChunkBits))];
  }

  static bool isEmpty(Key key) noexcept {
    if constexpr (std::is_same_v<K, char>) return key.empty();
    else return false;
  }

  // Walks the key's bytes from `at` with step(node, byte) -> next node; stops
  // at the first 0 and returns the last node reached (0 when the walk stopped).
  template <class F>
  static std::uint32_t walk(Key key, F&& step) {
    std::uint32_t at = 0;
    if constexpr (std::is_same_v<K, char>) {
      for (char c : key)
        if ((at = step(at, static_cast<std::uint8_t>(c))) == 0) return 0;
    } else {
      const auto k = static_cast<std::uint32_t>(key);
      for (unsigned shift = 0; shift < 32; shift += 8)
        if ((at = step(at, static_cast<std::uint8_t>((k >> shift) & 0xFF))) == 0) return 0;
    }
    return at;
  }

  static std::size_t slotOf(std::uint64_t key, std::size_t mask) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  std::uint32_t findChild(std::uint32_t parent, std::uint8_t byte) const noexcept {
    if (table_.empty()) return 0;
    const std::uint64_t key = (std::uint64_t{parent} << 8) | byte;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t s = slotOf(key, mask);; s = (s + 1) & mask) {
      if (table_[s].key == key) return table_[s].child;
      if (table_[s].key == emptySlot) return 0;
    }
  }

  void insertSlot(std::span<Slot> table, std::uint64_t key, std::uint32_t child) noexcept {
    const std::size_t mask = table.size() - 1;
    std::size_t s = slotOf(key, mask);
    while (table[s].key != emptySlot) s = (s + 1) & mask;
    table[s] = Slot{key, child};
  }

  Node* entry(Key key) noexcept {
    if (isEmpty(key) || nodeCount_ == 0) return nullptr;
    const std::uint32_t at =
        walk(key, [this](std::uint32_t parent, std::uint8_t byte) { return findChild(parent, byte); });
    if (at == 0) return nullptr;
    Node& n = node(at);
    return n.hasValue ? &n : nullptr;
  }

  std::uint32_t makeNode(std::uint32_t parent, std::uint8_t byte) {
    if (nodeCount_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Dict: too many nodes");
    const std::uint32_t index = nodeCount_;
    const std::uint64_t j = std::uint64_t{index} + (1u << firstChunkBits);
    const unsigned c = static_cast<unsigned>(std::bit_width(j)) - 1 - firstChunkBits;
    if (chunks_[c] == nullptr) {
      std::span<std::byte> block = memory::NewArray<std::byte>(chunkCapacity(c) * sizeof(Node));
      chunks_[c] = reinterpret_cast<Node*>(block.data());
    }
    if (index != 0) {
      // Grow at three quarters full, before the node exists, so a failure leaves all as it was.
      if ((tableUsed_ + 1) * 4 > table_.size() * 3) growTable();
      insertSlot(table_, (std::uint64_t{parent} << 8) | byte, index);
      ++tableUsed_;
    }
    Node* n = ::new (static_cast<void*>(&node(index))) Node();
    ++nodeCount_;
    if (index != 0) {
      n->parent = parent;
      n->label = byte;
      Node& p = node(parent);
      if (p.lastChild != 0) node(p.lastChild).nextSibling = index;
      else p.firstChild = index;
      p.lastChild = index;
    }
    return index;
  }

  void growTable() {
    std::span<Slot> bigger = memory::NewArray<Slot>(table_.empty() ? 16 : table_.size() * 2);
    for (const Slot& s : table_)
      if (s.key != emptySlot) insertSlot(bigger, s.key, s.child);
    memory::DeleteArray(table_);
    table_ = bigger;
  }

  void swap(Dict& other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(table_, other.table_);
    std::swap(tableUsed_, other.tableUsed_);
    std::swap(nodeCount_, other.nodeCount_);
    std::swap(count_, other.count_);
    keys_.swap(other.keys_);
  }

  std::array<Node*, 29> chunks_{};  // enough for every 32-bit node index
  std::span<Slot> table_{};
  std::size_t tableUsed_ = 0;
  std::uint32_t nodeCount_ = 0;  // including the root
  std::uint64_t count_ = 0;
  KeyStore keys_;
};

namespace dict {

// A new, empty dictionary made with memory::New; release it with free() or memory::Delete.
template <class T, class K = char>
Dict<T, K>* newDict(const std::source_location& where = std::source_location::current()) {
  return memory::NewAt<Dict<T, K>>(where);
}

}  // namespace dict
}  // namespace ostrel
