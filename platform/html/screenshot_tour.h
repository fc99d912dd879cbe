#pragma once
// How the program shows what it looks like where no one can see it. With KELMORA_SCREENSHOT
// set to a file path, the dialog saves a picture of itself there once its page has loaded.
// With KELMORA_SCREENSHOT_CLICK set to an element id as well, it then clicks that element,
// as a person would, and saves a second picture beside the first ("<name>-<id>.png") once
// the dialog has handled the click to its end, the page has painted what followed and the
// window shows it (the engine's frames reach the window after the page has drawn them).
// Then it cancels.

#include <gtk/gtk.h>

namespace platform {

class HtmlDialog;
class HtmlDialogWindow;

// True when the environment asks for pictures.
bool ScreenshotTourRequested();

// Starts the tour once the page has loaded; later calls do nothing.
void StartScreenshotTour(HtmlDialogWindow& window, HtmlDialog& dialog);

}  // namespace platform
