#pragma once
// The customer's address on a mail program's command line, so that no character of it can
// end the argument or the value early, or make it more than one recipient.

#include <string>
#include <string_view>

// The address percent-encoded (all but ASCII letters, digits and "@.-_+"). Empty for an
// address that is not one plain address: none or more than one "@", an "@" at either end,
// white space or control characters, half of a surrogate pair, or any of ,;:<>()[]\" which a
// recipient field would read as a list, a name or a group.
std::string EncodedMailAddress(const std::u16string& address);

// Any UTF-8 text percent-encoded the same way, as a mailto: URI's subject or body.
std::string EncodedMailText(std::string_view utf8);
