// The diagnosis of a port that did not open: the port, the device path from the port map
// and the system's reason, through GetPortDiagnosis, while the specified result codes and
// texts stay as they are.

#include "library_fixture.h"
#include "port_diagnosis.h"
#include "simulator_process.h"
#include "temp_dir.h"
#include "termios_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talisk::io::testing {
namespace {

// Checks how a port that failed to open is explained in words, at three levels. The first tests
// pass error numbers, lock-table text and lock-file bytes straight to the helper functions.
// BusyPortTest works on a real pseudo-terminal whose lock is held by a child process or by this
// one. DiagnosisExportTest goes through the exported functions on a fake bus whose failure flags
// choose the outcome; each test sets TALISK_PORTS before opening. This helper then reads the text
// back, converts it from CP1251 to UTF-8 and requires the returned length to be the byte count
// before conversion.
std::string Diagnosis() {
    char buffer[TALISK_IO_DIAGNOSIS_SIZE];
    const std::int32_t length = GetPortDiagnosis(buffer, sizeof buffer);
    EXPECT_GE(length, 0);
    const std::string text = Cp1251ToUtf8(buffer);
    EXPECT_EQ(static_cast<std::size_t>(std::max(length, 0)), std::strlen(buffer));
    return text;
}

TEST(PortDiagnosis, ReasonOfEachOpenFailure) {
    // Several error numbers share one reason. EMFILE stands for errors without wording of their
    // own, which are reported by symbolic name.
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "нет такого устройства"},
        {ENODEV, "нет такого устройства"},
        {ENXIO, "нет такого устройства"},
        {EACCES, "нет прав доступа: добавьте пользователя в группу dialout"},
        {EPERM, "нет прав доступа: добавьте пользователя в группу dialout"},
        {EBUSY, "порт открыт другой программой"},
        {ENOTTY, "это не последовательный порт"},
        {EISDIR, "это не последовательный порт"},
        {EIO, "ошибка ввода-вывода устройства"},
        {EMFILE, "системная ошибка EMFILE"},
    };
    for (const auto& [error, reason] : cases) {
        // The path does not exist, so there is no group to look up and no holder to find: access
        // advice falls back to dialout, and the busy text carries no pid.
        EXPECT_EQ(OpenFailureReason("/nonexistent/ttyUSB0", error), reason) << error;
    }
}

// The advice names the group the device gives access to, where it is not root's.
TEST(PortDiagnosis, AccessAdviceNamesTheDevicesGroup) {
    talisk::test::TempDir dir;
    const std::string device = dir.writeFile("ttyACM0", "");
    const group* tty = ::getgrnam("tty");
    // An owner of -1 leaves the owner unchanged. An ordinary user can only hand a file to a group
    // they belong to, hence the skip.
    if (tty == nullptr || ::chown(device.c_str(), static_cast<uid_t>(-1), tty->gr_gid) != 0) {
        GTEST_SKIP() << "cannot give a file the group tty here";
    }
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    EXPECT_EQ(OpenFailureReason(device, EACCES),
              "нет прав доступа: добавьте пользователя в группу tty");
    // The group is still tty, but mode 0600 gives it no access, so joining it would not help and
    // the advice returns to dialout.
    ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    EXPECT_EQ(OpenFailureReason(device, EACCES),
              "нет прав доступа: добавьте пользователя в группу dialout");
}

TEST(PortDiagnosis, HolderFromProcLocks) {
    const std::string locks = "1: POSIX  ADVISORY  WRITE 311 fd:01:1311834 0 EOF\n"
                              "2: FLOCK  ADVISORY  WRITE 4242 00:1a:7 0 EOF\n"
                              "2: -> FLOCK  ADVISORY  WRITE 5151 00:1a:7 0 EOF\n"
                              "3: OFDLCK ADVISORY  READ  -1 00:1a:9 0 EOF\n";
    // Rows match on major:minor:inode, the first two in hex and the inode in decimal, so 00:1a:7
    // is (0x00, 0x1a, 7). The "->" row is a process waiting for the same lock, so 5151 must not be
    // returned.
    EXPECT_EQ(FlockHolder(locks, 0x00, 0x1a, 7), 4242);
    EXPECT_EQ(FlockHolder(locks, 0xfd, 0x01, 1311834), 311);
    EXPECT_EQ(FlockHolder(locks, 0x00, 0x1a, 9), std::nullopt); // no process behind it
    EXPECT_EQ(FlockHolder(locks, 0x00, 0x1a, 8), std::nullopt);
    // Lines that do not parse must be skipped, not taken as a match for device 0:0, inode 0.
    EXPECT_EQ(FlockHolder("garbage\n\n", 0, 0, 0), std::nullopt);
}

