#pragma once
// Which process listens on a Unix domain socket of the file system: a program that allows one
// instance of itself per user (Sylpheed, Claws Mail) listens on such a socket while it runs,
// and the file stays behind when it ends, so only a connection tells a running program from a
// file left over.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace platform {

// The process id of the listener when a connection to the socket succeeds (the kernel's
// credentials of the listening socket; 0 when it listens but its queue is full); nothing when no
// one listens, or there is no socket. The connection is closed at once without sending anything.
std::optional<pid_t> UnixSocketListener(const std::filesystem::path& socket);

}  // namespace platform
