/*
 * Turns one server name and port into a yes or no for the check, adding a failure text to the
 * check's message. ProbeServerPort resolves first and connects only after a successful resolution.
 * A check that must resolve several names before any connection can call ResolveServerName and
 * ConnectServerPort separately and build the same texts itself.
 */
#include "net/server_port_probe.h"

#include "platform/text/text.h"

bool ResolveServerName(const std::u16string& host, std::uint32_t& address) {
    // Server names are ASCII host names; a name the code page cannot carry is unknown.
    std::string converted;
    // A name the exact conversion rejects fails here without any lookup, so the caller sees it
    // just as an unknown name.
    if (!platform::ToCodePage932Exactly(host, converted)) return false;
    return platform::ResolveIPv4(converted, address);
}

bool ConnectServerPort(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds limit) {
    platform::StreamSocket socket;
    return socket.Connect({address, port}, limit);
}

std::u16string ServerUnresolvedText(const std::u16string& host) {
    return u"メールサーバ( " + host +
           u" )が確認できませんでした。\n入力されたメールアドレスが間違っている可能性があります。"
           u"\n再度内容をご確認ください。";
}

std::u16string ServerNoConnectLine(const std::u16string& host, std::uint16_t port) {
    // The digits are ASCII, so copying them char by char into the UTF-16 string is exact; port 587
    // gives "ポート 587".
    const std::string digits = std::to_string(port);
    return u"・メールサーバ(" + host + u")に接続できませんでした。<br>ポート " +
           std::u16string(digits.begin(), digits.end()) + u" で通信できません。\n";
}

int ProbeServerPort(const std::u16string& host, std::uint16_t port, std::u16string& message,
                    std::chrono::milliseconds limit) {
    std::uint32_t address = 0;
    if (!ResolveServerName(host, address)) {
        // Assignment drops any earlier lines, while a failed connection appends one, so several
        // refused ports can pile up in one message.
        message = ServerUnresolvedText(host);
        return PROBE_UNRESOLVED;
    }
    if (!ConnectServerPort(address, port, limit)) {
        message += ServerNoConnectLine(host, port);
        return PROBE_NO_CONNECT;
    }
    return PROBE_OK;
}