TEST(PortDiagnosis, PidFromALockFile) {
    const std::int32_t binary = 777;
    EXPECT_EQ(LockFilePid("      4242\n"), 4242);
    EXPECT_EQ(LockFilePid("4242"), 4242);
    // The pid may also be stored as a raw four-byte integer in the machine's byte order, not as
    // text.
    EXPECT_EQ(LockFilePid(std::string(reinterpret_cast<const char*>(&binary), 4)), 777);
    EXPECT_EQ(LockFilePid(""), std::nullopt);
    EXPECT_EQ(LockFilePid("minicom\n"), std::nullopt);
    EXPECT_EQ(LockFilePid("    -5\n"), std::nullopt);
}

// A pseudo-terminal as the port, held through its lock by this process or by a child.
class BusyPortTest : public ::testing::Test {
protected:
    BusyPortTest() {
        char name[128] = {};
        int slave = -1;
        // The slave end is closed at once because the tests open it by path. The master stays
        // open, since closing it would hang up the terminal and remove that path.
        EXPECT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        path_ = name;
    }
    ~BusyPortTest() override {
        // The guard matters: child_ starts at -1, and kill with -1 would signal every process this
        // user may signal.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::close(master_);
    }

    // A child process that opens the port, locks it as the library does and waits.
    pid_t HoldInChild() {
        int ready[2];
        if (::pipe(ready) != 0) {
            return -1;
        }
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
            // The lock belongs to the child's open file and lasts until the child dies, so the
            // child keeps the descriptor open and pauses.
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                (void)!::write(ready[1], "r", 1);
            }
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        // Blocks until the child's byte arrives. It is written only once the lock is held, so the
        // test cannot try the port too early.
        const bool locked = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        return locked ? child_ : -1;
    }

    int master_ = -1;
    pid_t child_ = -1;
    std::string path_;
};

TEST_F(BusyPortTest, NamesTheProgramThatHoldsThePort) {
    const pid_t holder = HoldInChild();
    ASSERT_GT(holder, 0);
    TermiosLine line;
    ASSERT_FALSE(line.Open(path_));
    ASSERT_EQ(line.LastError(), EBUSY);
    EXPECT_EQ(PortHolder(path_), holder);
    // The child is forked without exec and so keeps this test program's name; renaming the program
    // changes the expected text.
    EXPECT_EQ(OpenFailureReason(path_, EBUSY), "порт открыт другой программой (pid " +
                                                   std::to_string(holder) + ", talisk_io_tests)");
}

TEST_F(BusyPortTest, KnowsWhenThisProgramHoldsIt) {
    TermiosLine first;
    ASSERT_TRUE(first.Open(path_));
    TermiosLine second;
    // A flock conflicts between two separate opens even inside one process, so the second line
    // fails while the first is still alive.
    ASSERT_FALSE(second.Open(path_));
    EXPECT_EQ(OpenFailureReason(path_, second.LastError()), "порт уже открыт этой программой");
}

// Through the exports, on fake lines, with a port map in a temporary folder.
class DiagnosisExportTest : public FakeLibraryTest {
protected:
    std::string MapFile(const std::string& text) { return dir.writeFile("ports.conf", text); }

    talisk::test::TempDir dir;
};

TEST_F(DiagnosisExportTest, FailedOpenNamesPortPathAndReasonBesideTheSpecifiedCodes) {
    talisk::test::ScopedEnv ports("TALISK_PORTS", MapFile("COM2=/dev/ttyUSB7\n"));
    bus->openFails = true;
    bus->openError = EACCES;
    const std::string expected =
        "COM2 (/dev/ttyUSB7): нет прав доступа: добавьте пользователя в группу dialout";

    EXPECT_EQ(OpenPort(1, 2, 0, 1, 0, 1), TALISK_IO_BAD_ARGUMENT);
    EXPECT_EQ(Diagnosis(), expected);
    EXPECT_EQ(LastErrorText(), "Не открыт порт");
    // LN7_Open counts ports from zero, so 1 is COM2 here.
    EXPECT_EQ(LN7_Open(1), TALISK_IO_OPEN_FAILED);
    EXPECT_EQ(Diagnosis(), expected);

    // The API mode changes the code OpenPort returns for the same failure, from a bad argument to
    // a failed open, but not the diagnosis.
    ASSERT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(OpenPort(1, 2, 0, 1, 0, 1), TALISK_IO_OPEN_FAILED);
    EXPECT_EQ(Diagnosis(), expected);
}

