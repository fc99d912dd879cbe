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

// The dialogue's channel: the TLS connection when there is one, the socket otherwise.
bool WaitReadable(Pop3Session& session, std::chrono::milliseconds limit) {
    return session.tls ? session.tls->WaitReadable(limit) : session.socket.WaitReadable(limit);
}

long Receive(Pop3Session& session, char* buffer, std::size_t capacity) {
    return session.tls ? session.tls->Receive(buffer, capacity)
                       : session.socket.Receive(buffer, capacity);
}

bool SendBytes(Pop3Session& session, const char* bytes, std::size_t length) {
    return session.tls ? session.tls->Send(bytes, length) : session.socket.Send(bytes, length);
}

std::chrono::milliseconds Left(Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
}

bool StartsWith(const char* line, std::size_t length, const char* status) {
    const std::size_t size = std::strlen(status);
    return length >= size && std::memcmp(line, status, size) == 0;
}

// Reads the next reply line, however it is split over receives, and tells its status. A
// reply that is not complete by `replyEnd`, that does not fit into the buffer, or that the
// connection's end cuts off, is missing.
Reply ReadReply(Pop3Session& session, Clock::time_point replyEnd, std::string* text = nullptr) {
    for (;;) {
        if (const void* end = std::memchr(session.received, '\n', session.pending)) {
            const std::size_t length = static_cast<const char*>(end) - session.received + 1;
            if (text) {
                const bool crlf = length >= 2 && session.received[length - 2] == '\r';
                text->assign(session.received, length - (crlf ? 2 : 1));
            }
            // Exactly "+OK" or "-ERR", in upper case, at the start of the line.
            const Reply reply = StartsWith(session.received, length, "+OK")    ? Reply::kPositive
                                : StartsWith(session.received, length, "-ERR") ? Reply::kNegative
                                                                               : Reply::kOther;
            std::memmove(session.received, session.received + length, session.pending - length);
            session.pending -= length;
            return reply;
        }
        if (session.pending == sizeof session.received) return Reply::kMissing;
        const auto left = Left(replyEnd);
        if (left.count() <= 0 || !WaitReadable(session, left)) return Reply::kMissing;
        const long received = Receive(session, session.received + session.pending,
                                      sizeof session.received - session.pending);
        if (received <= 0) return Reply::kMissing;
        session.pending += static_cast<std::size_t>(received);
    }
}

// Within the reply wait and the dialogue's deadline.
Reply ReadReply(Pop3Session& session, std::string* text = nullptr) {
    return ReadReply(session, std::min(Clock::now() + session.replyWait, session.deadline), text);
}

// The lines of a multi-line reply up to its end ("."), after its status line; false when the
// reply breaks off. Whether one of them is `capability`, alone or with arguments.
bool ReadCapabilities(Pop3Session& session, const std::string& capability, bool& listed) {
    listed = false;
    for (std::string line;;) {
        if (ReadReply(session, &line) == Reply::kMissing) return false;
        if (line == ".") return true;
        listed = listed || line == capability || line.rfind(capability + " ", 0) == 0;
    }
}

// The user name and password in code page 932: a character the code page lacks, or one it
// maps onto another, would log in with a different name or password.
bool TakeLogin(Pop3Session& session, const std::u16string& user, const std::u16string& password) {
    return platform::ToCodePage932Exactly(user, session.userName) &&
           platform::ToCodePage932Exactly(password, session.password);
}

void EndSession(Pop3Session& session) {
    if (session.tls) session.tls->Close();
    session.socket.Close();
    session.userName.clear();
    session.password.clear();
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
    SendBytes(session, session.command, std::strlen(session.command));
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
    if (!TakeLogin(session, user, password)) {
        session.result = POP3_LOGIN_REFUSED;
    } else {
        session.deadline = Clock::now() + session.dialogueLimit;
        session.reader = std::thread(Pop3Reader, &session);
        std::uint32_t address = 0;
        session.hostFound = ResolveServerName(host, address);
        if (session.hostFound) {
            session.serverAddress = {address, port};
            // The outcome shows as a reader that gets no greeting; the connection attempt
            // ends with the dialogue's time.
            session.socket.Connect(session.serverAddress,
                                   std::min<std::chrono::milliseconds>(platform::kConnectTimeLimit,
                                                                       Left(session.deadline)));
        } else {
            session.socket.Close();  // the reader's wait for the connection ends at once
        }
        session.reader.join();
    }
    EndSession(session);
    return session.result;
}

