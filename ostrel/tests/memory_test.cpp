/*
 * Tests memory's allocation layer. Each block carries headerSize bytes ahead of its payload
 * holding the payload size, and memory::allocatedMemory sums the payloads of live blocks. New and
 * NewArray start values at their type's default and leave nothing behind when a constructor
 * throws. Delete must destroy a whole object reached through any base, and with profilerEnabled
 * on, each allocation and release is recorded under the block's start. Mallocator is checked as
 * the global heap allocator, and the allocator:: helpers against an allocator that can refuse and
 * counts its calls.
 */
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// memcpy reads the header bytes without alignment or aliasing concerns; the tests expect them to
// hold the payload size in bytes.
std::uint64_t headerOf(const void* payload) {
    std::uint64_t h;
    std::memcpy(&h, static_cast<const std::byte*>(payload) - memory::headerSize, sizeof h);
    return h;
}

// New and NewArray must apply these default member initializers.
struct Record {
    int a = 7;
    float f = std::numeric_limits<float>::quiet_NaN();
    void* p = nullptr;
};

// Makes an array of n T, checks every element, releases it.
template <class T, class Pred>
bool everyNewElement(std::size_t n, Pred ok) {
    std::span<T> a = memory::NewArray<T>(n);
    bool all = true;
    for (const T& v : a) all = all && ok(v);
    memory::DeleteArray(a);
    return all;
}

template <class T>
bool everyNewElementIs(std::size_t n, T expected) {
    // Compares bytes, not values, so float and double, whose NaN default never equals itself, are
    // checked with isnan instead.
    return everyNewElement<T>(n, [&](const T& v) { return std::memcmp(&v, &expected, sizeof(T)) == 0; });
}

TEST(MemoryNewArray, ElementsStartWithTheirTypesDefault) {
    struct Case {
        const char* type;
        bool (*check)(std::size_t n);
    };
    const Case cases[] = {
        {"char", [](std::size_t n) { return everyNewElementIs<char>(n, static_cast<char>(0xFF)); }},
        {"char8_t", [](std::size_t n) { return everyNewElementIs<char8_t>(n, 0xFF); }},
        {"char16_t", [](std::size_t n) { return everyNewElementIs<char16_t>(n, 0xFFFF); }},
        {"char32_t", [](std::size_t n) { return everyNewElementIs<char32_t>(n, 0xFFFF); }},
        {"uint8_t", [](std::size_t n) { return everyNewElementIs<std::uint8_t>(n, 0); }},
        {"int32_t", [](std::size_t n) { return everyNewElementIs<std::int32_t>(n, 0); }},
        {"pointer", [](std::size_t n) { return everyNewElementIs<Record*>(n, nullptr); }},
        {"float",
         [](std::size_t n) { return everyNewElement<float>(n, [](float v) { return std::isnan(v); }); }},
        {"double",
         [](std::size_t n) { return everyNewElement<double>(n, [](double v) { return std::isnan(v); }); }},
        {"record",
         [](std::size_t n) {
             return everyNewElement<Record>(
                 n, [](const Record& r) { return r.a == 7 && std::isnan(r.f) && r.p == nullptr; });
         }},
    };
    // Each type is checked with one element and with 37.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(c.check(1));
        EXPECT_TRUE(c.check(37));
    }
}

