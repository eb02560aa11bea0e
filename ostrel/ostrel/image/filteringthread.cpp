#include <ostrel/image/filteringthread.h>

#include <ostrel/memory/memory.h>

#include <thread>

namespace ostrel {

FilteringThread::FilteringThread(SuperImage* output)
    : thread_(memory::New<Thread>([this] { threadBody(); })), output_(output) {}

FilteringThread::~FilteringThread() {
    // The thread calls back into this object: it must end before the object does.
    thread_->join();
    memory::Delete(thread_);
}

void FilteringThread::threadBody() {
    process();
}

SuperImage* FilteringThread::run() {
    // A thread that could not be started is not running: there is nothing to
    // report progress on or wait for, and the filter finishes as usual.
    if (thread_->start()) {
        try {
            while (thread_->isRunning()) {
                onProgress();
                // Give the core to the filter between reports instead of starving it.
                std::this_thread::yield();
            }
        } catch (...) {
            thread_->join();
            throw;
        }
        thread_->join();
    }
    onFinished();
    return output_;
}

}  // namespace ostrel
