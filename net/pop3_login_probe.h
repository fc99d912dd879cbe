#pragma once
// Verifies the customer's account name and password by a POP3 login in clear text and a
// logout. A reader thread waits for each server reply line and answers it with the next
// command, while the calling thread resolves the server and connects. The whole dialogue is
// bounded in time, and a reply is read into a buffer of fixed size.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/sockets/stream_socket.h"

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
// A reply line, its line end included, fits into this; a longer one is not a POP3 reply.
inline constexpr std::size_t POP3_BUFFER_SIZE = 1024;
// How long the reader waits for each whole reply line. The first wait also covers the
// resolution and the connection, since the reader starts before them.
inline constexpr std::chrono::seconds POP3_REPLY_WAIT{15};
// How long the whole dialogue may take, however the replies trickle in.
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
};

// Logs in to `host` on `port` with the user name and password and logs out again. The
// session comes fresh (socket created, step POP3_STEP_USER; the time limits may be set).
// Returns the session's result, a Pop3LoginResult. Returns after the reader has ended, with
// the socket closed. A user name or password that code page 932 cannot carry unchanged, or
// that would not fit on one command line, is refused without being sent.
int Pop3LoginProbe(Pop3Session& session, const std::u16string& host, const std::u16string& user,
                   const std::u16string& password, std::uint16_t port = POP3_PORT);

// The reader thread's routine: waits for a reply, checks it, sends the next command.
void Pop3Reader(Pop3Session* session);

// Sends the command of the current step and moves to the next. Returns 1 when the
// dialogue is over: complete (result set to confirmed), or the command could not be formed
// (result set to refused); 0 when a reply is awaited.
int Pop3NextCommand(Pop3Session& session);
