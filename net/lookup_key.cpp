#include "net/lookup_key.h"

// FIXME: the Blowfish encoding is still to come; until then no key is made.
bool EncodeLookupKey(const std::u16string& address, std::u16string& key) { return false; }
