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
// Nodes live in a few geometrically growing blocks that never move. Two hash
// indexes sit beside the trie: (parent node, byte) -> child, used while setting
// a new key, and whole key -> node for every node that has held an entry, so a
// lookup is one hash of the key and one probe. Child links keep creation order.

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

// A 64-bit hash of a text, eight bytes at a time.
inline std::uint64_t hashText(std::string_view text) noexcept {
  constexpr std::uint64_t m = 0xFF51AFD7ED558CCDull;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (text.size() * m);
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * m;
    h ^= h >> 32;
  }
  if (n != 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * m;
  }
  h ^= h >> 29;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 32);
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
    const std::uint64_t hash = hashOf(key);
    std::uint32_t at = indexed(key, hash);
    if (at == 0) {
      if (nodeCount_ == 0) makeNode(0, 0);  // the root
      at = walk(key, [this](std::uint32_t parent, std::uint8_t byte) {
        const std::uint32_t child = findChild(parent, byte);
        return child != 0 ? child : makeNode(parent, byte);
      });
      // First entry at this node: keep the key and index it.
      Node& fresh = node(at);
      if constexpr (textKeys) fresh.key = keys_.copy(key);
      else fresh.key = key;
      entries_.insert(hash, at);
    }
    Node& n = node(at);
    n.value = std::move(value);
    if (!n.hasValue) {
      n.hasValue = true;
      ++count_;
    }
  }

  // The stored value, or null when the key has no entry.
  T* find(Key key) noexcept {
    if (isEmpty(key)) return nullptr;
    const std::uint32_t at = indexed(key, hashOf(key));
    if (at == 0) return nullptr;
    Node& n = node(at);
    return n.hasValue ? &n.value : nullptr;
  }
  const T* find(Key key) const noexcept { return const_cast<Dict*>(this)->find(key); }
  T* lookup(Key key) noexcept { return find(key); }
  const T* lookup(Key key) const noexcept { return find(key); }

  // Removes the key's entry if there is one.
  void remove(Key key) noexcept {
    if (isEmpty(key)) return;
    const std::uint32_t at = indexed(key, hashOf(key));
    if (at != 0 && node(at).hasValue) {
      node(at).hasValue = false;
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
      const auto end = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(nodeCount_, std::uint64_t{first} + chunkCapacity(c)));
      if constexpr (!std::is_trivially_destructible_v<Node>) {
        for (std::uint32_t i = first; i < end; ++i) chunks_[c][i - first].~Node();
      }
      memory::detail::releaseBlock(chunks_[c]);
      chunks_[c] = nullptr;
    }
    children_.free();
    entries_.free();
    keys_.free();
    nodeCount_ = 0;
    count_ = 0;
  }

  // Deletes this dictionary, which must have been made by memory::New.
  void free() noexcept { memory::Delete(this); }

  // The number of entries.
  std::uint64_t count() const noexcept { return count_; }
  // The number of nodes below the root.
  std::uint32_t nodeCount() const noexcept { return nodeCount_ == 0 ? 0 : nodeCount_ - 1; }

 private:
  struct Node {
    T value{};
    Key key{};  // for text keys, a view of the dictionary's own copy
    std::uint32_t parent = 0;
    std::uint32_t firstChild = 0;  // 0: none (the root is never a child)
    std::uint32_t lastChild = 0;
    std::uint32_t nextSibling = 0;
    std::uint8_t label = 0;
    bool hasValue = false;
  };
  static_assert(alignof(Node) <= memory::headerSize, "nodes live in 8-byte aligned blocks");

  // Copies of the text keys, in blocks that never move.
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
  static unsigned chunkOf(std::uint32_t i) noexcept {
    return static_cast<unsigned>(std::bit_width(std::uint64_t{i} + (1u << firstChunkBits))) - 1 - firstChunkBits;
  }

  Node& node(std::uint32_t i) noexcept {
    const unsigned c = chunkOf(i);
    return chunks_[c][i - chunkStart(c)];
  }

  static bool isEmpty(Key key) noexcept {
    if constexpr (textKeys) return key.empty();
    else return false;
  }

  static std::uint64_t hashOf(Key key) noexcept {
    if constexpr (textKeys) return detail::hashText(key);
    else return static_cast<std::uint32_t>(key);
  }

  // The node that holds, or held, the key's entry; 0 when there is none.
  std::uint32_t indexed(Key key, std::uint64_t hash) noexcept {
    return entries_.find(hash, [&](std::uint32_t at) { return node(at).key == key; });
  }

  std::uint32_t findChild(std::uint32_t parent, std::uint8_t byte) const noexcept {
    return children_.find((std::uint64_t{parent} << 8) | byte, [](std::uint32_t) { return true; });
  }

  // Walks the key's bytes from the root with step(node, byte) -> next node.
  template <class F>
  static std::uint32_t walk(Key key, F&& step) {
    std::uint32_t at = 0;
    if constexpr (textKeys) {
      for (char c : key) at = step(at, static_cast<std::uint8_t>(c));
    } else {
      const auto k = static_cast<std::uint32_t>(key);
      for (unsigned shift = 0; shift < 32; shift += 8) at = step(at, static_cast<std::uint8_t>((k >> shift) & 0xFF));
    }
    return at;
  }

  std::uint32_t makeNode(std::uint32_t parent, std::uint8_t byte) {
    if (nodeCount_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Dict: too many nodes");
    const std::uint32_t index = nodeCount_;
    const unsigned c = chunkOf(index);
    if (chunks_[c] == nullptr) {
      // Unfilled: every node is constructed when it is made.
      chunks_[c] = static_cast<Node*>(memory::detail::allocateBlock(chunkCapacity(c) * sizeof(Node),
                                                                    memory::typeName<Node>(), {}, true));
    }
    // The node exists before anything refers to it: a value whose construction
    // throws, or a full index, leaves no link to an unmade node behind.
    Node* n = ::new (static_cast<void*>(&node(index))) Node();
    if (index != 0) {
      try {
        children_.insert((std::uint64_t{parent} << 8) | byte, index);
      } catch (...) {
        n->~Node();
        throw;
      }
    }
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

  void swap(Dict& other) noexcept {
    std::swap(chunks_, other.chunks_);
    children_.swap(other.children_);
    entries_.swap(other.entries_);
    keys_.swap(other.keys_);
    std::swap(nodeCount_, other.nodeCount_);
    std::swap(count_, other.count_);
  }

  std::array<Node*, 29> chunks_{};  // enough for every 32-bit node number
  detail::NodeIndex children_;      // (parent << 8 | byte) -> child
  detail::NodeIndex entries_;       // key hash -> node that holds or held the key's entry
  KeyStore keys_;
  std::uint32_t nodeCount_ = 0;  // including the root
  std::uint64_t count_ = 0;
};

namespace dict {

// A new, empty dictionary made with memory::New; release it with free() or memory::Delete.
template <class T, class K = char>
Dict<T, K>* newDict(const std::source_location& where = std::source_location::current()) {
  return memory::NewAt<Dict<T, K>>(where);
}

}  // namespace dict
}  // namespace ostrel
