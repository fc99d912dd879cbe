/*
 * Serves the program's embedded resources to the web view under the "res" scheme. Each request
 * path is unescaped, must begin with the program path and a slash, and the rest names a GIFS
 * resource after a case-insensitive "GIFS/" prefix, or an HTML resource otherwise. ResourceUrl
 * builds the matching URL for an HTML id, and only the first RegisterResourceScheme call in the
 * process registers anything.
 */
#include "platform/html/resource_scheme.h"

#include <string_view>

#include "platform/files/program_path.h"
#include "platform/resources/resources.h"

namespace platform {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The resource a request path names: "<program path>/<id>" or "<program path>/GIFS/<name>".
const Resource* ResourceForPath(std::string_view path) {
    const std::string& program = ProgramPath();
    // The path must be longer than the program path and go on with '/', so "<program>" alone or
    // "<program>x/..." match nothing; with program "/opt/app", "/opt/app/GIFS/logo.gif" leaves
    // rest "GIFS/logo.gif".
    if (path.size() <= program.size() || path.substr(0, program.size()) != program ||
        path[program.size()] != '/') {
        return nullptr;
    }
    std::string_view rest = path.substr(program.size() + 1);
    // Five is the length of "GIFS/", so FindResource gets "logo.gif".
    if (StartsWithIgnoringCase(rest, "GIFS/")) return FindResource("GIFS", rest.substr(5));
    return FindResource("HTML", rest);
}

void ServeRequest(WebKitURISchemeRequest* request, gpointer) {
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    char* path = g_uri_unescape_string(rawPath ? rawPath : "", nullptr);
    const Resource* resource = ResourceForPath(path ? path : "");
    if (!resource) {
        // The message uses the unescaped path, so it is freed only after the error has been made.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource %s", path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        g_free(path);
        return;
    }
    g_free(path);
    // Any type other than HTML is served as a GIF image.
    const bool html = g_ascii_strcasecmp(resource->type, "HTML") == 0;
    GInputStream* stream =
        g_memory_input_stream_new_from_data(resource->data, resource->size, nullptr);
    webkit_uri_scheme_request_finish(request, stream, resource->size,
                                     html ? "text/html" : "image/gif");
    g_object_unref(stream);
}

}  // namespace

void RegisterResourceScheme(WebKitWebContext* context) {
    // The flag is process-wide, so a second web context passed here gets no scheme.
    static bool registered = false;
    if (registered) return;
    registered = true;
    webkit_web_context_register_uri_scheme(context, "res", ServeRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_local(security, "res");
    webkit_security_manager_register_uri_scheme_as_secure(security, "res");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "res");
}

std::string ResourceUrl(unsigned id) { return "res://" + ProgramPath() + "/" + std::to_string(id); }

}  // namespace platform
