#pragma once

// A fresh temporary directory for one test, removed with everything in it at the end.
//
//   talisk::test::TempDir dir;
//   const std::string db = dir.filePath("protocol.ksl");
//   dir.writeFile("sim.conf", "...");

#include <string>
#include <string_view>

namespace talisk::test {

class TempDir {
public:
    // Creates $TMPDIR/<prefix>XXXXXX (TMPDIR defaults to /tmp); throws std::runtime_error
    // when it cannot.
    explicit TempDir(std::string_view prefix = "talisk-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name; the file is not created.
    std::string filePath(std::string_view name) const;
    // Writes `content` to filePath(name) and returns that path; throws on failure.
    std::string writeFile(std::string_view name, std::string_view content) const;

private:
    std::string path_;
};

} // namespace talisk::test