bool Pop3Open(Pop3Session& session, std::uint32_t address, std::uint16_t port,
              const std::string& secureHost) {
    const auto start = Clock::now();
    session.deadline = start + session.dialogueLimit;
    session.serverAddress = {address, port};
    session.hostFound = true;
    if (secureHost.empty()) {
        // As in Pop3LoginProbe, the wait for the greeting includes the connection.
        const auto greetingEnd = std::min(start + session.replyWait, session.deadline);
        if (!session.socket.Connect(session.serverAddress,
                                    std::min<std::chrono::milliseconds>(platform::kConnectTimeLimit,
                                                                        Left(greetingEnd)))) {
            return false;
        }
        session.greeted = ReadReply(session, greetingEnd) == Reply::kPositive;
        return session.greeted;
    }
    // The connection, the handshake and the greeting within one limit: a server that stalls
    // anywhere in them costs no more than that.
    const auto secureEnd = std::min(start + session.secureLimit, session.deadline);
    session.proof = {};
    if (!session.socket.Connect(session.serverAddress, Left(secureEnd))) return false;
    session.proof.connected = true;
    session.tls = std::make_unique<platform::TlsConnection>(session.socket);
    if (!session.tls->Handshake(secureHost, secureEnd)) {
        // The channel stays in place, unusable: nothing goes out in clear instead.
        session.tlsFailed = true;
        session.proof.tls = session.tls->Failure();
        session.socket.Close();
        return false;
    }
    session.greeted = ReadReply(session, secureEnd) == Reply::kPositive;
    session.proof.proven = session.greeted;
    return session.greeted;
}

int Pop3ContinueLogin(Pop3Session& session, const std::u16string& user,
                      const std::u16string& password) {
    session.result = POP3_LOGIN_NO_DIALOGUE;
    if (!TakeLogin(session, user, password)) {
        session.result = POP3_LOGIN_REFUSED;
        Pop3Quit(session);
    } else if (session.greeted && session.step == POP3_STEP_USER) {
        // The greeting has been read: the user command answers it.
        if (Pop3NextCommand(session) == 0) Pop3Reader(&session);
    }
    EndSession(session);
    return session.result;
}

void Pop3Quit(Pop3Session& session) {
    // Only to a server that greeted: a connection still being made would hold the send up.
    if (session.greeted && session.step == POP3_STEP_USER) SendBytes(session, "quit\r\n", 6);
    session.step = POP3_STEP_DONE;
    EndSession(session);
}

bool Pop3OpenSecure(Pop3Session& session, const std::u16string& host, std::uint16_t port) {
    std::string name;
    std::uint32_t address = 0;
    session.hostFound =
        platform::ToCodePage932Exactly(host, name) && ResolveServerName(host, address);
    return session.hostFound && Pop3Open(session, address, port, name);
}

int Pop3SecureLoginProbe(Pop3Session& session, const std::u16string& host,
                         const std::u16string& user, const std::u16string& password,
                         std::uint16_t port) {
    session.tlsFailed = false;
    if (!TakeLogin(session, user, password)) {
        session.result = POP3_LOGIN_REFUSED;
    } else if (Pop3OpenSecure(session, host, port)) {
        return Pop3ContinueLogin(session, user, password);
    } else {
        session.result = POP3_LOGIN_NO_DIALOGUE;
    }
    EndSession(session);
    return session.result;
}

int Pop3StartTls(Pop3Session& session, const std::string& host) {
    if (!session.greeted || session.tls || !SendBytes(session, "CAPA\r\n", 6)) {
        return POP3_STLS_NOT_OFFERED;
    }
    bool offered = false;
    const Reply capabilities = ReadReply(session);
    // A server without CAPA says so with "-ERR"; it offers nothing then.
    if (capabilities == Reply::kNegative) return POP3_STLS_NOT_OFFERED;
    if (capabilities != Reply::kPositive || !ReadCapabilities(session, "STLS", offered)) {
        session.greeted = false;  // the dialogue broke off
        return POP3_STLS_NOT_OFFERED;
    }
    if (!offered) return POP3_STLS_NOT_OFFERED;
    // Offered: from here on the password goes over the upgraded connection or nowhere.
    session.greeted = false;
    session.proof = {};
    session.proof.connected = true;
    const auto upgradeEnd = std::min(Clock::now() + session.replyWait, session.deadline);
    // Bytes that came with the answer to STLS were sent in clear before TLS: anyone on the
    // way could have put them there.
    if (!SendBytes(session, "STLS\r\n", 6) || ReadReply(session, upgradeEnd) != Reply::kPositive ||
        session.pending != 0) {
        session.proof.tls = platform::TlsFailure::kHandshake;
        session.tlsFailed = true;
        EndSession(session);
        return POP3_STLS_FAILED;
    }
    session.tls = std::make_unique<platform::TlsConnection>(session.socket);
    if (!session.tls->Handshake(host, upgradeEnd)) {
        session.proof.tls = session.tls->Failure();
        session.tlsFailed = true;
        EndSession(session);
        return POP3_STLS_FAILED;
    }
    // POP3 sends no new greeting after the upgrade: the user command comes next.
    session.proof.proven = true;
    session.greeted = true;
    return POP3_STLS_UPGRADED;
}
