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

// Resolves once the page's images and fonts are there and two frames have been drawn, so
// that what the click changed is on the screen.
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
    gulong afterPaint = 0;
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

void Save(GtkWindow* window, const std::string& path) {
    if (SaveWindowScreenshot(window, path.c_str())) {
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

gboolean SaveSecondPicture(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    Save(tour->window.Window(), SecondPicturePath(tour->first, tour->click));
    End(tour);
    return G_SOURCE_REMOVE;
}

// The window has drawn itself once more after the page's frames: the picture shows them.
void OnAfterPaint(GdkFrameClock* clock, gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    g_signal_handler_disconnect(clock, tour->afterPaint);
    g_idle_add(SaveSecondPicture, tour);
}

void WhenPainted(Tour* tour) {
    tour->dialog.RunScript(kPainted);
    GtkWidget* widget = GTK_WIDGET(tour->window.Window());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) {
        SaveSecondPicture(tour);
        return;
    }
    tour->afterPaint = g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), tour);
    gtk_widget_queue_draw(widget);
}

gboolean WatchClick(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    const bool handled =
        tour->window.HandledClicks() > tour->handledBefore && !tour->window.ClicksHeld();
    if (!handled && g_get_monotonic_time() < tour->deadline) return G_SOURCE_CONTINUE;
    WhenPainted(tour);
    return G_SOURCE_REMOVE;
}

gboolean FirstPicture(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    Save(tour->window.Window(), tour->first);
    if (!tour->click) {
        End(tour);
        return G_SOURCE_REMOVE;
    }
    tour->handledBefore = tour->window.HandledClicks();
    tour->deadline = g_get_monotonic_time() + kClickDeadlineMicroseconds;
    const std::string script = "const e = document.getElementById('" + std::string(tour->click) +
                               "'); if (!e) return 'missing'; e.click(); return 'clicked';";
    if (tour->dialog.RunScript(script.c_str()) != "clicked") {
        WhenPainted(tour);  // nothing to wait for
    } else {
        g_timeout_add(kWatchMilliseconds, WatchClick, tour);
    }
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
