#pragma once
// One HTTP POST over the system's internet connection, as the wizard's internet session
// makes it: HTTP/1.1, its own user agent, no content type, nothing from a cache, the
// system's proxy settings; over TLS the server's certificate and host name are verified
// against the system's trust store.

#include <cstddef>
#include <stop_token>
#include <string>

namespace platform {

struct HttpPostRequest {
    std::string host;
    unsigned port = 443;
    bool secure = true;  // https
    std::string path;    // from the first "/"
    std::string agent;
    std::string body;  // sent as it is, with its length declared
    long connectTimeoutSeconds = 10;
    // Bounds the whole request: name resolution (whatever the system's resolver is set to
    // wait), connection, sending and the answer.
    long totalTimeoutSeconds = 20;
    // Asked to stop, the request is given up at once.
    std::stop_token stop;
    std::size_t maxAnswerBytes = 64 * 1024;
};

// Sends the request and reads the answer's body whole, whatever the HTTP status. Returns
// false, with `answer` empty, when no complete answer came: no connection, a certificate or
// host name that does not verify, a time-out, a broken transfer, an answer longer than
// maxAnswerBytes, or a stop. It returns by the time limit even when the system's resolver
// is still waiting for a name server: the resolution is left to finish on its own.
bool HttpPost(const HttpPostRequest& request, std::string& answer);

}  // namespace platform
