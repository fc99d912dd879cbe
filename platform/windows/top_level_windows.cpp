/*
 * Finds top-level client windows on the X display and acts on them, in the manner of Windows'
 * FindWindow, EnumWindows, GetWindowText and IsWindow, plus a polite close request. Each public
 * call opens its own XConnection, interns the atoms it needs and walks the root's children topmost
 * first. A child carrying WM_STATE is taken as it is; otherwise frames are searched down to
 * FRAME_DEPTH levels for managed clients. A frame holding none is taken only when it looks shown
 * without a window manager. Titles and classes are compared case-insensitively for ASCII letters
 * only.
 */
#include "platform/windows/top_level_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "platform/windows/x_connection.h"

namespace platform {
namespace {

// How deep below a root window a window manager's frame may hold its client.
constexpr int FRAME_DEPTH = 3;

// All six atoms are interned in a single XInternAtoms round trip, so the order of the names must
// match the indexes read back into the fields.
struct Atoms {
    Atom wmState = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom wmDeleteWindow = 0;
    Atom wmProtocols = 0;
    Atom netWmPid = 0;

    explicit Atoms(Display* display) {
        const char* names[] = {"WM_STATE",         "_NET_WM_NAME", "UTF8_STRING",
                               "WM_DELETE_WINDOW", "WM_PROTOCOLS", "_NET_WM_PID"};
        Atom atoms[std::size(names)] = {};
        XInternAtoms(display, const_cast<char**>(names), std::size(names), False, atoms);
        wmState = atoms[0];
        netWmName = atoms[1];
        utf8String = atoms[2];
        wmDeleteWindow = atoms[3];
        wmProtocols = atoms[4];
        netWmPid = atoms[5];
    }
};

// The window's children, topmost first.
std::vector<Window> Children(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree lists children from bottom to top, hence the reversal below. A failed query
    // yields an empty list, which the callers treat as a window with no children.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return {};
    std::vector<Window> result(children, children + count);
    if (children) XFree(children);
    std::reverse(result.begin(), result.end());
    return result;
}

// The property's bytes when the window has it with the given type.
std::optional<std::string> Property(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1 << 20 allows 4 MiB. Only 8-bit data of exactly
    // the requested type counts, and the data null check keeps an empty property from being built
    // out of a null pointer.
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 20, False, type,
                                          &actualType, &format, &items, &remaining, &data);
    std::optional<std::string> result;
    if (status == Success && actualType == type && format == 8)
        result.emplace(reinterpret_cast<const char*>(data), data ? items : 0);
    if (data) XFree(data);
    return result;
}

bool HasProperty(Display* display, Window window, Atom property) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asking for zero length still reports the property's type, so actualType stays 0 (None)
    // exactly when the window lacks the property.
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                          &actualType, &format, &items, &remaining, &data);
    if (data) XFree(data);
    return status == Success && actualType != 0;
}

// A window shown while no window manager runs: mapped, with a class, not a menu or a tip.
bool ShownWithoutManager(Display* display, Window window) {
    XWindowAttributes attributes{};
    return HasProperty(display, window, XA_WM_CLASS) &&
           XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state != IsUnmapped && !attributes.override_redirect;
}

// The managed windows inside a window manager's frame, topmost first.
void ClientsWithin(Display* display, const Atoms& atoms, Window frame, int depth,
                   std::vector<Window>& found) {
    // The walk stops descending at a window with WM_STATE. With FRAME_DEPTH 3 it looks at
    // children, grandchildren and great-grandchildren of the frame, and no deeper.
    for (Window child : Children(display, frame)) {
        if (HasProperty(display, child, atoms.wmState))
            found.push_back(child);
        else if (depth > 1)
            ClientsWithin(display, atoms, child, depth - 1, found);
    }
}

std::vector<Window> TopLevels(Display* display, const Atoms& atoms) {
    std::vector<Window> found;
    for (Window window : Children(display, DefaultRootWindow(display))) {
        if (HasProperty(display, window, atoms.wmState)) {
            found.push_back(window);
            continue;
        }
        // Comparing with before lets the fallback apply only when the frame held no managed
        // client, so a frame and its client are never both listed.
        const std::size_t before = found.size();
        ClientsWithin(display, atoms, window, FRAME_DEPTH, found);
        if (found.size() == before && ShownWithoutManager(display, window)) found.push_back(window);
    }
    return found;
}

// WM_NAME in whichever encoding its owner chose (STRING, COMPOUND_TEXT, UTF8_STRING).
std::optional<std::u16string> WmName(Display* display, Window window) {
    XTextProperty text{};
    if (!XGetWMName(display, window, &text)) return std::nullopt;
    std::optional<std::u16string> name;
    char** list = nullptr;
    int count = 0;
    // Xutf8TextPropertyToTextList returns a negative value on failure and otherwise Success or a
    // count of characters it could not convert, so >= Success also accepts partial conversions. A
    // conversion yielding no strings gives an empty name, not nullopt.
    if (text.value && Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success)
        name = count > 0 && list ? FromUtf8(list[0]) : u"";
    if (list) XFreeStringList(list);
    if (text.value) XFree(text.value);
    return name;
}

std::optional<std::u16string> NetWmName(Display* display, const Atoms& atoms, Window window) {
    std::optional<std::string> name = Property(display, window, atoms.netWmName, atoms.utf8String);
    if (!name) return std::nullopt;
    return FromUtf8(*name);
}

