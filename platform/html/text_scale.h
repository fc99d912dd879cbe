#pragma once
// The desktop's text scale and the size a dialog laid out in fixed pixels takes with it.
// The engine draws a page larger by the text scale the desktop sets (GDK_DPI_SCALE, the
// desktop's font resolution); a dialog whose page is laid out for a fixed client size
// grows by the same factor, so that the page fits it as it does at the normal text size.

#include <gtk/gtk.h>

namespace platform {

// The desktop's text scale: 1 at the normal 96 dots per inch, 1.5 at 144.
double DesktopTextScale();

// The factor by which a client area of width × height grows at `textScale`, so that the
// window (with a caption of `captionHeight`) stays on a screen area of `areaWidth` ×
// `areaHeight`: the text scale where it fits, less where the screen is too small, but never
// below 1 (the normal size is kept even on a small screen).
double FittedScale(double textScale, int width, int height, int captionHeight, int areaWidth,
                   int areaHeight);

// The usable area of the monitor that holds the screen point (x, y), in GDK's pixels.
GdkRectangle MonitorWorkArea(int x, int y);

}  // namespace platform
