#pragma once
// Runs this benchmark program again, in a process of its own, for a measurement whose peak
// memory must be its own and not the parent's.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace bench {

// What the program at `self`, run with the arguments, printed on its standard output.
inline std::string OutputOfSelf(const std::string& self,
                                const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(self.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe(ends) != 0) return "";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], 1);
        ::close(ends[0]);
        ::execv(self.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    ::close(ends[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return output;
}

}  // namespace bench
