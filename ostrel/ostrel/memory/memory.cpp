/*
 * Implements the module's heap layer. Mallocator hands out Blocks from the C heap. allocateBlock,
 * resizeBlock and releaseBlock put an 8-byte header holding the payload size in front of each
 * payload and keep allocatedMemory in step. While profilerEnabled is set, they also add or flag
 * records in a mutex-guarded table keyed by block address. The allocator and the record table are
 * built once in static storage and never destroyed, so releases during process exit still find
 * them. recordDeallocation takes a payload address and works out the block address itself by
 * subtracting headerSize.
 */
#include <ostrel/memory/memory.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ostrel {
namespace {

// No object can be larger than the address difference type; the C heap refuses
// such sizes anyway, and refusing them here keeps a wrapped size from ever
// reaching it.
constexpr std::uint64_t largestBlock = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());

}  // namespace

// Placement new into static storage: the local static is initialised once, even when several
// threads race, and no destructor is ever registered for it.
Mallocator& Mallocator::instance() {
    // Never destroyed: blocks may still be released while the process exits.
    alignas(Mallocator) static std::byte storage[sizeof(Mallocator)];
    static Mallocator* const object = ::new (static_cast<void*>(storage)) Mallocator();
    return *object;
}

Block Mallocator::allocate(std::uint64_t size) {
    // Zero bytes gives an empty Block without calling the heap, so callers must accept a null,
    // zero-size Block as a result.
    if (size == 0) return {};
    // The check comes before narrowing to size_t, so a request such as 2^63 is refused instead of
    // wrapping.
    if (size > largestBlock) throw std::bad_alloc();
    void* p = std::malloc(static_cast<std::size_t>(size));
    if (p == nullptr) throw std::bad_alloc();
    return Block(static_cast<std::byte*>(p), static_cast<std::size_t>(size));
}

bool Mallocator::deallocate(Block block) {
    // Only a Block with data or a size reaches free; the empty Block from a zero-size allocate
    // skips it. Release always reports success.
    if (block.data() != nullptr || block.size() != 0) std::free(block.data());
    return true;
}

// Three cases: a new size of zero releases and empties the block, an empty block gets a fresh
// allocation, and anything else goes through realloc, which may move the data. The block is
// overwritten only on success, so a throw leaves the caller's block valid.
bool Mallocator::reallocate(Block& block, std::uint64_t newSize) {
    if (newSize == 0) {
        deallocate(block);
        block = {};
        return true;
    }
    if (block.data() == nullptr && block.size() == 0) {
        block = allocate(newSize);
        return true;
    }
    if (newSize > largestBlock) throw std::bad_alloc();
    void* p = std::realloc(block.data(), static_cast<std::size_t>(newSize));
    if (p == nullptr) throw std::bad_alloc();
    block = Block(static_cast<std::byte*>(p), static_cast<std::size_t>(newSize));
    return true;
}

namespace allocator {

Allocator& defaultAllocator() {
    // Each thread caches a pointer to the same single Mallocator, so every thread ends up with the
    // same allocator.
    thread_local Allocator* cached = nullptr;
    if (cached == nullptr) cached = &Mallocator::instance();
    return *cached;
}

// Returns n bytes, each set to 0xFF, or an empty span when n is 0 or the allocator gives back no
// data.
std::span<char> makeArray(Allocator& a, std::size_t n) {
    if (n == 0) return {};
    Block block = a.allocate(n);
    if (block.data() == nullptr) return {};
    std::memset(block.data(), 0xFF, n);
    return std::span<char>(reinterpret_cast<char*>(block.data()), n);
}

}  // namespace allocator

