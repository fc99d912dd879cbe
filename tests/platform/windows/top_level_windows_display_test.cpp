// Finding, reading and closing other programs' windows, shown here by windows this test
// makes on a connection of its own, laid out as programs and window managers lay them out.

#include <gtest/gtest.h>

#include "platform/windows/top_level_windows.h"

// After gtest: Xlib defines macros such as Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Each test opens its own X connection in SetUp and closes it in TearDown; windows made here
// belong to that connection and are destroyed with it under the default close-down mode, so one
// test's windows do not linger into the next.
class TopLevelWindows : public testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override { XCloseDisplay(display_); }

    Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

    // A window with a class and title, as a program makes its main window.
    Window Make(Window parent, const std::string& className, bool mapped,
                bool overrideRedirect = false) {
        // Zero-initialised so that only override_redirect, the single attribute named in the value
        // mask, is applied.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect;
        const Window window =
            XCreateWindow(display_, parent, 10, 10, 100, 80, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect, &attributes);
        // The instance name is always the class with a prefix, so the matching test can look a
        // window up by either; XClassHint takes non-const char pointers, hence the local string
        // and the cast.
        std::string instance = "instance-" + className;
        XClassHint hint{instance.data(), const_cast<char*>(className.c_str())};
        XSetClassHint(display_, window, &hint);
        if (mapped) XMapWindow(display_, window);
        // Each helper ends with XSync so the server has applied the change before the code under
        // test reads it over its own connection; without it the request could still sit in this
        // client's output buffer.
        XSync(display_, False);
        return window;
    }

    // What a window manager puts on the windows it manages (1 normal, 3 iconic).
    void SetWmState(Window window, long state) {
        // WM_STATE holds two 32-bit items, the state and an icon window (0 for none); Xlib takes
        // format-32 data as an array of long, hence the long type here and in SetPid.
        const long value[2] = {state, 0};
        const Atom wmState = Intern("WM_STATE");
        XChangeProperty(display_, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
        XSync(display_, False);
    }

    void SetNetWmName(Window window, const std::string& utf8) {
        XChangeProperty(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                        utf8.size());
        XSync(display_, False);
    }

    void SetWmName(Window window, const std::string& latin1) {
        XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), latin1.size());
        XSync(display_, False);
    }

    void SetPid(Window window, long pid) {
        XChangeProperty(display_, window, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XSync(display_, False);
    }

    void SetClientMachine(Window window, const std::string& host) {
        XChangeProperty(display_, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host.data()), host.size());
        XSync(display_, False);
    }

    // Collects ids in the order EnumWindows visits them; returning true asks it to go on to the
    // next window.
    static std::vector<unsigned long> Enumerated() {
        std::vector<unsigned long> windows;
        EnumWindows([&](TopLevelWindow window) {
            windows.push_back(window.id);
            return true;
        });
        return windows;
    }

    static bool Contains(const std::vector<unsigned long>& windows, Window window) {
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    Display* display_ = nullptr;
};

// By the table, a window counts as top level when it has WM_STATE wherever it sits, or when it is
// a mapped, non-override-redirect direct child of the root; so an iconic unmapped window counts,
// and inside a frame the client counts while the frame never does.
TEST_F(TopLevelWindows, AreTheWindowsProgramsHaveShownWithOrWithoutAWindowManager) {
    const Window root = DefaultRootWindow(display_);
    const struct {
        const char* layout;
        bool inFrame, mapped, overrideRedirect;
        long wmState;  // 0: none
        bool topLevel;
    } cases[] = {
        {"shown, no window manager", false, true, false, 0, true},
        {"never shown (like a toolkit's leader window)", false, false, false, 0, false},
        {"a menu or tooltip", false, true, true, 0, false},
        {"managed at the root, iconic", false, false, false, 3, true},
        {"managed at the root, shown", false, true, false, 1, true},
        {"managed inside a frame", true, true, false, 1, true},
        {"a child window inside another window", true, true, false, 0, false},
    };
    // Every row gets its own class name because windows from earlier rows stay on the screen, and
    // a shared name could make FindWindowW return one of them.
    int row = 0;
    for (const auto& c : cases) {
        const std::string className = "Kelmora Layout " + std::to_string(++row);
        Window frame = 0;
        // The frame is a bare mapped child of the root with no class or WM_STATE, the way a window
        // manager's frame looks to other clients.
        if (c.inFrame) frame = XCreateSimpleWindow(display_, root, 0, 0, 200, 200, 0, 0, 0);
        if (frame) XMapWindow(display_, frame);
        const Window window = Make(frame ? frame : root, className, c.mapped, c.overrideRedirect);
        if (c.wmState) SetWmState(window, c.wmState);

        const std::u16string name(className.begin(), className.end());
        const TopLevelWindow found = FindWindowW(name.c_str(), nullptr);
        // A TopLevelWindow with id 0 is what the test expects when nothing is found.
        EXPECT_EQ(found, TopLevelWindow{c.topLevel ? window : 0}) << c.layout;
        EXPECT_EQ(Contains(Enumerated(), window), c.topLevel) << c.layout;
        EXPECT_FALSE(frame && Contains(Enumerated(), frame)) << c.layout;
    }
}

