#pragma once
// Messages from the page to the dialog: a script of the dialog's own that runs in the page
// before the page's scripts, and posts to a named handler that the dialog listens to.

#include <webkit2/webkit2.h>

namespace platform {

using PageMessageHandler = void (*)(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);

// Adds `script` to the pages that `content` serves and calls `handler` with `data` for each
// message the page posts to window.webkit.messageHandlers.<name>.
void ListenToPage(WebKitUserContentManager* content, const char* script, const char* name,
                  PageMessageHandler handler, gpointer data);
// Stops the messages to `name` and every handler of `data`.
void StopListening(WebKitUserContentManager* content, const char* name, gpointer data);

}  // namespace platform
