/*
 * Derives a text scale from the screen resolution and lowers it so a scaled window fits its
 * monitor's work area, never going below 1.
 */
#include "platform/html/text_scale.h"

#include <algorithm>

namespace platform {
namespace {

constexpr double kNormalResolution = 96.0;

}  // namespace

double DesktopTextScale() {
    GdkScreen* screen = gdk_screen_get_default();
    const double resolution = screen ? gdk_screen_get_resolution(screen) : -1.0;
    // GDK answers -1 when no resolution is set; the engine then draws at the normal size.
    if (resolution <= 0) return 1.0;
    // 144 dpi gives 1.5; 72 dpi gives 1, not 0.75.
    return std::max(1.0, resolution / kNormalResolution);
}

double FittedScale(double textScale, int width, int height, int captionHeight, int areaWidth,
                   int areaHeight) {
    // With scale 2, window 600x400, caption 30 and area 1000x700: min(2, 1000/600, 670/400) is
    // about 1.667. A zero area side sets no limit.
    if (textScale <= 1.0 || width <= 0 || height <= 0) return 1.0;
    double scale = textScale;
    if (areaWidth > 0) scale = std::min(scale, double(areaWidth) / width);
    if (areaHeight > captionHeight) {
        scale = std::min(scale, double(areaHeight - captionHeight) / height);
    }
    return std::max(1.0, scale);
}

GdkRectangle MonitorWorkArea(int x, int y) {
    GdkRectangle area{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    // With no display or monitor the area stays all zero, which FittedScale takes as no limit.
    if (!display) return area;
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

}  // namespace platform
