#pragma once
// Stands in for the named mutex through which a Windows program learns that another copy of
// it already runs in the user's login session. The mutex is a lock on "<name>.lock" in the
// session's runtime folder: $XDG_RUNTIME_DIR, or /tmp/kelmora-<uid> (made readable by the
// user alone) where that is not set. Once taken, the lock is held until the process ends;
// programs the process starts do not inherit it.

#include <string_view>

namespace platform {

// ERROR_SUCCESS when this process now holds the lock; ERROR_ALREADY_EXISTS when another
// process, or an earlier call in this one, holds it; ERROR_ACCESS_DENIED when the lock
// cannot be made (no runtime folder, or one that belongs to another user).
long AcquireSingleInstance(std::u16string_view name);

}  // namespace platform