// By these cases, a class matches either the class or the instance name and a title matches either
// the UTF-8 or the old name, both ignoring ASCII case; when class and title are both given both
// must match, and part of a string never matches.
TEST_F(TopLevelWindows, MatchClassOrInstanceAndEitherTitleIgnoringAsciiCase) {
    const Window window = Make(DefaultRootWindow(display_), "Kelmora Mailer Class", true);
    SetNetWmName(window, "受信トレイ - Windows メール");
    SetWmName(window, "Inbox - Windows Mail");
    const struct {
        const char16_t* className;
        const char16_t* title;
        bool found;
    } cases[] = {
        {u"Kelmora Mailer Class", nullptr, true},
        {u"instance-Kelmora Mailer Class", nullptr, true},
        {u"KELMORA mailer CLASS", nullptr, true},
        {nullptr, u"受信トレイ - Windows メール", true},
        {nullptr, u"inbox - windows mail", true},
        {u"Kelmora Mailer Class", u"Inbox - Windows Mail", true},
        {u"Kelmora Mailer", nullptr, false},
        {u"Kelmora Mailer Class", u"受信トレイ", false},
        {u"Kelmora Other Class", u"Inbox - Windows Mail", false},
        {u"No Window Has This Class", nullptr, false},
    };
    for (const auto& c : cases) {
        const TopLevelWindow expected{c.found ? window : 0};
        // &c - cases is the row index, printed so a failure names its case.
        EXPECT_EQ(FindWindowW(c.className, c.title), expected)
            << (c.className ? "class given" : "any class") << ", case " << &c - cases;
    }
}

// Of two mapped siblings the one created later is on top; after raising the lower one, FindWindowW
// follows the new stacking order, and enumeration visits windows from the top down.
TEST_F(TopLevelWindows, TheTopmostComesFirst) {
    const Window root = DefaultRootWindow(display_);
    const Window lower = Make(root, "Kelmora Stacked", true);
    const Window upper = Make(root, "Kelmora Stacked", true);
    EXPECT_EQ(FindWindowW(u"Kelmora Stacked", nullptr), TopLevelWindow{upper});
    XRaiseWindow(display_, lower);
    XSync(display_, False);
    EXPECT_EQ(FindWindowW(u"Kelmora Stacked", nullptr), TopLevelWindow{lower});

    const std::vector<unsigned long> all = Enumerated();
    const auto at = [&](Window w) { return std::find(all.begin(), all.end(), w) - all.begin(); };
    EXPECT_LT(at(lower), at(upper));

    // The callback returns false on its first call, since ++visited is then 1, so the walk stops
    // after one window and EnumWindows reports false.
    int visited = 0;
    EXPECT_FALSE(EnumWindows([&](TopLevelWindow) { return ++visited == 0; }));
    EXPECT_EQ(visited, 1);
}

// _NET_WM_NAME wins when both names are set, and WM_NAME alone is read as Latin-1; a window with
// no name, a destroyed window and the empty id all give an empty string, and a destroyed window is
// not found by its former title.
TEST_F(TopLevelWindows, TitleIsTheUtf8NameElseTheOldName) {
    const Window root = DefaultRootWindow(display_);
    const Window both = Make(root, "Kelmora Titled", true);
    SetNetWmName(both, "Windows メール");
    SetWmName(both, "Windows Mail");
    const Window old = Make(root, "Kelmora Titled", true);
    // The literal is split after the second escape because a hex escape would otherwise take the
    // following c, itself a hex digit, into its value.
    SetWmName(old,
              "Bo\xEEte de r\xE9"
              "ception");
    const Window untitled = Make(root, "Kelmora Titled", true);
    const Window gone = Make(root, "Kelmora Titled", true);
    SetNetWmName(gone, "gone");
    XDestroyWindow(display_, gone);
    XSync(display_, False);

    EXPECT_EQ(GetWindowTextW({both}), u"Windows メール");
    EXPECT_EQ(GetWindowTextW({old}), u"Boîte de réception");
    EXPECT_EQ(GetWindowTextW({untitled}), u"");
    EXPECT_EQ(GetWindowTextW({gone}), u"");
    EXPECT_EQ(GetWindowTextW({}), u"");
    EXPECT_EQ(FindWindowW(nullptr, u"gone"), TopLevelWindow{});
}