TEST_F(DiagnosisExportTest, SetupPortThatCannotReopenIsDiagnosed) {
    talisk::test::ScopedEnv ports("TALISK_PORTS", MapFile("COM1=/dev/ttyUSB0\n"));
    ASSERT_EQ(SetApiMode(1), 0);
    ASSERT_EQ(OpenDefaultPort(), 0);
    // Set only after the open has succeeded, so that the failure comes from applying the new
    // settings.
    bus->configureFails = true;
    EXPECT_EQ(SetupPort(0, 8, 0, 1, 0, 1), -1);
    EXPECT_EQ(Diagnosis(), "COM1 (/dev/ttyUSB0): устройство не приняло настройки линии");
}

TEST_F(DiagnosisExportTest, SuccessfulOpenClearsTheDiagnosis) {
    talisk::test::ScopedEnv ports("TALISK_PORTS", MapFile("COM1=/dev/ttyUSB0\n"));
    bus->openFails = true;
    ASSERT_NE(OpenDefaultPort(), 0);
    EXPECT_EQ(Diagnosis(), "COM1 (/dev/ttyUSB0): нет такого устройства");
    bus->openFails = false;
    ASSERT_EQ(OpenDefaultPort(), 0);
    // Starts non-empty to prove that a zero-length result still writes an empty string.
    char buffer[8] = "x";
    EXPECT_EQ(GetPortDiagnosis(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(DiagnosisExportTest, MapProblemsAreReportedWithFileAndLine) {
    const std::string file = MapFile("COM1=/dev/ttyUSB0\nCOM2 /dev/ttyUSB1\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", file);
    ASSERT_EQ(OpenDefaultPort(), 0);
    EXPECT_EQ(Diagnosis(), file + ":2: строка не понята: 'COM2 /dev/ttyUSB1' "
                                  "(ожидается COMn=/путь/к/устройству)");
}

// A map named by TALISK_PORTS that cannot be read fails the open without touching any
// device: the default /dev/ttyS<n> could be another bus altogether.
TEST_F(DiagnosisExportTest, UnreadableMapFailsTheOpen) {
    const std::string missing = dir.filePath("typo.conf");
    talisk::test::ScopedEnv ports("TALISK_PORTS", missing);
    EXPECT_EQ(OpenDefaultPort(), TALISK_IO_BAD_ARGUMENT);
    EXPECT_EQ(bus->Count(FakeEventKind::Open), 0);
    EXPECT_EQ(Diagnosis(),
              "COM1: карта портов " + missing + " из TALISK_PORTS не читается: нет такого файла");
}

// A port whose map line is malformed fails the open without touching any device.
TEST_F(DiagnosisExportTest, MalformedLineOfThePortFailsTheOpen) {
    const std::string file = MapFile("COM1=rfc2217:plc:0\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", file);
    EXPECT_EQ(OpenDefaultPort(), TALISK_IO_BAD_ARGUMENT);
    EXPECT_EQ(LN7_Open(0), TALISK_IO_OPEN_FAILED);
    EXPECT_EQ(bus->Count(FakeEventKind::Open), 0);
    EXPECT_EQ(Diagnosis(), "COM1: " + file +
                               ":1: COM1: порт сервера должен быть числом от 1 до 65535, а не '0'");
}

TEST_F(DiagnosisExportTest, BufferRules) {
    talisk::test::ScopedEnv ports("TALISK_PORTS", MapFile("COM1=/dev/ttyUSB0\n"));
    bus->openFails = true;
    ASSERT_NE(OpenDefaultPort(), 0);
    EXPECT_EQ(GetPortDiagnosis(nullptr, 100), TALISK_IO_BAD_POINTER);
    char buffer[16];
    EXPECT_EQ(GetPortDiagnosis(buffer, 0), TALISK_IO_BAD_ARGUMENT);
    EXPECT_EQ(GetPortDiagnosis(buffer, sizeof buffer), TALISK_IO_BUFFER_TOO_SMALL);
    // Sixteen bytes hold the first 15 characters and the terminator, so a text cut short is still
    // a valid string.
    EXPECT_STREQ(buffer, "COM1 (/dev/ttyU");
}

TEST_F(DiagnosisExportTest, DiagnosisBelongsToTheThread) {
    talisk::test::ScopedEnv ports("TALISK_PORTS", MapFile("COM1=/dev/ttyUSB0\n"));
    bus->openFails = true;
    ASSERT_NE(OpenDefaultPort(), 0);
    // A value the call is not expected to return, so the 0 below must come from the other thread.
    std::int32_t elsewhere = -100;
    std::thread other([&] {
        char buffer[64];
        elsewhere = GetPortDiagnosis(buffer, sizeof buffer);
    });
    other.join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_FALSE(Diagnosis().empty());
}

} // namespace
} // namespace talisk::io::testing
