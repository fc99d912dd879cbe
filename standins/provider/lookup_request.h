#pragma once
// What the provider's lookup server does with one request: decode the key of "key=<hex>"
// (Blowfish under the shared key, the marker "Cfx_", trailing spaces) and answer with the
// customer's own-domain addresses from the table of customers.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provider {

// Own-domain addresses by customer address (lower case).
using OwnDomainTable = std::map<std::string, std::vector<std::string>>;

// Reads the table of customers (customers.tsv); false when the file cannot be read.
bool LoadOwnDomainTable(const std::string& path, OwnDomainTable& table);

// The address behind the request body "key=<hex>", in the bytes the client sent (code
// page 932); nothing when the body is not such a key.
std::optional<std::string> DecodeLookupRequest(std::string_view body);

// The answer text for a request body: the customer's own-domain addresses, or code 404.
std::string AnswerLookupRequest(const OwnDomainTable& table, std::string_view body);

}  // namespace provider
