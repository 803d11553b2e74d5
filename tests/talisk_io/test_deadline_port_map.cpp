// The deadline helper and the port map.

#include "deadline.h"
#include "port_map.h"
#include "simulator_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace talisk::io {
namespace {

// Deadlines are absolute microseconds: 1,000,000 plus 315 ms gives 1,315,000. The current time is
// passed in, so the edges can be checked exactly.
TEST(Deadline, RemainingAndExpiry) {
    const Deadline d = Deadline::AfterMs(1000000, 315);
    EXPECT_EQ(d.AtMicros(), 1315000);
    EXPECT_EQ(d.RemainingMicros(1000000), 315000);
    EXPECT_EQ(d.RemainingMicros(1314999), 1);
    EXPECT_FALSE(d.Expired(1314999));
    // The deadline's own microsecond already counts as expired; one microsecond earlier there is
    // still 1 left.
    EXPECT_TRUE(d.Expired(1315000));
    // Well past the deadline the remainder is 0 and not negative, so it can serve as a wait time.
    EXPECT_EQ(d.RemainingMicros(2000000), 0);
    // A negative duration counts as zero and gives a deadline at the start time.
    EXPECT_EQ(Deadline::After(1000, -5).AtMicros(), 1000);
    EXPECT_EQ(d.Earlier(Deadline::At(1100)).AtMicros(), 1100);
    EXPECT_EQ(d.Earlier(Deadline::At(9000000)).AtMicros(), 1315000);
}

TEST(Deadline, MonotonicClockAdvances) {
    const std::int64_t before = MonotonicMicros();
    ::usleep(2000);
    // usleep may sleep longer than asked, so only the lower bound is checked.
    EXPECT_GE(MonotonicMicros() - before, 2000);
    EXPECT_GE(MonotonicMs(), before / 1000);
}

TEST(PortMap, ParsesEntriesAndReportsTheRestByLine) {
    const auto map = ParsePortMap("# simulator ports\n"
                                  "COM1=/dev/pts/4\n"
                                  "  com2 = /dev/ttyUSB0  \r\n"
                                  "COM0=/dev/null\n"
                                  "COMX=/dev/null\n"
                                  "COM257=/dev/null\n"
                                  "COM3=\n"
                                  "COM4 /dev/ttyUSB2\n"
                                  "\n"
                                  "COM12=/dev/ttyS11\n"
                                  "COM1=/dev/pts/9");
    // Names match in either case, and blanks and a carriage return around name and path are
    // dropped. Of two good lines for COM1 the later one wins, so /dev/pts/9 replaces /dev/pts/4.
    EXPECT_EQ(map.ports, (std::map<std::uint32_t, std::string>{
                             {1, "/dev/pts/9"}, {2, "/dev/ttyUSB0"}, {12, "/dev/ttyS11"}}));
    const std::vector<std::pair<int, std::string>> expected = {
        {4, "неизвестное имя порта 'COM0' (ожидается COM1 .. COM256)"},
        {5, "неизвестное имя порта 'COMX' (ожидается COM1 .. COM256)"},
        {6, "неизвестное имя порта 'COM257' (ожидается COM1 .. COM256)"},
        {7, "для COM3 не указан путь к устройству"},
        {8, "строка не понята: 'COM4 /dev/ttyUSB2' (ожидается COMn=/путь/к/устройству)"},
        {11, "COM1 уже задан в строке 2; действует эта строка"},
    };
    // Stops the test on a different count, since the loop below indexes both lists.
    ASSERT_EQ(map.problems.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(map.problems[i].line, expected[i].first);
        EXPECT_EQ(map.problems[i].text, expected[i].second);
    }
}

TEST(PortMap, CandidateFilesInOrder) {
    // The order is the explicitly named file, the XDG folder, the home folder, then /etc.
    EXPECT_EQ(
        PortMapCandidates("/x/ports", "/cfg", "/home/u"),
        (std::vector<std::string>{"/x/ports", "/cfg/talisk/ports.conf",
                                  "/home/u/.config/talisk/ports.conf", "/etc/talisk/ports.conf"}));
    // Null and the empty string both mean that the variable is not set, so neither yields a
    // candidate.
    EXPECT_EQ(
        PortMapCandidates(nullptr, "", "/home/u"),
        (std::vector<std::string>{"/home/u/.config/talisk/ports.conf", "/etc/talisk/ports.conf"}));
    // Here the XDG folder is the home folder's .config, so both lead to the same file, which is
    // listed once.
    EXPECT_EQ(
        PortMapCandidates(nullptr, "/home/u/.config", "/home/u"),
        (std::vector<std::string>{"/home/u/.config/talisk/ports.conf", "/etc/talisk/ports.conf"}));
}

// Where ports are, with the port map candidates pointed into a temporary folder.
class LocatePortTest : public ::testing::Test {
protected:
    // Writes a file below the folder, making its parent folders.
    std::string Write(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories(
            std::filesystem::path(dir.filePath(relative)).parent_path());
        return dir.writeFile(relative, content);
    }

