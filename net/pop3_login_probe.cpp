#include "net/pop3_login_probe.h"

#include <cstdio>
#include <cstring>

#include "net/server_port_probe.h"
#include "platform/text/text.h"

namespace {

// Formats one command line into the session's command buffer; false when it would not fit
// or when the value would break the line (a line end or a zero byte inside it).
bool FormatCommand(Pop3Session& session, const char* verb, const std::string& value) {
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    const int length =
        std::snprintf(session.command, sizeof session.command, "%s %s\r\n", verb, value.c_str());
    return length > 0 && static_cast<std::size_t>(length) < sizeof session.command;
}

}  // namespace

int Pop3NextCommand(Pop3Session& session) {
    switch (session.step) {
        case POP3_STEP_USER:
            if (!FormatCommand(session, "user", session.userName)) return 1;
            session.step = POP3_STEP_PASS;
            break;
        case POP3_STEP_PASS:
            if (!FormatCommand(session, "pass", session.password)) return 1;
            session.step = POP3_STEP_QUIT;
            break;
        case POP3_STEP_QUIT:
            std::strcpy(session.command, "quit\r\n");
            session.step = POP3_STEP_DONE;
            break;
        default:
            session.result = 0;
            return 1;
    }
    // A lost command shows as a missing reply.
    session.socket.Send(session.command, std::strlen(session.command));
    return 0;
}

void Pop3Reader(Pop3Session* session) {
    if (!session) return;
    for (;;) {
        if (!session->socket.WaitReadable(POP3_REPLY_WAIT)) return;
        const long received = session->socket.Receive(session->received, POP3_BUFFER_SIZE);
        if (received <= 0) return;
        session->received[received] = '\0';
        // Exactly "+OK", in upper case, at the start of what this receive brought.
        if (received < 3 || std::memcmp(session->received, "+OK", 3) != 0) return;
        if (Pop3NextCommand(*session) == 1) return;
    }
}

int Pop3LoginProbe(Pop3Session& session, const std::u16string& host, const std::u16string& user,
                   const std::u16string& password, std::uint16_t port) {
    // A character the code page lacks, or one it maps onto another, would log in with a
    // different name or password.
    const bool convertible = platform::ToCodePage932Exactly(user, session.userName) &&
                             platform::ToCodePage932Exactly(password, session.password);
    if (convertible) {
        session.reader = std::thread(Pop3Reader, &session);
        std::uint32_t address = 0;
        session.hostFound = ResolveServerName(host, address);
        if (session.hostFound) {
            session.serverAddress = {address, port};
            // The outcome shows as a reader that gets no greeting.
            session.socket.Connect(session.serverAddress);
        }
        session.reader.join();
    }
    session.socket.Close();
    session.userName.clear();
    session.password.clear();
    return session.result;
}
