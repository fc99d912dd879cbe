#pragma once
// The program's own connection to the X display, apart from GDK's, for looking at other
// programs' windows. A request that fails (typically on a window that has just gone) is
// noted instead of ending the program, as Xlib's default error handler would.

#include <X11/Xlib.h>

#include <mutex>

namespace platform {

// Holds the connection for one series of requests; one holder at a time in the process.
// The connection is opened on first use and kept; where there is no display, Get() is null
// (and another try is made by the next holder).
class XConnection {
  public:
    XConnection();
    // Waits for the server's answers, so no error arrives after the holder has gone.
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* Get() const { return display_; }
    // Whether a request made since the last call failed; waits for the server's answers.
    bool Failed();

  private:
    std::unique_lock<std::mutex> lock_;
    Display* display_ = nullptr;
    XErrorHandler previous_ = nullptr;
};

}  // namespace platform
