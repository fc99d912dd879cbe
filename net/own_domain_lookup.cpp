#include "net/own_domain_lookup.h"

#include "net/provider_endpoints.h"

void OwnDomainLookup(const std::u16string& body, std::u16string& answer) {
    OwnDomainLookup(PROVIDER_LOOKUP_URL, body, answer);
}

// FIXME: the HTTPS request is still to come; until then the lookup never answers.
void OwnDomainLookup(std::u16string_view url, const std::u16string& body, std::u16string& answer) {}
