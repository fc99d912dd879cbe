#pragma once
// Asks the provider's lookup server for the customer's own-domain addresses: one HTTPS POST
// of the request body ("key=..."), whose answer the page reads as a script object literal.

#include <string>
#include <string_view>

// Posts `body` to the provider's lookup endpoint and puts the answer text into `answer`.
// Every failure (no connection, a certificate that does not verify, a time-out, no answer)
// leaves `answer` empty. Called from the user-interface thread, the windows keep painting
// while it waits.
void OwnDomainLookup(const std::u16string& body, std::u16string& answer);

// The same against another endpoint URL ("https://host/path" or "http://host/path").
void OwnDomainLookup(std::u16string_view url, const std::u16string& body, std::u16string& answer);