bool SameText(std::u16string_view a, std::u16string_view b) {
    // Only A to Z are folded, so non-ASCII letters must match exactly. Texts of different lengths
    // never match.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return std::ranges::equal(a, b, [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

bool ClassMatches(Display* display, Window window, std::u16string_view className) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    // Either part of WM_CLASS may match: a hint with instance "term" and class "Term" matches
    // "TERM" both ways.
    const bool matches = (hint.res_class && SameText(FromUtf8(hint.res_class), className)) ||
                         (hint.res_name && SameText(FromUtf8(hint.res_name), className));
    if (hint.res_class) XFree(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    return matches;
}

bool TitleMatches(Display* display, const Atoms& atoms, Window window, std::u16string_view title) {
    // Both names are read before any comparison, _NET_WM_NAME first. Either one matching the title
    // is enough.
    for (const auto& name : {NetWmName(display, atoms, window), WmName(display, window)})
        if (name && SameText(*name, title)) return true;
    return false;
}

// The process id in _NET_WM_PID (a CARDINAL); nothing when the window lacks it.
std::optional<long> WindowPid(Display* display, const Atoms& atoms, Window window) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // A length of 1 asks for a single 32-bit item. Any other type, format or count leaves the pid
    // empty.
    const int status = XGetWindowProperty(display, window, atoms.netWmPid, 0, 1, False, XA_CARDINAL,
                                          &actualType, &format, &items, &remaining, &data);
    std::optional<long> pid;
    // Xlib hands 32-bit items over as longs.
    if (status == Success && actualType == XA_CARDINAL && format == 32 && items == 1 && data)
        pid = *reinterpret_cast<const long*>(data);
    if (data) XFree(data);
    return pid;
}

// Whether the window's program runs on this machine, as far as WM_CLIENT_MACHINE says: a
// window without it is taken to be local.
bool OnThisMachine(Display* display, Window window) {
    std::optional<std::string> machine = Property(display, window, XA_WM_CLIENT_MACHINE, XA_STRING);
    if (!machine) return true;
    char host[HOST_NAME_MAX + 1] = {};
    // Passing sizeof host - 1 keeps the final zero even when the name is cut short. When the host
    // name cannot be read, the window counts as local.
    if (::gethostname(host, sizeof host - 1) != 0) return true;
    // The comparison is exact and case-sensitive.
    return *machine == host;
}

}  // namespace

// Returns the first match in topmost-first order. A null className or title matches any window, so
// with both null the topmost window is returned. An empty result means there is no display or no
// match.
TopLevelWindow FindWindowW(const char16_t* className, const char16_t* title) {
    XConnection connection;
    Display* display = connection.Get();
    if (!display) return {};
    const Atoms atoms(display);
    for (Window window : TopLevels(display, atoms)) {
        if (className && !ClassMatches(display, window, className)) continue;
        if (title && !TitleMatches(display, atoms, window, title)) continue;
        return {window};
    }
    return {};
}

// The list is collected first and the connection is dropped before any callback runs. A callback
// returning false stops the walk and makes the result false, as a missing display does.
bool EnumWindows(const std::function<bool(TopLevelWindow)>& callback) {
    std::vector<Window> windows;
    {
        XConnection connection;
        if (!connection.Get()) return false;
        windows = TopLevels(connection.Get(), Atoms(connection.Get()));
    }
    // The callback may use the display itself, so it runs without the connection held.
    for (Window window : windows)
        if (!callback({window})) return false;
    return true;
}

std::vector<TopLevelWindow> WindowsOfProcess(pid_t pid) {
    // A pid of zero or below matches nothing. A window counts only when its _NET_WM_PID equals pid
    // and its WM_CLIENT_MACHINE, if present, names this host, since the same pid on another
    // machine is a different process.
    if (pid <= 0) return {};
    XConnection connection;
    Display* display = connection.Get();
    if (!display) return {};
    const Atoms atoms(display);
    std::vector<TopLevelWindow> windows;
    for (Window window : TopLevels(display, atoms)) {
        if (WindowPid(display, atoms, window) == pid && OnThisMachine(display, window))
            windows.push_back({window});
    }
    return windows;
}

std::u16string GetWindowTextW(TopLevelWindow window) {
    XConnection connection;
    Display* display = connection.Get();
    if (!display || !window) return {};
    // _NET_WM_NAME wins whenever the window has it, even when it is empty. Otherwise WM_NAME is
    // used, and an empty string when neither can be read.
    if (auto name = NetWmName(display, Atoms(display), window.id)) return *name;
    return WmName(display, window.id).value_or(u"");
}

bool IsWindow(TopLevelWindow window) {
    XConnection connection;
    XWindowAttributes attributes{};
    // The window counts only when the attribute query succeeds and the connection reports no
    // failure after it.
    return connection.Get() && window &&
           XGetWindowAttributes(connection.Get(), window.id, &attributes) && !connection.Failed();
}

bool CloseTopLevelWindow(TopLevelWindow window) {
    XConnection connection;
    Display* display = connection.Get();
    if (!display || !window) return false;
    const Atoms atoms(display);
    Atom* protocols = nullptr;
    int count = 0;
    // Only a window that lists WM_DELETE_WINDOW in its WM_PROTOCOLS is asked to close. For any
    // other window the result is false and nothing is sent.
    if (!XGetWMProtocols(display, window.id, &protocols, &count)) return false;
    const bool takesClose =
        std::find(protocols, protocols + count, atoms.wmDeleteWindow) != protocols + count;
    if (protocols) XFree(protocols);
    if (!takesClose) return false;

    // This is the ICCCM form of the request: a WM_PROTOCOLS client message whose first datum is
    // WM_DELETE_WINDOW and whose second is the timestamp. It is sent to the window itself with an
    // empty event mask, which delivers it to the window's owner.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = atoms.wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atoms.wmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // True means only that the message went out with no reported error, not that the window has
    // closed; its owner may still ask the user or refuse.
    return XSendEvent(display, window.id, False, NoEventMask, &event) && !connection.Failed();
}

}  // namespace platform