// Only a window listing WM_DELETE_WINDOW in WM_PROTOCOLS is sent the request; one with no
// protocols or with other protocols gets false and stays, so the mere presence of the property is
// not enough.
TEST_F(TopLevelWindows, CloseSendsDeleteWindowToWindowsThatTakeIt) {
    const Window root = DefaultRootWindow(display_);
    const Window takes = Make(root, "Kelmora Closable", true);
    Atom deleteWindow = Intern("WM_DELETE_WINDOW");
    XSetWMProtocols(display_, takes, &deleteWindow, 1);
    const Window withoutProtocols = Make(root, "Kelmora Not Closable", true);
    const Window otherProtocols = Make(root, "Kelmora Not Closable", true);
    Atom takeFocus = Intern("WM_TAKE_FOCUS");
    XSetWMProtocols(display_, otherProtocols, &takeFocus, 1);
    XSync(display_, False);

    for (Window refuses : {withoutProtocols, otherProtocols}) {
        EXPECT_FALSE(CloseTopLevelWindow({refuses}));
        EXPECT_TRUE(IsWindow({refuses})) << "a window that does not take the request stays";
    }
    ASSERT_TRUE(CloseTopLevelWindow({takes}));

    // The request arrives on this connection, which owns the window; XCheckTypedWindowEvent does
    // not block, so it is polled every 10 ms for up to 5 seconds.
    XEvent event{};
    const auto end = std::chrono::steady_clock::now() + 5s;
    bool received = false;
    while (!received && std::chrono::steady_clock::now() < end) {
        received = XCheckTypedWindowEvent(display_, takes, ClientMessage, &event);
        if (!received) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(received);
    // The message must take the client-message form: type WM_PROTOCOLS, format 32, the protocol
    // atom as first item.
    EXPECT_EQ(event.xclient.message_type, Intern("WM_PROTOCOLS"));
    EXPECT_EQ(event.xclient.format, 32);
    EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]), deleteWindow);

    // Once destroyed, the window is no longer a window and cannot be closed, and the empty id is
    // never a window.
    XDestroyWindow(display_, takes);
    XSync(display_, False);
    EXPECT_FALSE(IsWindow({takes}));
    EXPECT_FALSE(CloseTopLevelWindow({takes}));
    EXPECT_FALSE(IsWindow({}));
}

// By the expectations, a process's windows are the shown ones whose _NET_WM_PID matches and whose
// WM_CLIENT_MACHINE is absent or equal to this host, listed topmost first: local was made after
// lower, so it comes first.
TEST_F(TopLevelWindows, OfAProcessAreItsShownWindowsOnThisMachine) {
    const Window root = DefaultRootWindow(display_);
    char host[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer leaves the last byte zero, so the name stays
    // terminated even if gethostname truncates it.
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    constexpr long kPid = 4000001, kOtherPid = 4000002;  // above any real pid: no clash

    const Window lower = Make(root, "Kelmora Pid", true);
    SetPid(lower, kPid);
    const Window local = Make(root, "Kelmora Pid", true);
    SetPid(local, kPid);
    SetClientMachine(local, host);
    const Window remote = Make(root, "Kelmora Pid", true);
    SetPid(remote, kPid);
    SetClientMachine(remote, "elsewhere.invalid");
    const Window hidden = Make(root, "Kelmora Pid", false);  // never shown
    SetPid(hidden, kPid);
    const Window other = Make(root, "Kelmora Pid", true);
    SetPid(other, kOtherPid);
    Make(root, "Kelmora Pid", true);  // without _NET_WM_PID

    const auto ids = [](const std::vector<TopLevelWindow>& windows) {
        std::vector<unsigned long> result;
        for (TopLevelWindow window : windows) result.push_back(window.id);
        return result;
    };
    EXPECT_EQ(ids(WindowsOfProcess(kPid)), (std::vector<unsigned long>{local, lower}));
    EXPECT_EQ(ids(WindowsOfProcess(kOtherPid)), (std::vector<unsigned long>{other}));
    EXPECT_TRUE(WindowsOfProcess(4000003).empty());
    EXPECT_TRUE(WindowsOfProcess(0).empty());
    EXPECT_TRUE(WindowsOfProcess(-1).empty());
}

}  // namespace
}  // namespace platform
