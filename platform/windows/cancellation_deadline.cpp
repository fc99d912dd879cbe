/*
 * Starts a thread that waits on the condition variable for at most the limit and cancels the
 * cancellable only when the limit passes first. The destructor sets stop_ under the mutex, wakes
 * the thread and joins it, so no cancel can follow destruction.
 */
#include "platform/windows/cancellation_deadline.h"

namespace platform {

CancellationDeadline::CancellationDeadline(GCancellable* cancellable,
                                           std::chrono::milliseconds limit)
    : thread_([this, cancellable, limit] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, limit, [this] { return stop_; })) {
              g_cancellable_cancel(cancellable);
          }
      }) {}

CancellationDeadline::~CancellationDeadline() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_one();
    thread_.join();
}

}  // namespace platform
