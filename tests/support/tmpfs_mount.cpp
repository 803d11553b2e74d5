/*
 * Gives tests a small file system of a set size that can be filled or turned read-only, and a
 * folder whose write access can be taken away. The folder uses such a file system for root and
 * plain permissions for other users. Refusals by mount and chmod are not thrown: they end as a
 * flag or a false result, with a text kept for the test's skip message.
 */
#include "tmpfs_mount.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace talisk::test {

namespace {

std::string MountOptions(std::size_t bytes) {
    return "size=" + std::to_string(bytes) + ",mode=0777";
}

} // namespace

TmpfsMount::TmpfsMount(std::size_t bytes) : dir_("talisk-tmpfs-"), bytes_(bytes) {
    const std::string options = MountOptions(bytes_);
    if (::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = "mounting a tmpfs is not allowed here (" + std::string(std::strerror(errno)) +
                  "; needs root or CAP_SYS_ADMIN)";
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
    // This body runs before dir_ is destroyed, so the mount is detached before the directory under
    // it is removed.
    if (mounted_) {
        // Lazily: a file a failed test left open must not keep the mount.
        ::umount2(path().c_str(), MNT_DETACH);
    }
}

bool TmpfsMount::setReadOnly(bool readOnly) {
    const std::string options = MountOptions(bytes_);
    // A remount replaces the flags and options, so those of the first mount are given again;
    // leaving out MS_RDONLY is what makes it writable.
    unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV;
    if (readOnly) {
        flags |= MS_RDONLY;
    }
    if (!mounted_ || ::mount("tmpfs", path().c_str(), "tmpfs", flags, options.c_str()) != 0) {
        reason_ =
            "remounting the tmpfs is not allowed here (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    return true;
}

std::size_t TmpfsMount::freeBytes() const {
    struct statvfs info {};
    if (::statvfs(path().c_str(), &info) != 0) {
        return 0;
    }
    // f_bavail counts blocks of f_frsize bytes, hence the product.
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
}

bool TmpfsMount::fill(const std::string& name) {
    const std::size_t bytes = freeBytes();
    std::FILE* file = std::fopen(filePath(name).c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // The last bytes may not fit: the disk is full either way.
    const std::string block(64 * 1024, 'x');
    // With 204800 bytes free, three blocks of 65536 leave 8192 for the last write.
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        if (std::fwrite(block.data(), 1, n, file) != n) {
            break;
        }
        left -= n;
    }
    std::fclose(file);
    return true;
}

ReadOnlyPlace::ReadOnlyPlace() {
    if (::geteuid() == 0) {
        mount_ = std::make_unique<TmpfsMount>(1024 * 1024);
        usable_ = mount_->mounted();
        reason_ = mount_->skipReason();
        path_ = mount_->path();
        return;
    }
    dir_ = std::make_unique<TempDir>("talisk-ro-");
    path_ = dir_->path();
    usable_ = true;
}

ReadOnlyPlace::~ReadOnlyPlace() {
    if (protected_) {
        ::chmod(path_.c_str(), 0700); // so that the folder can be removed
    }
}

bool ReadOnlyPlace::makeReadOnly() {
    if (!usable_) {
        return false;
    }
    if (mount_) {
        if (!mount_->setReadOnly(true)) {
            reason_ = mount_->skipReason();
            return false;
        }
        return true;
    }
    if (::chmod(path_.c_str(), 0500) != 0) {
        reason_ = "cannot take the write permission away: " + std::string(std::strerror(errno));
        return false;
    }
    // Set only on the chmod way, where the destructor must give the permissions back before dir_
    // removes the folder.
    protected_ = true;
    return true;
}

} // namespace talisk::test
