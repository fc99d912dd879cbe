#pragma once
// The mail provider the wizard is made for. Its four supported mail domains and their
// servers live in the page's domain table; what the program itself needs is here. All names
// are under reserved top-level domains, so nothing here can reach a real host.

#include "net/lookup/provider_endpoints.h"  // the lookup server and its endpoint

// The provider's primary mail domain: an address that contains it has the provider asked
// for the customer's own-domain addresses.
inline constexpr const char16_t* PROVIDER_PRIMARY_MAIL_DOMAIN = u"kelnet.test";

// The supported mail domains, as the page's domain table has them (A to D; B lies inside A).
inline constexpr const char16_t* PROVIDER_DOMAINS[] = {
    u"tk.kelnet.test",
    u"mail.tk.kelnet.test",
    u"kelmail.example",
    u"biz.kelnet.test",
};
