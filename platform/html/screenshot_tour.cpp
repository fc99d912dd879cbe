#include "platform/html/screenshot_tour.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/html/html_dialog.h"
#include "platform/html/html_dialog_window.h"
#include "platform/html/screenshot.h"
#include "platform/html/screenshot_steps.h"

namespace platform {
namespace {

// Time for the page to paint and load its images before the first picture.
constexpr guint kSettleMilliseconds = 800;
// How often the tour looks whether a click has had its effect.
constexpr guint kWatchMilliseconds = 20;
// The longest the tour waits for a click's effect; then it ends without the picture.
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
    std::vector<ScreenshotStep> steps;
    std::size_t next = 0;  // the step to take after the current picture
    unsigned long handledBefore = 0;
    gint64 deadline = 0;
    GdkPixbuf* lastPicture = nullptr;  // what the window showed at the last picture
    GdkPixbuf* lastLook = nullptr;     // what it showed at the last look

    ~Tour() {
        if (lastPicture) g_object_unref(lastPicture);
        if (lastLook) g_object_unref(lastLook);
    }
};

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The steps after the first picture: KELMORA_SCREENSHOT_STEPS, else the one click of
// KELMORA_SCREENSHOT_CLICK if its element id is a plain one, else none.
std::vector<ScreenshotStep> Steps() {
    if (const char* text = Variable("KELMORA_SCREENSHOT_STEPS")) {
        std::string error;
        std::vector<ScreenshotStep> steps = ParseScreenshotSteps(text, error);
        if (!error.empty()) {
            std::fprintf(stderr, "Not a screenshot step: %s\n", error.c_str());
        }
        return steps;
    }
    const char* id = Variable("KELMORA_SCREENSHOT_CLICK");
    if (!id || !PlainName(id)) return {};
    return {ClickStep(id)};
}

std::string StepPicturePath(const std::string& first, const std::string& name) {
    const std::filesystem::path path(first);
    return (path.parent_path() / (path.stem().string() + "-" + name + path.extension().string()))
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

void TakeStep(Tour* tour);

// The window shows the page's last frame, not one on its way to it, once its picture has
// stayed the same from one look to the next; after a step, it must also differ from the
// picture before it. Then the picture is saved, and the tour goes on.
gboolean LookAtWindow(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    GdkPixbuf* picture = WindowPicture(tour->window.Window());
    const bool shown = picture && SamePicture(picture, tour->lastLook) &&
                       !(tour->lastPicture && SamePicture(picture, tour->lastPicture));
    if (tour->lastLook) g_object_unref(tour->lastLook);
    tour->lastLook = picture;
    if (!shown && g_get_monotonic_time() < tour->deadline) return G_SOURCE_CONTINUE;
    Save(tour->lastLook, tour->next == 0
                             ? tour->first
                             : StepPicturePath(tour->first, tour->steps[tour->next - 1].name));
    if (tour->lastPicture) g_object_unref(tour->lastPicture);
    tour->lastPicture = tour->lastLook;
    tour->lastLook = nullptr;
    TakeStep(tour);
    return G_SOURCE_REMOVE;
}

// Once the page has drawn what is to be seen, the tour looks at the window until it shows it.
void WhenPainted(Tour* tour) {
    tour->dialog.RunScript(kPainted);
    tour->deadline = g_get_monotonic_time() + kShowDeadlineMicroseconds;
    g_timeout_add(kLookMilliseconds, LookAtWindow, tour);
}

// A click has had its effect once the dialog has handled it or, for a step that names an
// element, once that element shows and no click waits for the dialog.
gboolean WatchClick(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    const ScreenshotStep& step = tour->steps[tour->next - 1];
    bool done = !tour->window.ClicksHeld();
    if (done && step.until.empty()) {
        done = tour->window.HandledClicks() > tour->handledBefore;
    } else if (done) {
        done = tour->dialog.RunScript(ShownScript(step.until).c_str()) == "shown";
    }
    if (!done && g_get_monotonic_time() < tour->deadline) return G_SOURCE_CONTINUE;
    if (done) {
        WhenPainted(tour);
    } else {
        // A picture now would show a screen the step did not lead to.
        std::fprintf(stderr, "The screenshot step %s had no effect in time; no more pictures\n",
                     step.name.c_str());
        End(tour);
    }
    return G_SOURCE_REMOVE;
}

void TakeStep(Tour* tour) {
    if (tour->next >= tour->steps.size()) return End(tour);
    const ScreenshotStep& step = tour->steps[tour->next++];
    tour->handledBefore = tour->window.HandledClicks();
    tour->deadline = g_get_monotonic_time() + kClickDeadlineMicroseconds;
    if (tour->dialog.RunScript(step.script.c_str()) != "done") {
        // Nothing changes: the window as it is, and the tour ends there.
        Save(tour->lastPicture, StepPicturePath(tour->first, step.name));
        End(tour);
    } else if (step.click) {
        g_timeout_add(kWatchMilliseconds, WatchClick, tour);
    } else {
        WhenPainted(tour);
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
                  new Tour{window, dialog, Variable("KELMORA_SCREENSHOT"), Steps()});
}

}  // namespace platform
