// The deadline helper and the port map.

#include "deadline.h"
#include "port_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace talisk::io {
namespace {

TEST(Deadline, RemainingAndExpiry) {
    const Deadline d = Deadline::AfterMs(1000000, 315);
    EXPECT_EQ(d.AtMicros(), 1315000);
    EXPECT_EQ(d.RemainingMicros(1000000), 315000);
    EXPECT_EQ(d.RemainingMicros(1314999), 1);
    EXPECT_FALSE(d.Expired(1314999));
    EXPECT_TRUE(d.Expired(1315000));
    EXPECT_EQ(d.RemainingMicros(2000000), 0);
    EXPECT_EQ(Deadline::After(1000, -5).AtMicros(), 1000);
    EXPECT_EQ(d.Earlier(Deadline::At(1100)).AtMicros(), 1100);
    EXPECT_EQ(d.Earlier(Deadline::At(9000000)).AtMicros(), 1315000);
}

TEST(Deadline, MonotonicClockAdvances) {
    const std::int64_t before = MonotonicMicros();
    ::usleep(2000);
    EXPECT_GE(MonotonicMicros() - before, 2000);
    EXPECT_GE(MonotonicMs(), before / 1000);
}

TEST(PortMap, ParsesEntriesAndSkipsTheRest) {
    const auto map = ParsePortMap("# simulator ports\n"
                                  "COM1=/dev/pts/4\n"
                                  "  com2 = /dev/ttyUSB0  \r\n"
                                  "COM0=/dev/null\n"
                                  "COMX=/dev/null\n"
                                  "LPT1=/dev/lp0\n"
                                  "COM3=\n"
                                  "no equals sign\n"
                                  "COM12=/dev/ttyS11");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(1), "/dev/pts/4");
    EXPECT_EQ(map.at(2), "/dev/ttyUSB0");
    EXPECT_EQ(map.at(12), "/dev/ttyS11");
}

TEST(PortMap, CandidateFilesInOrder) {
    EXPECT_EQ(
        PortMapCandidates("/x/ports", "/cfg", "/home/u"),
        (std::vector<std::string>{"/x/ports", "/cfg/talisk/ports.conf",
                                  "/home/u/.config/talisk/ports.conf", "/etc/talisk/ports.conf"}));
    EXPECT_EQ(
        PortMapCandidates(nullptr, "", "/home/u"),
        (std::vector<std::string>{"/home/u/.config/talisk/ports.conf", "/etc/talisk/ports.conf"}));
    EXPECT_EQ(
        PortMapCandidates(nullptr, "/home/u/.config", "/home/u"),
        (std::vector<std::string>{"/home/u/.config/talisk/ports.conf", "/etc/talisk/ports.conf"}));
}

// Points TALISK_PORTS at a file for one test.
class PortsFile {
public:
    explicit PortsFile(const std::string& content) {
        char name[] = "/tmp/talisk-ports-XXXXXX";
        const int fd = ::mkstemp(name);
        path_ = name;
        std::ofstream(path_) << content;
        ::close(fd);
        const char* old = std::getenv("TALISK_PORTS");
        if (old != nullptr) {
            previous_ = old;
        }
        ::setenv("TALISK_PORTS", path_.c_str(), 1);
    }
    ~PortsFile() {
        if (previous_) {
            ::setenv("TALISK_PORTS", previous_->c_str(), 1);
        } else {
            ::unsetenv("TALISK_PORTS");
        }
        ::unlink(path_.c_str());
    }

private:
    std::string path_;
    std::optional<std::string> previous_;
};

TEST(PortMap, PortNumberNIsComNPlusOne) {
    PortsFile file("COM1=/dev/pts/7\nCOM3=/dev/ttyUSB1\n");
    EXPECT_EQ(DevicePathForPort(0), "/dev/pts/7");
    EXPECT_EQ(DevicePathForPort(2), "/dev/ttyUSB1");
    EXPECT_EQ(DevicePathForPort(1), "/dev/ttyS1");
    EXPECT_EQ(DevicePathForPort(255), "/dev/ttyS255");
}

} // namespace
} // namespace talisk::io
