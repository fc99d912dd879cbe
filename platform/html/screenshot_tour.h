#pragma once
// How the program shows what it looks like where no one can see it. With KELMORA_SCREENSHOT
// set to a file path, the dialog saves a picture of itself there once its page has loaded.
// Then it takes the steps KELMORA_SCREENSHOT_STEPS names (screenshot_steps.h), as a person
// would, and saves a picture beside the first ("<name>-<step>.png") after each once the step
// has had its effect, the page has painted what followed and the window shows it (the
// engine's frames reach the window after the page has drawn them). Instead of steps,
// KELMORA_SCREENSHOT_CLICK may name one element id to click ("<name>-<id>.png"). Then it
// cancels.

#include <gtk/gtk.h>

namespace platform {

class HtmlDialog;
class HtmlDialogWindow;

// True when the environment asks for pictures.
bool ScreenshotTourRequested();

// Starts the tour once the page has loaded; later calls do nothing.
void StartScreenshotTour(HtmlDialogWindow& window, HtmlDialog& dialog);

}  // namespace platform
