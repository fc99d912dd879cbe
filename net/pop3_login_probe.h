#pragma once
// Verifies the customer's account name and password by a POP3 login and a logout, in clear
// text or over TLS. In clear text a reader thread waits for each server reply line and
// answers it with the next command, while the calling thread resolves the server and
// connects. Over TLS the connection, the handshake (the certificate verified) and the
// greeting come first, then the same dialogue. The whole dialogue is bounded in time, and a
// reply is read into a buffer of fixed size.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "net/secure_host_proof.h"
#include "platform/sockets/stream_socket.h"
#include "platform/tls/tls_connection.h"

enum Pop3Step : int {
    POP3_STEP_USER = 0,  // waiting for the greeting; the user command comes next
    POP3_STEP_PASS = 1,  // waiting for the reply to the user command
    POP3_STEP_QUIT = 2,  // waiting for the reply to the password command
    POP3_STEP_DONE = 3,  // waiting for the reply to the quit command
};

// What the login came to.
enum Pop3LoginResult : int {
    // Four positive replies: the greeting and the replies to user, password and quit.
    POP3_LOGIN_CONFIRMED = 0,
    // The server refused the password ("-ERR" after the password command), or the user name
    // or password cannot be sent as they are.
    POP3_LOGIN_REFUSED = 1,
    // The server did not hold the dialogue: no connection, no greeting, silence, a reply that
    // is not POP3, too long or too slow, a closed or reset connection.
    POP3_LOGIN_NO_DIALOGUE = 2,
};

inline constexpr std::uint16_t POP3_PORT = 110;
inline constexpr std::uint16_t POP3_TLS_PORT = 995;
// A reply line, its line end included, fits into this; a longer one is not a POP3 reply.
inline constexpr std::size_t POP3_BUFFER_SIZE = 1024;
// How long the reader waits for each whole reply line. The first wait also covers the
// resolution and the connection, since the reader starts before them.
inline constexpr std::chrono::seconds POP3_REPLY_WAIT{15};
// How long the whole dialogue may take, however the replies trickle in. A check with a bound of
// its own shortens it.
inline constexpr std::chrono::seconds POP3_DIALOGUE_LIMIT{30};

struct Pop3Session {
    platform::StreamSocket socket;
    platform::SocketAddress serverAddress;
    bool hostFound = false;
    int result = POP3_LOGIN_NO_DIALOGUE;
    std::thread reader;
    std::string userName;  // code page 932
    std::string password;  // code page 932
    int step = POP3_STEP_USER;
    std::chrono::milliseconds replyWait = POP3_REPLY_WAIT;
    std::chrono::milliseconds dialogueLimit = POP3_DIALOGUE_LIMIT;
    std::chrono::steady_clock::time_point deadline;  // of the whole dialogue
    std::size_t pending = 0;                         // bytes received, not yet taken as a reply
    char received[POP3_BUFFER_SIZE] = {};
    char command[POP3_BUFFER_SIZE] = {};
    // Over TLS: the channel over `socket`, and how long the connection, the handshake and
    // the greeting may take together.
    std::unique_ptr<platform::TlsConnection> tls;
    std::chrono::milliseconds secureLimit = platform::kConnectTimeLimit;
    // Over TLS: the connection was made but TLS itself failed (the handshake, the
    // certificate or its name, the version), so nothing was sent.
    bool tlsFailed = false;
    // Over TLS: how far the opening got, for the error screen.
    SecureHostProof proof;
    bool greeted = false;  // Pop3Open read a positive greeting
};

// Logs in to `host` on `port` with the user name and password and logs out again. The
// session comes fresh (socket created, step POP3_STEP_USER; the time limits may be set).
// Returns the session's result, a Pop3LoginResult. Returns after the reader has ended, with
// the socket closed. A user name or password that code page 932 cannot carry unchanged, or
// that would not fit on one command line, is refused without being sent.
int Pop3LoginProbe(Pop3Session& session, const std::u16string& host, const std::u16string& user,
                   const std::u16string& password, std::uint16_t port = POP3_PORT);

// The same login over TLS, on `port` of `host`: connects, makes the handshake (the server's
// certificate verified against the system's trust store and for `host`), reads the greeting,
// then holds the same dialogue with the same limits. A connection, handshake, verification or
// greeting that fails, or does not complete within the session's secure limit, is
// POP3_LOGIN_NO_DIALOGUE and sends nothing; session.tlsFailed then tells whether TLS itself
// failed.
int Pop3SecureLoginProbe(Pop3Session& session, const std::u16string& host,
                         const std::u16string& user, const std::u16string& password,
                         std::uint16_t port = POP3_TLS_PORT);

// The login in two halves, for a check that opens dialogues before it knows which one it will
// use. Pop3Open connects to `address` and `port` and reads the greeting: in clear text (when
// `secureHost` is empty) within the reply wait, over TLS verified for `secureHost` within the
// secure limit. True when the server greeted. Nothing is sent.
bool Pop3Open(Pop3Session& session, std::uint32_t address, std::uint16_t port,
              const std::string& secureHost = "");
// Resolves `host` and opens over TLS on `port`, verified for `host`.
bool Pop3OpenSecure(Pop3Session& session, const std::u16string& host, std::uint16_t port);
// Goes on with a greeted dialogue: user, password and quit, as Pop3LoginProbe does. Returns
// the result with the connection closed.
int Pop3ContinueLogin(Pop3Session& session, const std::u16string& user,
                      const std::u16string& password);
// Ends a dialogue without logging in: quit when it was greeted, then the connection closed.
void Pop3Quit(Pop3Session& session);

// What Pop3StartTls came to.
enum Pop3StartTlsResult : int {
    POP3_STLS_NOT_OFFERED = 0,  // the server lists no STLS: the dialogue goes on in clear
    POP3_STLS_UPGRADED = 1,     // the connection now runs over TLS verified for the host
    POP3_STLS_FAILED = 2,       // offered, but the upgrade or its verification failed; closed
};

// On a dialogue greeted in clear: asks the server's capabilities (CAPA) and, where it lists
// STLS, upgrades the connection to TLS verified for `host` exactly as over TLS from the first
// byte (session.proof tells how far it got). Nothing but CAPA and STLS is sent. A capability
// list that breaks off leaves the dialogue ungreeted.
int Pop3StartTls(Pop3Session& session, const std::string& host);

// The reader thread's routine: waits for a reply, checks it, sends the next command.
void Pop3Reader(Pop3Session* session);

// Sends the command of the current step and moves to the next. Returns 1 when the
// dialogue is over: complete (result set to confirmed), or the command could not be formed
// (result set to refused); 0 when a reply is awaited.
int Pop3NextCommand(Pop3Session& session);