namespace memory {
namespace {

// Profiling state: records keyed by block address, nextId counting every record ever made, and the
// mutex guarding both.
struct RecordTable {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, AllocationRecord> records;
    std::uint64_t nextId = 0;
};

RecordTable& recordTable() {
    // Never destroyed, for the same reason as the heap allocator.
    alignas(RecordTable) static std::byte storage[sizeof(RecordTable)];
    static RecordTable* const table = ::new (static_cast<void*>(storage)) RecordTable();
    return *table;
}

}  // namespace

Allocator& globalAllocator() {
    static Allocator& cached = Mallocator::instance();
    return cached;
}

void recordAllocation(std::uint64_t blockAddress, std::string_view typeName, std::uint64_t size,
                      std::string_view file, std::int32_t line) {
    RecordTable& t = recordTable();
    std::lock_guard lock(t.mutex);
    // operator[] reuses an entry left by an earlier block at the same address. A reused address
    // therefore overwrites its old, deleted record with fresh fields and a new id.
    AllocationRecord& r = t.records[blockAddress];
    r.typeName.assign(typeName);
    r.size = size;
    r.file.assign(file);
    r.line = line;
    r.id = t.nextId++;
    r.deleted = false;
}

void recordDeallocation(const void* payload) {
    RecordTable& t = recordTable();
    std::lock_guard lock(t.mutex);
    // Payload minus headerSize is the key recordBlock used; payload 0x1008 finds the record at
    // 0x1000. Addresses without a record are ignored.
    auto it = t.records.find(reinterpret_cast<std::uintptr_t>(payload) - headerSize);
    if (it != t.records.end()) it->second.deleted = true;
}

std::unordered_map<std::uint64_t, AllocationRecord> allocationRecords() {
    RecordTable& t = recordTable();
    std::lock_guard lock(t.mutex);
    // Returns a copy made under the lock, so callers can read it while other threads keep
    // recording.
    return t.records;
}

std::uint64_t nextAllocationId() {
    RecordTable& t = recordTable();
    std::lock_guard lock(t.mutex);
    return t.nextId;
}

namespace detail {
namespace {

void recordBlock(const std::byte* start, std::size_t size, std::string_view typeName,
                 const std::source_location& where, bool array) {
    std::string name(typeName);
    // Array records get "[]" appended, so NewArray<int> records "int[]".
    if (array) name += "[]";
    recordAllocation(reinterpret_cast<std::uintptr_t>(start), name, size, where.file_name(),
                     static_cast<std::int32_t>(where.line()));
}

}  // namespace

void* allocateBlock(std::size_t size, std::string_view typeName, const std::source_location& where,
                    bool array) {
    std::size_t total;
    // size + 8 must fit in size_t; a size of SIZE_MAX - 3 fails the check and raises bad_alloc.
    if (!checkedAdd(size, headerSize, total)) throw std::bad_alloc();
    Block block = globalAllocator().allocate(total);
    if (block.data() == nullptr) throw std::bad_alloc();
    const std::uint64_t header = size;
    // memcpy writes the 8 header bytes without needing a uint64_t object at the block start.
    std::memcpy(block.data(), &header, headerSize);
    // Only payload bytes are counted; the header is left out.
    allocatedMemory.fetch_add(size, std::memory_order_relaxed);
    if (profilerEnabled.load(std::memory_order_relaxed))
        recordBlock(block.data(), size, typeName, where, array);
    return block.data() + headerSize;
}

void* resizeBlock(void* payload, std::size_t size, std::string_view typeName,
                  const std::source_location& where, bool array) {
    std::byte* start = static_cast<std::byte*>(payload) - headerSize;
    std::uint64_t oldSize;
    // The header written by allocateBlock gives the old payload size.
    std::memcpy(&oldSize, start, headerSize);
    std::size_t total;
    if (!checkedAdd(size, headerSize, total)) throw std::bad_alloc();
    // Rebuilds the Block the allocator handed out, header included, so realloc sees the full old
    // extent.
    Block block(start, static_cast<std::size_t>(oldSize + headerSize));
    // The flag is read once, so the deletion mark and the new record follow the same setting even
    // if it changes meanwhile.
    const bool recording = profilerEnabled.load(std::memory_order_relaxed);
    if (!globalAllocator().reallocate(block, total) || block.data() == nullptr) throw std::bad_alloc();
    const std::uint64_t header = size;
    std::memcpy(block.data(), &header, headerSize);
    // Adding before subtracting keeps the unsigned counter from dipping below zero in between.
    // Shrinking 100 to 40 adds 40 and then subtracts 100, a net change of -60.
    allocatedMemory.fetch_add(size, std::memory_order_relaxed);
    allocatedMemory.fetch_sub(oldSize, std::memory_order_relaxed);
    if (recording) {
        // Flags the old block's record first. When realloc stays in place, the new record then
        // overwrites the same key with deleted false.
        recordDeallocation(payload);
        recordBlock(block.data(), size, typeName, where, array);
    }
    return block.data() + headerSize;
}

void releaseBlock(void* payload) noexcept {
    std::byte* start = static_cast<std::byte*>(payload) - headerSize;
    std::uint64_t size;
    std::memcpy(&size, start, headerSize);
    // Marked before the block goes back, so that another thread reusing the
    // address cannot have its fresh record flagged.
    if (profilerEnabled.load(std::memory_order_relaxed)) recordDeallocation(payload);
    // The Block is rebuilt with the header, so the allocator is given the full size it handed out.
    globalAllocator().deallocate(Block(start, static_cast<std::size_t>(size + headerSize)));
    allocatedMemory.fetch_sub(size, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace memory
}  // namespace ostrel

// Combines every field that operator== compares, so equal records hash equal.
std::size_t std::hash<ostrel::memory::AllocationRecord>::operator()(
    const ostrel::memory::AllocationRecord& r) const noexcept {
    std::size_t h = std::hash<std::string>()(r.typeName);
    // Each field's hash is folded into h together with shifted copies of the running value, so
    // where a value sits affects the result.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::uint64_t>()(r.size));
    mix(std::hash<std::string>()(r.file));
    mix(std::hash<std::int32_t>()(r.line));
    mix(std::hash<std::uint64_t>()(r.id));
    mix(std::hash<bool>()(r.deleted));
    return h;
}