TEST(MemoryNewArray, HeaderAndCounterHoldThePayloadSize) {
    struct Case {
        std::size_t n;
        std::uint64_t bytes;
    };
    // uint32 elements take 4 bytes each, so n elements give 4n on both the header and the counter.
    // n = 0 still yields a non-null pointer with a header of 0.
    const Case cases[] = {{0, 0}, {1, 4}, {5, 20}, {1000, 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::uint64_t before = memory::allocatedMemory;
        std::span<std::uint32_t> a = memory::NewArray<std::uint32_t>(c.n);
        ASSERT_NE(a.data(), nullptr);
        EXPECT_EQ(a.size(), c.n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % 8, 0u);
        EXPECT_EQ(headerOf(a.data()), c.bytes);
        EXPECT_EQ(memory::allocatedMemory - before, c.bytes);
        std::uint32_t* const pointer = a.data();
        // DeleteArray leaves the span with size 0 but with its old data pointer, and the counter
        // back where it began.
        memory::DeleteArray(a);
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(a.data(), pointer);
        EXPECT_EQ(memory::allocatedMemory, before);
    }
}

TEST(MemoryNewArray, SizesThatOverflowAreRefusedCleanly) {
    const std::uint64_t before = memory::allocatedMemory;
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    // max / 4 elements of 8 bytes need about twice the largest size_t, so the product wraps. max −
    // 3 chars wrap once the header is added. Both must throw before anything is counted.
    EXPECT_THROW(memory::NewArray<std::uint64_t>(max / 4), std::bad_alloc);  // n × E wraps
    EXPECT_THROW(memory::NewArray<char>(max - 3), std::bad_alloc);           // + header wraps
    EXPECT_THROW(memory::NewArray<Record>(max / sizeof(Record) + 1), std::bad_alloc);
    EXPECT_EQ(memory::allocatedMemory, before);
}

// Logs construction and destruction so that order and completeness show.
std::vector<std::string>* events = nullptr;

// Each destructor logs its name, so the log shows which parts of an object were destroyed and in
// what order.
struct Base {
    virtual ~Base() { events->push_back("~Base"); }
    std::int64_t baseField = 1;
};
struct Interface {
    virtual ~Interface() { events->push_back("~Interface"); }
};
// Interface is the second base, so its subobject sits at an offset from the object's start; Delete
// through it must still find the block.
struct Derived : Base, Interface {
    explicit Derived(int v) : value(v) { events->push_back("Derived"); }
    ~Derived() override { events->push_back("~Derived"); }
    int value;
};
// The throw comes after Base is built, so ~Base runs and New must still release the block.
struct Throwing : Base {
    Throwing() { throw std::runtime_error("no"); }
};

class MemoryNew : public ::testing::Test {
protected:
    void SetUp() override { events = &log; }
    void TearDown() override { events = nullptr; }
    std::vector<std::string> log;
};

TEST_F(MemoryNew, DeleteThroughAnyBaseDestroysTheWholeObjectAndRestoresTheCounter) {
    struct Case {
        const char* via;
        void (*release)(Derived*);
    };
    const Case cases[] = {
        {"class", [](Derived* d) { memory::Delete(d); }},
        {"first base", [](Derived* d) { memory::Delete(static_cast<Base*>(d)); }},
        {"interface at an offset", [](Derived* d) { memory::Delete(static_cast<Interface*>(d)); }},
        {"const", [](Derived* d) { memory::Delete(static_cast<const Interface*>(d)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.via);
        log.clear();
        const std::uint64_t before = memory::allocatedMemory;
        Derived* d = memory::New<Derived>(42);
        EXPECT_EQ(d->value, 42);
        // The header holds sizeof(Derived) whichever pointer later releases the block.
        EXPECT_EQ(headerOf(d), sizeof(Derived));
        EXPECT_EQ(memory::allocatedMemory - before, sizeof(Derived));
        c.release(d);
        EXPECT_EQ(memory::allocatedMemory, before);
        // The full chain runs: the derived destructor first, then the bases in reverse order of
        // declaration.
        EXPECT_EQ(log, (std::vector<std::string>{"Derived", "~Derived", "~Interface", "~Base"}));
    }
}

TEST_F(MemoryNew, RecordsGetTheirDeclaredValuesAndAConstructorThatThrowsLeavesNothing) {
    const std::uint64_t before = memory::allocatedMemory;
    Record* r = memory::New<Record>();
    EXPECT_EQ(r->a, 7);
    EXPECT_TRUE(std::isnan(r->f));
    EXPECT_EQ(r->p, nullptr);
    memory::Delete(r);
    EXPECT_THROW(memory::New<Throwing>(), std::runtime_error);
    EXPECT_EQ(memory::allocatedMemory, before);
    EXPECT_EQ(log, (std::vector<std::string>{"~Base"}));
}

TEST(MemoryDelete, NullIsNothing) {
    const std::uint64_t before = memory::allocatedMemory;
    // A null pointer and a default span release nothing and leave the counter alone.
    memory::Delete(static_cast<Base*>(nullptr));
    std::span<int> empty;
    memory::DeleteArray(empty);
    EXPECT_EQ(memory::allocatedMemory, before);
}

// Four threads each make and release 5000 pairs, with array sizes 0 to 63. The counter must end
// exactly where it started, so no update may be lost between threads.
TEST(MemoryCounter, StaysExactUnderConcurrentUse) {
    const std::uint64_t before = memory::allocatedMemory;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 5000; ++i) {
                Record* r = memory::New<Record>();
                std::span<char> a = memory::NewArray<char>(static_cast<std::size_t>(i % 64));
                memory::DeleteArray(a);
                memory::Delete(r);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(memory::allocatedMemory, before);
}

struct Widget {
    int x = 0;
};

TEST(MemoryRecords, OneRecordPerBlockWhileRecordingIsOn) {
    // Recording is on only around the two allocations, so they are the only blocks recorded here.
    memory::profilerEnabled = true;
    const std::uint64_t firstId = memory::nextAllocationId();
    const std::source_location here = std::source_location::current();
    Widget* w = memory::NewAt<Widget>(here);
    std::span<Widget> ws = memory::NewArray<Widget>(3, here);
    memory::profilerEnabled = false;
    const Widget* const wsData = ws.data();

    auto records = memory::allocationRecords();
    // Records are keyed by the block's start, headerSize bytes ahead of the payload.
    const auto key = [](const void* p) { return reinterpret_cast<std::uint64_t>(p) - memory::headerSize; };
    ASSERT_EQ(records.count(key(w)), 1u);
    ASSERT_EQ(records.count(key(wsData)), 1u);
    // The object gets id firstId, and the array, allocated next, gets firstId + 1.
    EXPECT_EQ(records[key(w)],
              (memory::AllocationRecord{"Widget", sizeof(Widget), here.file_name(),
                                        static_cast<std::int32_t>(here.line()), firstId, false}));
    EXPECT_EQ(records[key(wsData)].typeName, "Widget[]");
    EXPECT_EQ(records[key(wsData)].size, 3 * sizeof(Widget));
    EXPECT_EQ(records[key(wsData)].id, firstId + 1);

    // Recording is on again, so the releases mark both records deleted while the records stay in
    // the table.
    memory::profilerEnabled = true;
    memory::Delete(w);
    memory::DeleteArray(ws);
    memory::profilerEnabled = false;
    records = memory::allocationRecords();
    EXPECT_TRUE(records[key(w)].deleted);
    EXPECT_TRUE(records[key(wsData)].deleted);
}

TEST(MemoryRecords, ABlockAtAnEarlierAddressOverwritesItsRecord) {
    const std::uint64_t address = 0x10000;  // never a real block: the table only keys on it
    memory::recordAllocation(address, "A", 4, "a.cpp", 1);
    memory::recordDeallocation(reinterpret_cast<void*>(address + memory::headerSize));
    auto records = memory::allocationRecords();
    EXPECT_TRUE(records[address].deleted);
    const std::uint64_t id = memory::nextAllocationId();
    // A new record at an address holding a deleted one replaces it with a fresh id and advances
    // the id counter by one.
    memory::recordAllocation(address, "B", 8, "b.cpp", 2);
    records = memory::allocationRecords();
    EXPECT_EQ(records[address], (memory::AllocationRecord{"B", 8, "b.cpp", 2, id, false}));
    EXPECT_EQ(memory::nextAllocationId(), id + 1);
    // A release of a block that was never recorded leaves the table alone.
    const std::size_t size = records.size();
    memory::recordDeallocation(reinterpret_cast<void*>(0x20000));
    EXPECT_EQ(memory::allocationRecords().size(), size);
}

TEST(MemoryTypeName, IsTheShortNameAsWritten) {
    EXPECT_EQ(memory::typeName<int>(), "int");
    EXPECT_EQ(memory::typeName<Widget>(), "Widget");
    EXPECT_EQ(memory::typeName<Widget*>(), "Widget*");
}

TEST(Mallocator, FollowsItsBlockRules) {
    Mallocator& m = Mallocator::instance();
    EXPECT_EQ(&m, &Mallocator::instance());
    EXPECT_EQ(&memory::globalAllocator(), static_cast<Allocator*>(&m));
    EXPECT_EQ(m.alignment(), 8u);

    // A zero-size request gives the empty block, which deallocate accepts.
    Block empty = m.allocate(0);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(m.deallocate(empty));

    Block b{};
    ASSERT_TRUE(m.reallocate(b, 16));  // from the empty block: a fresh block
    ASSERT_NE(b.data(), nullptr);
    EXPECT_EQ(b.size(), 16u);
    std::memset(b.data(), 0x5A, 16);
    ASSERT_TRUE(m.reallocate(b, 4096));  // contents survive growth
    EXPECT_EQ(b.size(), 4096u);
    EXPECT_EQ(std::to_integer<int>(b[15]), 0x5A);
    ASSERT_TRUE(m.reallocate(b, 0));  // size 0 releases
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.size(), 0u);

    // A request too large throws bad_alloc rather than returning an empty block.
    EXPECT_THROW(m.allocate(std::numeric_limits<std::uint64_t>::max()), std::bad_alloc);
}

// An allocator that refuses or counts, to see what the utilities do with it.
class FakeAllocator final : public Allocator {
public:
    // With `refuse` set, allocate returns an empty Block, and the counts show whether the helpers
    // called allocate and deallocate.
    bool refuse = false;
    int allocations = 0;
    int deallocations = 0;
    Block allocate(std::uint64_t size) override {
        ++allocations;
        return refuse ? Block{} : Mallocator::instance().allocate(size);
    }
    bool deallocate(Block block) override {
        ++deallocations;
        return Mallocator::instance().deallocate(block);
    }
    bool reallocate(Block& block, std::uint64_t newSize) override {
        return Mallocator::instance().reallocate(block, newSize);
    }
    unsigned alignment() override { return 8; }
};

TEST_F(MemoryNew, AllocatorUtilitiesMakeAndDispose) {
    FakeAllocator a;
    a.refuse = true;
    // With allocate refusing, make gives nullptr and makeArray an empty span, and neither throws.
    EXPECT_EQ(allocator::make<Derived>(a, 1), nullptr);
    EXPECT_TRUE(allocator::makeArray(a, 4).empty());
    a.refuse = false;

    const int allocationsBefore = a.allocations;
    // Zero elements never reach allocate.
    EXPECT_TRUE(allocator::makeArray(a, 0).empty());
    EXPECT_EQ(a.allocations, allocationsBefore);

    std::span<char> chars = allocator::makeArray(a, 5);
    ASSERT_EQ(chars.size(), 5u);
    for (char c : chars) EXPECT_EQ(c, static_cast<char>(0xFF));
    chars[0] = 'x';
    ASSERT_TRUE(allocator::resize(a, chars, 100));
    EXPECT_EQ(chars.size(), 100u);
    EXPECT_EQ(chars[0], 'x');
    // dispose releases the chars and resets the span to empty with a null pointer.
    allocator::dispose(a, chars);
    EXPECT_TRUE(chars.empty());
    EXPECT_EQ(chars.data(), nullptr);

    Interface* object = allocator::make<Derived>(a, 3);
    ASSERT_NE(object, nullptr);
    // Disposing through Interface* runs the whole destructor chain and nulls the caller's pointer.
    allocator::dispose(a, object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"Derived", "~Derived", "~Interface", "~Base"}));

    const int deallocationsBefore = a.deallocations;
    // A constructor that throws still gives its block back, with exactly one deallocation.
    EXPECT_THROW(allocator::make<Throwing>(a), std::runtime_error);
    EXPECT_EQ(a.deallocations, deallocationsBefore + 1);
}

// Another thread gets the same Mallocator instance as this one.
TEST(AllocatorDefault, IsTheHeapAllocatorOnEveryThread) {
    Allocator* mine = &allocator::defaultAllocator();
    Allocator* other = nullptr;
    std::thread([&] { other = &allocator::defaultAllocator(); }).join();
    EXPECT_EQ(mine, static_cast<Allocator*>(&Mallocator::instance()));
    EXPECT_EQ(other, mine);
}

}  // namespace
}  // namespace ostrel
