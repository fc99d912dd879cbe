#include "platform/windows/x_connection.h"

namespace platform {
namespace {

std::mutex holding;
Display* connection = nullptr;
XErrorHandler outerHandler = nullptr;
bool failed = false;

// Errors on this connection are noted; those on other connections (GDK's) go on to the
// handler that was in place before.
int NoteError(Display* display, XErrorEvent* error) {
    if (display == connection) {
        failed = true;
        return 0;
    }
    return outerHandler ? outerHandler(display, error) : 0;
}

}  // namespace

XConnection::XConnection() : lock_(holding) {
    if (!connection) connection = XOpenDisplay(nullptr);
    display_ = connection;
    if (!display_) return;
    previous_ = XSetErrorHandler(NoteError);
    outerHandler = previous_;
    failed = false;
}

XConnection::~XConnection() {
    if (!display_) return;
    XSync(display_, False);
    XSetErrorHandler(previous_);
    outerHandler = nullptr;
}

bool XConnection::Failed() {
    if (!display_) return true;
    XSync(display_, False);
    const bool result = failed;
    failed = false;
    return result;
}

}  // namespace platform
