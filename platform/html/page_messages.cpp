/*
 * Connects a page script to a native handler by name. The script is injected at document start
 * into the top frame only. The handler receives script-message-received::<name> once that name is
 * registered.
 */
#include "platform/html/page_messages.h"

#include <string>

namespace platform {

void ListenToPage(WebKitUserContentManager* content, const char* script, const char* name,
                  PageMessageHandler handler, gpointer data) {
    WebKitUserScript* added =
        webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, added);
    webkit_user_script_unref(added);
    // For example, name "kelmoraClick" gives the detailed signal
    // "script-message-received::kelmoraClick".
    const std::string signal = std::string("script-message-received::") + name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(handler), data);
    webkit_user_content_manager_register_script_message_handler(content, name);
}

void StopListening(WebKitUserContentManager* content, const char* name, gpointer data) {
    // Disconnects every handler on content connected with this data, not only the one for name.
    g_signal_handlers_disconnect_by_data(content, data);
    webkit_user_content_manager_unregister_script_message_handler(content, name);
}

}  // namespace platform
