#include "platform/html/screenshot_tour.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/html/html_dialog.h"
#include "platform/html/screenshot.h"

namespace platform {
namespace {

// Time for the page to paint and load its images before a picture.
constexpr guint kSettleMilliseconds = 800;

struct Tour {
    GtkWindow* window;
    HtmlDialog* dialog;
    bool clicked = false;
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

gboolean NextStep(gpointer data) {
    auto* tour = static_cast<Tour*>(data);
    const std::string first = Variable("KELMORA_SCREENSHOT");
    const char* click = ElementToClick();
    if (!tour->clicked) {
        Save(tour->window, first);
        if (click) {
            tour->clicked = true;
            const std::string script = "const e = document.getElementById(" + std::string("'") +
                                       click + "'); if (e) e.click(); return 'clicked';";
            tour->dialog->RunScript(script.c_str());
            g_timeout_add(kSettleMilliseconds, NextStep, tour);
            return G_SOURCE_REMOVE;
        }
    } else {
        Save(tour->window, SecondPicturePath(first, click));
    }
    tour->dialog->EndDialog(IDCANCEL);
    delete tour;
    return G_SOURCE_REMOVE;
}

}  // namespace

bool ScreenshotTourRequested() { return Variable("KELMORA_SCREENSHOT") != nullptr; }

void StartScreenshotTour(GtkWindow* window, HtmlDialog& dialog) {
    static bool started = false;
    if (started || !ScreenshotTourRequested()) return;
    started = true;
    g_timeout_add(kSettleMilliseconds, NextStep, new Tour{window, &dialog});
}

}  // namespace platform
