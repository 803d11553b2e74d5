#include "netcommon/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace talisk {

namespace {

PrivateFile Unreadable(int error) {
    PrivateFile out;
    out.fault = PrivateFile::Fault::Unreadable;
    out.error = error;
    return out;
}

} // namespace

PrivateFile ReadPrivateFile(const char* path, std::size_t maxSize) {
    // Non-blocking so that a FIFO put in the file's place cannot hold the open.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Unreadable(errno);
    }
    PrivateFile out;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out = Unreadable(errno);
    } else if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxSize) {
        out.fault = PrivateFile::Fault::NotAFile;
    } else if ((st.st_mode & (S_IROTH | S_IWOTH | S_IWGRP)) != 0) {
        out.fault = PrivateFile::Fault::OpenToOthers;
        out.mode = st.st_mode & 0777;
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                out = Unreadable(errno);
                break;
            }
            if (got == 0) {
                break;
            }
            out.content.append(buffer, static_cast<std::size_t>(got));
            if (out.content.size() > maxSize) { // grew after the check
                out = PrivateFile{};
                out.fault = PrivateFile::Fault::NotAFile;
                break;
            }
        }
    }
    ::close(fd);
    return out;
}

} // namespace talisk
