/*
 * Finds the DHCP server an adapter got its address from by reading lease files under `root`,
 * trying three places in turn: the systemd-networkd lease named by the interface index, then every
 * dhclient ".leases" file, then NetworkManager files ending "-<name>.lease". Each file is read
 * whole up to a size cap, and an address counts only if it parses as a dotted IPv4 address. Within
 * dhclient text the last valid block wins, and a later dhclient file in sorted path order
 * overrides an earlier one; the first NetworkManager file that names a server ends the search.
 */
#include "platform/ip_helper/dhcp_leases.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string ReadSmallFile(const fs::path& path) {
    // A file that cannot be opened leaves the stream failed, so the loop never runs and the result
    // is empty.
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    // Lease files are small; anything beyond 1 MiB is not one.
    while (in && text.size() < (1u << 20)) {
        in.read(buffer, sizeof buffer);
        // The cap is checked before each 4096-byte read, so the text can pass 1 MiB by at most one
        // buffer; gcount keeps the short final chunk.
        text.append(buffer, std::size_t(in.gcount()));
    }
    return text;
}

// Only a well-formed IPv4 address is taken from a record.
std::string Dotted(std::string text) {
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    in_addr address;
    return inet_pton(AF_INET, text.c_str(), &address) == 1 ? text : std::string();
}

// systemd-networkd and NetworkManager's own client: "SERVER_ADDRESS=a.b.c.d".
std::string ServerOfKeyValueLease(const std::string& text) {
    std::istringstream lines(text);
    // substr(15) skips "SERVER_ADDRESS="; the first such line decides, even when its address is
    // not valid.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("SERVER_ADDRESS=")) return Dotted(line.substr(15));
    return {};
}

// dhclient: "lease { interface "eth0"; ... option dhcp-server-identifier a.b.c.d; ... }"
// blocks, the newest last. With `name` empty, every block counts.
std::string ServerOfDhclientLeases(const std::string& text, const std::string& name) {
    std::string server;
    std::size_t at = 0;
    while ((at = text.find("lease {", at)) != std::string::npos) {
        std::size_t end = text.find('}', at);
        // Without a closing '}', the block runs to the end of the text and the loop ends after it.
        std::string block = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end;
        // The adapter must be named exactly as `interface "<name>";` inside the block.
        if (!name.empty() && block.find("interface \"" + name + "\";") == std::string::npos)
            continue;
        std::size_t option = block.find("option dhcp-server-identifier ");
        if (option == std::string::npos) continue;
        // 30 is the length of "option dhcp-server-identifier ".
        std::size_t value = option + 30;
        std::string found = Dotted(block.substr(value, block.find(';', value) - value));
        // A later valid block replaces an earlier one, so the newest lease's server is kept.
        if (!found.empty()) server = found;
    }
    return server;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // Any error ends the listing quietly; a missing folder gives an empty list.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::string FindDhcpServer(const fs::path& root, const std::string& name, unsigned index) {
    std::string server = ServerOfKeyValueLease(
        ReadSmallFile(root / "run/systemd/netif/leases" / std::to_string(index)));
    if (!server.empty()) return server;

    // A later file's server replaces an earlier one's.
    for (const fs::path& file : FilesIn(root / "var/lib/dhcp")) {
        if (file.extension() != ".leases") continue;
        std::string found = ServerOfDhclientLeases(ReadSmallFile(file), name);
        if (!found.empty()) server = found;
    }
    if (!server.empty()) return server;

    for (const fs::path& file : FilesIn(root / "var/lib/NetworkManager")) {
        std::string fileName = file.filename().string();
        if (!fileName.ends_with("-" + name + ".lease")) continue;
        std::string text = ReadSmallFile(file);
        // The file name already picks the adapter, so dhclient-format text is searched with an
        // empty name.
        std::string found = text.find("lease {") != std::string::npos
                                ? ServerOfDhclientLeases(text, "")
                                : ServerOfKeyValueLease(text);
        if (!found.empty()) return found;
    }
    return server;
}

}  // namespace platform
