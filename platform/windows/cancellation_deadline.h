#pragma once
// A limit on a blocking GIO call: the cancellable is cancelled when the limit passes before
// the deadline goes, so that a bus or a service that accepts a call and never answers
// cannot hold the wizard.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

class CancellationDeadline {
  public:
    CancellationDeadline(GCancellable* cancellable, std::chrono::milliseconds limit);
    ~CancellationDeadline();
    CancellationDeadline(const CancellationDeadline&) = delete;
    CancellationDeadline& operator=(const CancellationDeadline&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platform