    // Must stay the first member: the two overrides below build their paths from it, and members
    // are initialized in order of declaration. The candidate in /etc is not redirected, so each
    // test provides a map that comes earlier in the order.
    talisk::test::TempDir dir;
    talisk::test::ScopedEnv home{"HOME", dir.filePath("home")};
    talisk::test::ScopedEnv xdg{"XDG_CONFIG_HOME", dir.filePath("config")};
};

// Port numbers count from 0 and COM names from 1, so port 2 is COM3. A port absent from the map
// falls back to /dev/ttyS with the port number: port 1 is COM2 and gives /dev/ttyS1.
TEST_F(LocatePortTest, PortNumberNIsComNPlusOne) {
    talisk::test::ScopedEnv ports(
        "TALISK_PORTS", dir.writeFile("ports.conf", "COM1=/dev/pts/7\nCOM3=/dev/ttyUSB1\n"));
    EXPECT_EQ(LocatePort(0).path, "/dev/pts/7");
    EXPECT_EQ(LocatePort(2).path, "/dev/ttyUSB1");
    EXPECT_EQ(LocatePort(1).path, "/dev/ttyS1");
    EXPECT_EQ(LocatePort(255).path, "/dev/ttyS255");
    EXPECT_TRUE(LocatePort(0).problems.empty());
    EXPECT_EQ(ComName(0), "COM1");
    EXPECT_EQ(ComName(255), "COM256");
}

TEST_F(LocatePortTest, MalformedLinesAreReportedWithFileAndLine) {
    const std::string file =
        dir.writeFile("ports.conf", "# plant\nCOM1 = /dev/ttyUSB0\nCOM2:/dev/ttyUSB1\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", file);
    const PortLocation com1 = LocatePort(0);
    EXPECT_EQ(com1.path, "/dev/ttyUSB0");
    // The line can't be split into name and path, so it belongs to no port and is reported even to
    // a caller asking for COM1, whose own line is good.
    EXPECT_EQ(com1.problems,
              (std::vector<std::string>{file + ":3: строка не понята: 'COM2:/dev/ttyUSB1' "
                                               "(ожидается COMn=/путь/к/устройству)"}));
}

// A port that the map names only on malformed lines has no device: falling back to
// /dev/ttyS<n> could reach another bus. A good line for the port, before or after, counts.
TEST_F(LocatePortTest, PortNamedOnlyOnMalformedLinesHasNoDevice) {
    struct Case {
        std::string map;
        std::optional<std::string> path;
        std::string reason; // with the file's name before it
    };
    // The first four rows have no usable line for COM1 and differ in what is wrong. The last two
    // pair a good line with a bad one in either order: a later bad line does not replace a good
    // one, unlike a later good line.
    const Case cases[] = {
        {"COM2=/dev/ttyUSB1\nCOM1=rfc2217:plc:0\n", std::nullopt,
         ":2: COM1: порт сервера должен быть числом от 1 до 65535, а не '0'"},
        {"COM1=tcp:plc\n", std::nullopt,
         ":1: COM1: не указан порт сервера: 'plc' (ожидается УЗЕЛ:ПОРТ)"},
        {"COM1=serial:plc:4001\n", std::nullopt,
         ":1: COM1: неизвестная схема 'serial' (ожидается tcp: или rfc2217:)"},
        {"COM1=\n", std::nullopt, ":1: для COM1 не указан путь к устройству"},
        {"COM1=tcp:plc:0\nCOM1=tcp:plc:4001\n", "tcp:plc:4001", ""},
        {"COM1=/dev/ttyUSB0\nCOM1=tcp:plc:70000\n", "/dev/ttyUSB0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const std::string file = dir.writeFile("ports.conf", c.map);
        talisk::test::ScopedEnv ports("TALISK_PORTS", file);
        const PortLocation where = LocatePort(0);
        EXPECT_EQ(where.path, c.path);
        if (!c.path) {
            EXPECT_EQ(where.noPathReason, file + c.reason);
            // The text that explains the missing device appears only in noPathReason, so a caller
            // that prints both fields does not repeat it.
            EXPECT_TRUE(where.problems.empty()) << "the reason is told once";
        } else {
            // The port has a device here, so the bad line becomes an ordinary problem beside the
            // path.
            EXPECT_EQ(where.problems.size(), 1u);
        }
        // Port 1 is the control: bad lines for COM1 must not affect it. Only the first map names
        // COM2; with the others it gets the fallback /dev/ttyS1.
        EXPECT_EQ(LocatePort(1).path, c.map.find("COM2") != std::string::npos
                                          ? std::optional<std::string>("/dev/ttyUSB1")
                                          : std::optional<std::string>("/dev/ttyS1"));
    }
}

// A map named by TALISK_PORTS that cannot be read leaves the port without a device rather
// than falling back to another map or to /dev/ttyS<n>.
TEST_F(LocatePortTest, UnreadableMapFromTheEnvironmentLeavesNoDevice) {
    // A readable map that must be ignored: if the lookup went on to it, COM1 would become
    // /dev/ttyUSB9 instead of having no device.
    Write("config/talisk/ports.conf", "COM1=/dev/ttyUSB9\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    // One path does not exist, the other is the folder that the Write above created. The two must
    // be told apart in the reason.
    const Case cases[] = {{dir.filePath("typo.conf"), "нет такого файла"},
                          {dir.filePath("config"), "это папка, а не файл"}};
    for (const auto& c : cases) {
        talisk::test::ScopedEnv ports("TALISK_PORTS", c.path);
        const PortLocation where = LocatePort(0);
        EXPECT_FALSE(where.path.has_value()) << c.path;
        EXPECT_EQ(where.noPathReason,
                  "карта портов " + c.path + " из TALISK_PORTS не читается: " + c.reason);
    }
}

// Another map that exists but cannot be read is reported and the next one is looked at.
TEST_F(LocatePortTest, UnreadableConfigMapIsReportedAndSkipped) {
    // An empty value counts as not set, so the strict rule for a map named by the variable does
    // not apply and the usual candidates are tried.
    talisk::test::ScopedEnv unset("TALISK_PORTS", "");
    // A folder with the map's name exists but can't be read as a file, whatever rights the test
    // runs with.
    std::filesystem::create_directories(dir.filePath("config/talisk/ports.conf"));
    Write("home/.config/talisk/ports.conf", "COM1=/dev/ttyUSB3\n");
    const PortLocation where = LocatePort(0);
    EXPECT_EQ(where.path, "/dev/ttyUSB3");
    // The problem names the file without a line number, as none of its lines were read. It is
    // reported even though the next map supplied a device.
    EXPECT_EQ(where.problems,
              (std::vector<std::string>{dir.filePath("config/talisk/ports.conf") +
                                        ": карта портов не читается (это папка, а не файл) и "
                                        "пропущена"}));
}

} // namespace
} // namespace talisk::io
