#include <ostrel/image/filteringthread.h>
#include <ostrel/image/image.h>

#include "support/deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace ostrel;

// Writes a result on the filter thread and records what the calling thread saw.
class CountingFilter : public FilteringThread {
public:
    using FilteringThread::FilteringThread;

    void process() override {
        filterThread = std::this_thread::get_id();
        // Keep running until progress has been reported at least once.
        testsupport::waitUntil([&] { return progressCalls.load() != 0; }, [] { std::this_thread::yield(); });
        result = 42;
    }
    void onProgress() override {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        progressCalls.fetch_add(1);
    }
    void onFinished() override {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        resultAtFinish = result;
    }

    std::thread::id caller = std::this_thread::get_id();
    std::thread::id filterThread;
    std::atomic<int> progressCalls{0};
    int result = 0;
    int resultAtFinish = 0;
};

TEST(FilteringThread, RunsTheFilterOnItsOwnThread) {
    CountingFilter filter(nullptr);
    EXPECT_EQ(filter.run(), nullptr);
    EXPECT_NE(filter.filterThread, std::thread::id());
    EXPECT_NE(filter.filterThread, filter.caller);
    EXPECT_GE(filter.progressCalls.load(), 1);
    EXPECT_EQ(filter.resultAtFinish, 42);

    // A second run starts the filter again.
    filter.result = 0;
    filter.run();
    EXPECT_EQ(filter.resultAtFinish, 42);
}

// The filter writes the output image on its thread; run hands it back.
TEST(FilteringThread, ReturnsTheOutputImage) {
    struct Invert : FilteringThread {
        Invert(Image<IntegerPixelFormat::L8>& source, Image<IntegerPixelFormat::L8>& output)
            : FilteringThread(&output), source(source), target(output) {}
        void process() override {
            for (const int y : image::yRange(source))
                for (const int x : image::xRange(source))
                    target.setPixel(Color4(255 - source.getPixel(x, y).x), x, y);
        }
        Image<IntegerPixelFormat::L8>& source;
        Image<IntegerPixelFormat::L8>& target;
    };
    Image<IntegerPixelFormat::L8> source(3, 2), output(3, 2);
    source.setPixel(Color4(200), 2, 1);
    Invert filter(source, output);
    EXPECT_EQ(filter.run(), &output);
    EXPECT_EQ(output.getPixel(2, 1).x, 55);
    EXPECT_EQ(output.getPixel(0, 0).x, 255);
}

// A run that cannot start its thread (here: a second run from the filter thread,
// whose thread is still running) has nothing running to wait for: it calls
// onFinished() and hands back the output all the same.
TEST(FilteringThread, ARunWhoseThreadCannotStartStillFinishes) {
    struct Nested : FilteringThread {
        using FilteringThread::FilteringThread;
        void process() override {
            if (nestedResult != nullptr || finishCalls != 0) return;
            nestedResult = run();
        }
        void onFinished() override { ++finishCalls; }
        SuperImage* nestedResult = nullptr;
        int finishCalls = 0;
    };
    Image<IntegerPixelFormat::L8> output(1, 1);
    Nested filter(&output);
    EXPECT_EQ(filter.run(), &output);
    EXPECT_EQ(filter.nestedResult, &output);
    EXPECT_EQ(filter.finishCalls, 2);
}

// A throwing progress report leaves run() only after the filter has ended, so
// destroying the filter right after is safe.
TEST(FilteringThread, ThrowingProgressWaitsForTheFilter) {
    struct Throwing : FilteringThread {
        using FilteringThread::FilteringThread;
        void process() override {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        }
        void onProgress() override { throw std::runtime_error("stop"); }
        std::atomic<bool> done{false};
    };
    Throwing filter(nullptr);
    EXPECT_THROW(filter.run(), std::runtime_error);
    EXPECT_TRUE(filter.done.load());
}

}  // namespace
