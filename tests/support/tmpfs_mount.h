#pragma once

// A small tmpfs on a fresh temporary directory, for tests of full disks and read-only places.
// Mounting needs root or CAP_SYS_ADMIN (CI containers often allow neither); where it is not
// possible, mounted() is false and skipReason() says why, for GTEST_SKIP().
//
//   talisk::test::TmpfsMount disk(200 * 1024);
//   if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
//   ... fill it, write to it ...
//   ASSERT_TRUE(disk.setReadOnly(true)) << disk.skipReason();

#include "temp_dir.h"

#include <cstddef>
#include <memory>
#include <string>

namespace talisk::test {

class TmpfsMount {
public:
    explicit TmpfsMount(std::size_t bytes);
    ~TmpfsMount(); // unmounts and removes the directory
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return reason_; }
    const std::string& path() const { return dir_.path(); }
    std::string filePath(const std::string& name) const { return dir_.filePath(name); }

    // Remounts read-only or writable again; false (reason in skipReason()) when refused.
    bool setReadOnly(bool readOnly);
    // Bytes still free for files.
    std::size_t freeBytes() const;
    // Takes up the free bytes with the file `name`, for a full disk; false when it cannot be made.
    bool fill(const std::string& name = "filler");

private:
    TempDir dir_; // the mount point
    std::size_t bytes_;
    bool mounted_ = false;
    std::string reason_;
};

// A folder whose files can be read but not written, added or removed, whoever runs the test:
// for root (who ignores permissions) a tmpfs remounted read-only, for anyone else a folder
// without write permission. Writable until makeReadOnly().
class ReadOnlyPlace {
public:
    ReadOnlyPlace();
    ~ReadOnlyPlace();
    ReadOnlyPlace(const ReadOnlyPlace&) = delete;
    ReadOnlyPlace& operator=(const ReadOnlyPlace&) = delete;

    bool usable() const { return usable_; }
    const std::string& skipReason() const { return reason_; }
    const std::string& path() const { return path_; }
    std::string filePath(const std::string& name) const { return path_ + "/" + name; }

    // False (reason in skipReason()) when the place cannot be made read-only.
    bool makeReadOnly();

private:
    std::unique_ptr<TmpfsMount> mount_; // for root
    std::unique_ptr<TempDir> dir_;      // for anyone else
    std::string path_;
    bool usable_ = false;
    bool protected_ = false;
    std::string reason_;
};

} // namespace talisk::test
