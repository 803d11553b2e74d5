/*
 * Gives a test its own directory: the constructor creates it and keeps the path, the file helpers
 * build on that path, and the destructor deletes the whole tree.
 */
#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace talisk::test {

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, NUL-terminated
    // copy, from which the finished name is read.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary directory " + pattern + ": " +
                                 std::strerror(errno));
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code error;
    // This overload reports filesystem errors through `error`; an exception leaving a destructor
    // would end the program.
    std::filesystem::remove_all(path_, error);
    if (error)
        std::cerr << "warning: temporary directory " << path_ << " not removed: " << error.message()
                  << "\n";
}

std::string TempDir::filePath(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

std::string TempDir::writeFile(std::string_view name, std::string_view content) const {
    const std::string path = filePath(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the stream, so the check below also catches an error that shows only then,
    // such as a full disk.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace talisk::test
