// FilteringThread: runs an image filter on a thread of its own while the
// calling thread waits in run() and may report progress.
//
// A filter derives from this class and overrides process(), which runs on the
// filter thread and writes the output image, and optionally onProgress() and
// onFinished(), which run on the calling thread. The class takes no lock:
// whatever process() shares with onProgress() needs the filter's own hand-off
// (an atomic counter, for instance). Everything process() wrote is visible to
// onFinished() and to the caller of run().
//
// run() uses the filter until it returns, so neither process() nor the hooks
// delete the filter: whoever called run() deletes it afterwards, on that thread.
// The filter thread belongs to the filter and is never deleted by anyone else.
#pragma once

#include <ostrel/thread/thread.h>

namespace ostrel {

class SuperImage;

class FilteringThread {
public:
    // `output` is not owned; it is what run() hands back.
    explicit FilteringThread(SuperImage* output);
    FilteringThread(const FilteringThread&) = delete;
    FilteringThread& operator=(const FilteringThread&) = delete;
    // Waits for a filter thread that is still running before releasing it.
    virtual ~FilteringThread();

    // The body of the filter thread: calls process().
    virtual void threadBody();
    // Starts the filter thread, calls onProgress() over and over while it runs,
    // then onFinished(), and returns the output image. When no thread could be
    // started (the system refused, or this filter's thread is still running),
    // nothing runs: onFinished() is called and the output returned all the same.
    // Should onProgress() throw, the filter thread is waited for before the
    // exception leaves.
    virtual SuperImage* run();
    virtual void process() {}
    virtual void onProgress() {}
    virtual void onFinished() {}

    SuperImage* output() const noexcept { return output_; }

private:
    Thread* thread_;
    SuperImage* output_;
};

}  // namespace ostrel
