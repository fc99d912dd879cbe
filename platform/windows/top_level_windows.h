#pragma once
// Other programs' main windows on the X display: finding them by class and title, reading
// their titles and asking them to close, as FindWindowW, EnumWindows, GetWindowTextW and
// WM_CLOSE do on Windows.
//
// A window's class is its WM_CLASS: a class given matches the class part or the instance
// part. Its title is _NET_WM_NAME (UTF-8), or WM_NAME when that is missing. Classes and
// titles compare as Windows compares them, without regard to the case of ASCII letters.
//
// Top-level windows are the windows a program has shown: with a window manager, the
// windows that carry WM_STATE, found at the root or, when the manager wraps them in frames,
// inside the frames; without one, the root's mapped children that carry WM_CLASS. Order:
// topmost first. Where there is no display, no window is found and nothing is closed.
//
// These are other programs' X windows; the program's own dialog is an HWND
// (window_messages.h), which these operations never take.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

// A top-level window of any program on the display: its X window id; 0 is no window.
struct TopLevelWindow {
    unsigned long id = 0;

    explicit operator bool() const { return id != 0; }
    friend bool operator==(TopLevelWindow, TopLevelWindow) = default;
};

// The topmost window whose class and title match; a null class or title matches any.
// No window found gives the empty TopLevelWindow.
TopLevelWindow FindWindowW(const char16_t* className, const char16_t* title);

// Calls the callback for each top-level window, topmost first, until it returns false.
// True when every window was visited.
bool EnumWindows(const std::function<bool(TopLevelWindow)>& callback);

// The top-level windows that carry the process id `pid` in _NET_WM_PID, as the toolkits set
// it on the windows a program shows, topmost first. Windows without it are not counted, nor
// are those of a process of that id on another machine (their WM_CLIENT_MACHINE names
// another host). None for a pid of 0 or less.
std::vector<TopLevelWindow> WindowsOfProcess(pid_t pid);

// The window's title; empty for a window without one or one that no longer exists.
std::u16string GetWindowTextW(TopLevelWindow window);

// Whether the window still exists on the display.
bool IsWindow(TopLevelWindow window);

// WM_CLOSE: asks the window to close with WM_DELETE_WINDOW. False when the window does not
// take that request (it lacks WM_DELETE_WINDOW in WM_PROTOCOLS; it is not killed instead)
// or no longer exists. The request is delivered when this returns; the window handles it
// in its own time, so a caller that must wait for it to go polls IsWindow.
bool CloseTopLevelWindow(TopLevelWindow window);

}  // namespace platform
