#pragma once
// The opaque key that the own-domain lookup sends for a mail address: the address, marked
// and padded, encrypted with Blowfish under the key shared with the provider's lookup
// server, written as lower-case hexadecimal.

#include <string>

// Appends the key for `address` to `key` (two hexadecimal digits per encrypted byte, a
// multiple of 16 digits). Appends nothing for an empty address. Returns false, appending
// nothing, when the address holds a character that code page 932 cannot carry unchanged:
// such an address cannot be looked up.
bool EncodeLookupKey(const std::u16string& address, std::u16string& key);
