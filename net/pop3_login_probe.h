#pragma once
// Verifies the customer's account name and password by a POP3 login in clear text and a
// logout. A reader thread waits for each server reply (15 seconds at most) and answers it
// with the next command, while the calling thread resolves the server and connects.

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

inline constexpr std::uint16_t POP3_PORT = 110;
inline constexpr std::size_t POP3_BUFFER_SIZE = 1024;
// How long the reader waits for each reply. The first wait also covers the resolution and
// the connection, since the reader starts before them.
inline constexpr std::chrono::seconds POP3_REPLY_WAIT{15};

struct Pop3Session {
    platform::StreamSocket socket;
    platform::SocketAddress serverAddress;
    bool hostFound = false;
    int result = 1;  // 1 until the whole dialogue has succeeded, then 0
    std::thread reader;
    std::string userName;  // code page 932
    std::string password;  // code page 932
    int step = POP3_STEP_USER;
    char received[POP3_BUFFER_SIZE + 1] = {};
    char command[POP3_BUFFER_SIZE] = {};
};

// Logs in to `host` on `port` with the user name and password and logs out again. The
// session comes fresh (socket created, result 1, step POP3_STEP_USER). Returns the
// session's result: 0 when the login was confirmed. Returns after the reader has ended,
// with the socket closed. A user name or password that code page 932 cannot carry
// unchanged, or that would not fit on one command line, fails the login without sending it.
int Pop3LoginProbe(Pop3Session& session, const std::u16string& host, const std::u16string& user,
                   const std::u16string& password, std::uint16_t port = POP3_PORT);

// The reader thread's routine: waits for a reply, checks it, sends the next command.
void Pop3Reader(Pop3Session* session);

// Sends the command of the current step and moves to the next. Returns 1 when the
// dialogue is over: complete (result set to 0), or the command could not be formed
// (result stays 1); 0 when a reply is awaited.
int Pop3NextCommand(Pop3Session& session);
