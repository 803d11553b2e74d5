#pragma once

// Reading a small file that holds secrets (password hashes, a broker's login): it must be a
// regular file, no larger than a cap, and closed to other users. The checks are made on the
// file that was opened, so the file cannot be swapped between the check and the read.

#include <cstddef>
#include <string>

namespace talisk {

struct PrivateFile {
    enum class Fault { None, Unreadable, NotAFile, OpenToOthers };
    Fault fault = Fault::None;
    int error = 0;       // errno when Unreadable
    unsigned mode = 0;   // permission bits when OpenToOthers
    std::string content; // when None
};

// Refuses a file that others may read or write, or its group may write.
PrivateFile ReadPrivateFile(const char* path, std::size_t maxSize);

} // namespace talisk
