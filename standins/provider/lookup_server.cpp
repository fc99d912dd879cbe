// kelmora-lookup-server: the provider's own-domain lookup over HTTPS, for tests and for
// trying the wizard. It answers POST /cgi-bin/uss/nocustid/start_uname.cgi with the
// customer's own-domain addresses and appends every body it receives to its log.
//
//   kelmora-lookup-server --cert PEM --key PEM --customers FILE --log FILE
//                         [--port N] [--status N] [--body TEXT] [--tls-priority TEXT]
//
// It listens on 127.0.0.1 (port 443 unless told otherwise) until SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "standins/provider/lookup_request.h"

namespace {

constexpr const char* LOOKUP_PATH = "/cgi-bin/uss/nocustid/start_uname.cgi";
// A request body larger than this is not read further.
constexpr std::size_t MAX_BODY = 64 * 1024;

// Command-line settings; status and fixedBody let tests force an answer whatever the table holds.
struct Settings {
    int port = 443;
    std::string certificateFile;
    std::string keyFile;
    std::string customersFile;
    std::string logFile;
    // Sent with every answer, including the table's own 404 text.
    unsigned status = MHD_HTTP_OK;
    // When set, replaces the table's answer for every request to the lookup path.
    std::optional<std::string> fixedBody;
    // GnuTLS's priority string for the TLS side, such as one that offers only an old version.
    std::string tlsPriority = "NORMAL";
};

// Shared by every connection thread. Settings and table are only read once the daemon runs, and
// logLock orders the log appends.
struct Server {
    Settings settings;
    provider::OwnDomainTable table;
    std::mutex logLock;
};

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

void AppendToLog(Server& server, const std::string& body) {
    std::string line;
    for (char c : body)
        line += c == '\n' ? std::string("\\n") : c == '\r' ? "\\r" : std::string(1, c);
    std::lock_guard<std::mutex> lock(server.logLock);
    std::ofstream log(server.settings.logFile, std::ios::app | std::ios::binary);
    log << line << '\n';
}

MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& text) {
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "text/plain; charset=Shift_JIS");
    MHD_Result result = MHD_queue_response(connection, status, response);
    // Queuing keeps the library's own reference, so dropping this one does not cancel the reply.
    MHD_destroy_response(response);
    return result;
}

MHD_Result HandleRequest(void* context, MHD_Connection* connection, const char* url,
                         const char* method, const char*, const char* uploadData,
                         size_t* uploadSize, void** requestState) {
    Server& server = *static_cast<Server*>(context);
    auto* body = static_cast<std::string*>(*requestState);
    // libmicrohttpd first calls with no state once the headers arrive. The body string made here
    // is filled by later calls and freed by RequestEnded.
    if (!body) {
        *requestState = new std::string;
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        body->append(uploadData,
                     std::min(*uploadSize, MAX_BODY - std::min(MAX_BODY, body->size())));
        *uploadSize = 0;
        return MHD_YES;
    }
    // Reached on the final call, with no upload left, so the method and path are checked only
    // after the whole body has been taken.
    if (std::strcmp(method, "POST") != 0) return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "");
    if (std::strcmp(url, LOOKUP_PATH) != 0) return Reply(connection, MHD_HTTP_NOT_FOUND, "");
    AppendToLog(server, *body);
    std::string answer = server.settings.fixedBody
                             ? *server.settings.fixedBody
                             : provider::AnswerLookupRequest(server.table, *body);
    return Reply(connection, server.settings.status, answer);
}

void RequestEnded(void*, MHD_Connection*, void** requestState, MHD_RequestTerminationCode) {
    // Registered through MHD_OPTION_NOTIFY_COMPLETED, so ended requests free the body string made
    // by HandleRequest.
    delete static_cast<std::string*>(*requestState);
    *requestState = nullptr;
}

bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Every option takes a value; a last option without one, or an unknown option, makes the
        // arguments invalid.
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (option == "--port")
            settings.port = std::atoi(value.c_str());
        else if (option == "--cert")
            settings.certificateFile = value;
        else if (option == "--key")
            settings.keyFile = value;
        else if (option == "--customers")
            settings.customersFile = value;
        else if (option == "--log")
            settings.logFile = value;
        else if (option == "--status")
            settings.status = unsigned(std::atoi(value.c_str()));
        else if (option == "--body")
            settings.fixedBody = value;
        else if (option == "--tls-priority")
            settings.tlsPriority = value;
        else
            return false;
    }
    // A non-numeric --port reads as 0 through atoi and is refused here; the four file options are
    // required.
    return settings.port > 0 && settings.port < 65536 && !settings.certificateFile.empty() &&
           !settings.keyFile.empty() && !settings.customersFile.empty() &&
           !settings.logFile.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Server server;
    if (!ParseArguments(argc, argv, server.settings)) {
        std::cerr << "usage: kelmora-lookup-server --cert PEM --key PEM --customers FILE "
                     "--log FILE [--port N] [--status N] [--body TEXT] [--tls-priority TEXT]\n";
        return 2;
    }
    std::string certificate, key;
    if (!ReadFile(server.settings.certificateFile, certificate) ||
        !ReadFile(server.settings.keyFile, key) ||
        !provider::LoadOwnDomainTable(server.settings.customersFile, server.table)) {
        std::cerr << "kelmora-lookup-server: cannot read the certificate, key or customers\n";
        return 1;
    }

    // Stop on SIGTERM or SIGINT, taken by sigwait below rather than by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before the daemon starts its threads, so the threads inherit the mask and both
    // signals wait for sigwait instead of going to another thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, a client closing mid-reply would end the process with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(server.settings.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // One thread per connection, so HandleRequest calls run at the same time. The certificate, key
    // and priority strings belong to main and outlive the daemon.
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_TLS | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION |
            MHD_USE_ERROR_LOG,
        0, nullptr, nullptr, &HandleRequest, &server, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_HTTPS_MEM_CERT, certificate.c_str(), MHD_OPTION_HTTPS_MEM_KEY, key.c_str(),
        MHD_OPTION_HTTPS_PRIORITIES, server.settings.tlsPriority.c_str(),
        MHD_OPTION_NOTIFY_COMPLETED, &RequestEnded, nullptr, MHD_OPTION_CONNECTION_TIMEOUT, 30u,
        MHD_OPTION_END);
    if (!daemon) {
        std::cerr << "kelmora-lookup-server: cannot listen on 127.0.0.1:" << server.settings.port
                  << "\n";
        return 1;
    }
    int signalNumber = 0;
    // Returns once SIGTERM or SIGINT is pending; meanwhile the daemon's threads serve requests.
    sigwait(&stopSignals, &signalNumber);
    MHD_stop_daemon(daemon);
    return 0;
}
