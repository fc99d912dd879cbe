#pragma once
// The part of a shell link that finds its target again by the target's path on a local
// drive, should the item ID list no longer lead to it.

#include <string>
#include <string_view>

namespace platform {

// Link information for a target on the fixed drive C:, with its full path both in the
// system's ANSI code page and in UTF-16, so that no character of the path is lost.
std::string LocalLinkInfo(std::u16string_view localBasePath);

}  // namespace platform
