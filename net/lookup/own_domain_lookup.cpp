#include "net/lookup/own_domain_lookup.h"

#include "net/lookup/provider_endpoints.h"
#include "platform/internet/http_post.h"
#include "platform/text/text.h"
#include "platform/windows/user_interface_wait.h"

namespace {

constexpr const char* LOOKUP_AGENT = "Kelmora";
// The request body is "key=" and the key; a longer one is cut here.
constexpr std::size_t MAX_BODY_BYTES = 256;

// Splits "scheme://host[:port]/path" into the request's host, port and path; false when
// the URL has no host followed by a path.
bool SplitUrl(std::u16string_view url, platform::HttpPostRequest& request) {
    std::size_t slashes = url.find(u"//");
    if (slashes == std::u16string_view::npos) return false;
    std::size_t hostStart = slashes + 2;
    if (hostStart > url.size()) return false;
    std::size_t pathStart = url.find(u'/', hostStart);
    if (pathStart == std::u16string_view::npos) return false;

    std::u16string_view host = url.substr(hostStart, pathStart - hostStart);
    request.secure = url.find(u"https") != std::u16string_view::npos;
    request.port = request.secure ? 443 : 80;
    // An explicit port ("host:8443") stands for itself.
    if (std::size_t colon = host.find(u':'); colon != std::u16string_view::npos) {
        std::u16string_view digits = host.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        unsigned port = 0;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') return false;
            port = port * 10 + (c - u'0');
        }
        if (port == 0 || port > 65535) return false;
        request.port = port;
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    request.host = platform::ToUtf8(host);
    request.path = platform::ToUtf8(url.substr(pathStart));
    return true;
}

}  // namespace

void OwnDomainLookup(const std::u16string& body, std::u16string& answer) {
    OwnDomainLookup(PROVIDER_LOOKUP_URL, body, answer);
}

void OwnDomainLookup(std::u16string_view url, const std::u16string& body, std::u16string& answer) {
    answer.clear();
    platform::HttpPostRequest request;
    if (!SplitUrl(url, request)) return;
    request.agent = LOOKUP_AGENT;
    request.body = platform::ToCodePage932(body, MAX_BODY_BYTES);

    // The lookup waits for the network for up to 20 seconds, name resolution included; the
    // windows keep painting, and the lookup is given up when the dialog ends meanwhile.
    std::string bytes;
    bool answered = false;
    platform::RunWithoutFreezing([&](std::stop_token stop) {
        request.stop = stop;
        answered = platform::HttpPost(request, bytes);
    });
    if (!answered) return;
    // The answer is text: it ends at a zero byte, if one comes.
    if (std::size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    answer = platform::FromCodePage932(bytes);
}
