#include "platform/html/screenshot_tour.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/html/html_dialog.h"
#include "platform/html/html_dialog_window.h"
#include "platform/html/screenshot.h"

namespace platform {
namespace {

// Time for the page to paint and load its images before the first picture.
constexpr guint kSettleMilliseconds = 800;
// How often the tour looks whether the click has been handled.
constexpr guint kWatchMilliseconds = 20;
// The longest the tour waits for a click's handling; then it takes the picture anyway.
constexpr gint64 kClickDeadlineMicroseconds = 120 * G_USEC_PER_SEC;
// The engine draws the page in a process of its own, and its frames reach the window some
// time after the page has drawn them. How often the tour looks at the window, and the
// longest it waits for the window to show what the click changed.
constexpr guint kLookMilliseconds = 50;
constexpr gint64 kShowDeadlineMicroseconds = 30 * G_USEC_PER_SEC;

// Resolves once the page's images and fonts are there and two frames have been drawn, so
// that what the click changed is drawn by the page.
constexpr const char* kPainted = R"(
    await Promise.all(Array.from(document.images).filter(i => !i.complete).map(
        i => new Promise(done => {
            i.addEventListener('load', done, {once: true});
            i.addEventListener('error', done, {once: true});
        })));
    await document.fonts.ready;
    await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));
    return 'painted';
)";

struct Tour {
    HtmlDialogWindow& window;
    HtmlDialog& dialog;
    std::string first;
    const char* click;
    unsigned long handledBefore = 0;
    gint64 deadline = 0;
    GdkPixbuf* firstPicture = nullptr;  // what the window showed before the click
    GdkPixbuf* lastLook = nullptr;      // what it showed at the last look

    ~Tour() {
        if (firstPicture) g_object_unref(firstPicture);
        if (lastLook) g_object_unref(lastLook);
    }
};

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The element id to click, if it is a plain one (it goes into the script text).
const char* ElementToClick() {
    const char* id = Variable("KELMORA_SCREENSHOT_CLICK");
    if (!id) return nullptr;
    for (const char* c = id; *c; ++c) {
        if (!g_ascii_isalnum(*c) && *c != '_' && *c != '-') return nullptr;
    }
    return id;
}

std::string SecondPicturePath(const std::string& first, const std::string& id) {
    const std::filesystem::path path(first);
    return (path.parent_path() / (path.stem().string() + "-" + id + path.extension().string()))
        .string();
}

void Save(GdkPixbuf* picture, const std::string& path) {
    if (SavePicture(picture, path.c_str())) {
        std::printf("Screenshot of the wizard saved to %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "Could not save a screenshot to %s\n", path.c_str());
    }
    std::fflush(stdout);
}

void End(Tour* tour) {
    tour->dialog.EndDialog(IDCANCEL);
    delete tour;
}

void Click(Tour* tour);

// The window shows the page's last frame, not one on its way to it, once its picture has
// stayed the same from one look to the next; after the click, it must also differ from the
// picture before it. Then the picture is saved, and the tour goes on.
gboolean LookAtWindow(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    GdkPixbuf* picture = WindowPicture(tour->window.Window());
    const bool clicked = tour->firstPicture != nullptr;
    const bool shown = picture && SamePicture(picture, tour->lastLook) &&
                       !(clicked && SamePicture(picture, tour->firstPicture));
    if (tour->lastLook) g_object_unref(tour->lastLook);
    tour->lastLook = picture;
    if (!shown && g_get_monotonic_time() < tour->deadline) return G_SOURCE_CONTINUE;
    if (clicked) {
        Save(picture, SecondPicturePath(tour->first, tour->click));
        End(tour);
    } else {
        tour->firstPicture = tour->lastLook;
        tour->lastLook = nullptr;
        Save(tour->firstPicture, tour->first);
        Click(tour);
    }
    return G_SOURCE_REMOVE;
}

// Once the page has drawn what is to be seen, the tour looks at the window until it shows it.
void WhenPainted(Tour* tour) {
    tour->dialog.RunScript(kPainted);
    tour->deadline = g_get_monotonic_time() + kShowDeadlineMicroseconds;
    g_timeout_add(kLookMilliseconds, LookAtWindow, tour);
}

gboolean WatchClick(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    const bool handled =
        tour->window.HandledClicks() > tour->handledBefore && !tour->window.ClicksHeld();
    if (!handled && g_get_monotonic_time() < tour->deadline) return G_SOURCE_CONTINUE;
    WhenPainted(tour);
    return G_SOURCE_REMOVE;
}

void Click(Tour* tour) {
    if (!tour->click) return End(tour);
    tour->handledBefore = tour->window.HandledClicks();
    tour->deadline = g_get_monotonic_time() + kClickDeadlineMicroseconds;
    const std::string script = "const e = document.getElementById('" + std::string(tour->click) +
                               "'); if (!e) return 'missing'; e.click(); return 'clicked';";
    if (tour->dialog.RunScript(script.c_str()) != "clicked") {
        // Nothing changes: the window as it is.
        Save(tour->firstPicture, SecondPicturePath(tour->first, tour->click));
        End(tour);
    } else {
        g_timeout_add(kWatchMilliseconds, WatchClick, tour);
    }
}

gboolean FirstPicture(gpointer data) {
    WhenPainted(static_cast<Tour*>(data));
    return G_SOURCE_REMOVE;
}

}  // namespace

bool ScreenshotTourRequested() { return Variable("KELMORA_SCREENSHOT") != nullptr; }

void StartScreenshotTour(HtmlDialogWindow& window, HtmlDialog& dialog) {
    static bool started = false;
    if (started || !ScreenshotTourRequested()) return;
    started = true;
    g_timeout_add(kSettleMilliseconds, FirstPicture,
                  new Tour{window, dialog, Variable("KELMORA_SCREENSHOT"), ElementToClick()});
}

}  // namespace platform
