#pragma once
// The provider's network endpoints that the network checks use. The wizard's other provider
// facts live with the application (app/provider.h, which includes this file).

// The server that answers the own-domain lookup, over HTTPS.
#define PROVIDER_LOOKUP_HOST_NAME "uss.kelnet.test"
inline constexpr const char* PROVIDER_LOOKUP_HOST = PROVIDER_LOOKUP_HOST_NAME;

// The own-domain lookup's endpoint on that server.
inline constexpr const char16_t* PROVIDER_LOOKUP_URL =
    u"https://" PROVIDER_LOOKUP_HOST_NAME "/cgi-bin/uss/nocustid/start_uname.cgi";
