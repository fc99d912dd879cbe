#pragma once
// Dialling the default internet connection. Connections here are the system's business,
// so there is never anything to dial and the call always succeeds.

namespace platform {

inline constexpr unsigned INTERNET_AUTODIAL_FORCE_ONLINE = 1;

inline bool InternetAutodial(unsigned flags) { return true; }

}  // namespace platform
