#pragma once
// Window messages between threads. A window that receives messages registers itself and
// gets a handle; any thread may send it a message. Sending runs the window's handler on the
// user-interface thread and blocks the sender until the handler has returned, as
// SendMessage does, also when that thread is not turning its loop at the moment (the sender
// then waits until it does); sent from the user-interface thread itself, the handler runs at
// once.
// A message to a window that no longer exists returns 0 without running anything.

#include <cstdint>
#include <functional>

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr unsigned WM_USER = 0x0400;

// A window's handle: an id that stays unique for the life of the process.
using HWND = std::uint64_t;

using MessageHandler = std::function<LRESULT(unsigned message, WPARAM, LPARAM)>;

// Must be called once on the user-interface thread, before any message is sent.
void MarkUserInterfaceThread();

// True on the thread marked as the user-interface thread.
bool IsUserInterfaceThread();

HWND RegisterMessageWindow(MessageHandler handler);
void UnregisterMessageWindow(HWND window);

LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
