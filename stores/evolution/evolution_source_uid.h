#pragma once
// New source UIDs, made as evolution-data-server makes its own:
// "<seconds since 1970>.<process id>.<counter>@<host name>". The UID is also the file name.

#include <string>

namespace stores::evolution {

// A UID this process has not made before; the caller checks it against the folder.
std::string NewEvolutionSourceUid();

}  // namespace stores::evolution
