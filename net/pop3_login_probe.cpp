#include "net/pop3_login_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/server_port_probe.h"
#include "platform/text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Reply { kPositive, kNegative, kOther, kMissing };

// Formats one command line into the session's command buffer; false when it would not fit
// or when the value would break the line (a line end or a zero byte inside it).
bool FormatCommand(Pop3Session& session, const char* verb, const std::string& value) {
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    const int length =
        std::snprintf(session.command, sizeof session.command, "%s %s\r\n", verb, value.c_str());
    return length > 0 && static_cast<std::size_t>(length) < sizeof session.command;
}

bool StartsWith(const char* line, std::size_t length, const char* status) {
    const std::size_t size = std::strlen(status);
    return length >= size && std::memcmp(line, status, size) == 0;
}

// Reads the next reply line, however it is split over receives, and tells its status. A
// reply that is not complete within the reply wait and the dialogue's deadline, that does
// not fit into the buffer, or that the connection's end cuts off, is missing.
Reply ReadReply(Pop3Session& session) {
    const auto replyEnd = std::min(Clock::now() + session.replyWait, session.deadline);
    for (;;) {
        if (const void* end = std::memchr(session.received, '\n', session.pending)) {
            const std::size_t length = static_cast<const char*>(end) - session.received + 1;
            // Exactly "+OK" or "-ERR", in upper case, at the start of the line.
            const Reply reply = StartsWith(session.received, length, "+OK")    ? Reply::kPositive
                                : StartsWith(session.received, length, "-ERR") ? Reply::kNegative
                                                                               : Reply::kOther;
            std::memmove(session.received, session.received + length, session.pending - length);
            session.pending -= length;
            return reply;
        }
        if (session.pending == sizeof session.received) return Reply::kMissing;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(replyEnd - Clock::now());
        if (left.count() <= 0 || !session.socket.WaitReadable(left)) return Reply::kMissing;
        const long received = session.socket.Receive(session.received + session.pending,
                                                     sizeof session.received - session.pending);
        if (received <= 0) return Reply::kMissing;
        session.pending += static_cast<std::size_t>(received);
    }
}

}  // namespace

int Pop3NextCommand(Pop3Session& session) {
    switch (session.step) {
        case POP3_STEP_USER:
            if (!FormatCommand(session, "user", session.userName)) {
                session.result = POP3_LOGIN_REFUSED;
                return 1;
            }
            session.step = POP3_STEP_PASS;
            break;
        case POP3_STEP_PASS:
            if (!FormatCommand(session, "pass", session.password)) {
                session.result = POP3_LOGIN_REFUSED;
                return 1;
            }
            session.step = POP3_STEP_QUIT;
            break;
        case POP3_STEP_QUIT:
            std::strcpy(session.command, "quit\r\n");
            session.step = POP3_STEP_DONE;
            break;
        default:
            session.result = POP3_LOGIN_CONFIRMED;
            return 1;
    }
    // A lost command shows as a missing reply.
    session.socket.Send(session.command, std::strlen(session.command));
    return 0;
}

void Pop3Reader(Pop3Session* session) {
    if (!session) return;
    for (;;) {
        const Reply reply = ReadReply(*session);
        // Only the answer to the password command can refuse the login; any other failure
        // means the server did not hold the dialogue.
        if (reply == Reply::kNegative && session->step == POP3_STEP_QUIT) {
            session->result = POP3_LOGIN_REFUSED;
            return;
        }
        if (reply != Reply::kPositive) return;
        if (Pop3NextCommand(*session) == 1) return;
    }
}

int Pop3LoginProbe(Pop3Session& session, const std::u16string& host, const std::u16string& user,
                   const std::u16string& password, std::uint16_t port) {
    // A character the code page lacks, or one it maps onto another, would log in with a
    // different name or password.
    const bool convertible = platform::ToCodePage932Exactly(user, session.userName) &&
                             platform::ToCodePage932Exactly(password, session.password);
    if (!convertible) {
        session.result = POP3_LOGIN_REFUSED;
    } else {
        session.deadline = Clock::now() + session.dialogueLimit;
        session.reader = std::thread(Pop3Reader, &session);
        std::uint32_t address = 0;
        session.hostFound = ResolveServerName(host, address);
        if (session.hostFound) {
            session.serverAddress = {address, port};
            // The outcome shows as a reader that gets no greeting.
            session.socket.Connect(session.serverAddress);
        } else {
            session.socket.Close();  // the reader's wait for the connection ends at once
        }
        session.reader.join();
    }
    session.socket.Close();
    session.userName.clear();
    session.password.clear();
    return session.result;
}
