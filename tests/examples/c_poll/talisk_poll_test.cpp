// talisk-poll run as a program: usage and errors in Russian, each printed once, the exit
// status of every outcome, readings printed in their kind's form, line settings from the
// command line, and the port diagnosis when the port does not open.

#include "simulator_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the talisk-poll program as a child process for each case and compares its exit status,
// stdout and stderr with the expected text. RunPoll spawns the child and hands back a PollRun.
// Tests that need a port name a port map in TALISK_PORTS through a ScopedEnv, which has to be set
// before RunPoll because the child gets the environment as it is at the spawn. The expected
// statuses are 0 for success, 1 for a failed reading, 2 for a command line fault and 3 for a port
// that does not open.
extern char** environ;

namespace {

// exitCode stays -1 when the program did not start or did not end by a normal exit, so it cannot
// match an expected status by accident.
struct PollRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs talisk-poll with the arguments and the current environment; stdout and stderr go
// to files so that neither can fill up a pipe.
PollRun RunPoll(const std::vector<std::string>& arguments) {
    talisk::test::TempDir dir;
    const std::string outPath = dir.filePath("out");
    const std::string errPath = dir.filePath("err");
    std::vector<char*> argv;
    // posix_spawn wants writable char pointers, hence the string copies. argv points into program
    // and copies, so neither may change before the spawn.
    std::string program = TALISK_POLL_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With stdin on /dev/null the child reads end of file at once and never touches the test
    // runner's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    PollRun run;
    // The error comes back as the return value, not in errno. The program is taken by its path,
    // with no search in PATH.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without a child there is nothing to wait for, and pid must not be used.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int status = 0;
    // There is no time limit here, so the arguments must make the program end by itself; the
    // reading cases pass a count of 1 for that. Once the child has ended, both output files are
    // complete.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// For the message "x" this gives "talisk-poll: x" and, on a second line, the hint to call --help.
std::string UsageError(const std::string& message) {
    return "talisk-poll: " + message + "\nСправка: talisk-poll --help\n";
}

TEST(TaliskPoll, HelpAndVersionGoToStdout) {
    const PollRun help = RunPoll({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so 0 means that the
    // help begins with this text.
    EXPECT_EQ(help.out.rfind("Использование: talisk-poll [ПАРАМЕТРЫ] COM АДРЕС[:11] ИМЯ ТИП", 0),
              0u);
    EXPECT_NE(help.out.find("--line"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunPoll({"-h"}).out, help.out);

    const PollRun version = RunPoll({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match has to match the whole output, so an extra line would fail here.
    EXPECT_TRUE(std::regex_match(
        version.out,
        std::regex("talisk-poll " TALISK_VERSION " \\(talisk_io [0-9]+\\.[0-9]+\\.[0-9]+\\)\n")))
        << version.out;
}

TEST(TaliskPoll, EachCommandLineFaultIsOneRussianLine) {
    const std::string address = "ожидается число 0..255 или число 0..2047 с окончанием :11";
    // Several rows sit just outside a limit: address 256 after 255, 2048:11 after 2047, a name of
    // 33 characters after 32.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "нужно указать COM, АДРЕС, ИМЯ и ТИП"},
        {{"1", "16", "rEAd"}, "нужно указать COM, АДРЕС, ИМЯ и ТИП"},
        {{"1", "16", "rEAd", "float24", "3", "4"}, "лишний аргумент «4»"},
        {{"--fast", "1", "16", "rEAd", "uint"}, "неизвестный параметр «--fast»"},
        {{"1", "16", "rEAd", "uint", "--line"}, "у параметра --line нет значения"},
        {{"0", "16", "rEAd", "uint"}, "номер порта «0» не понят: ожидается число от 1 до 256"},
        {{"COM1", "16", "rEAd", "uint"},
         "номер порта «COM1» не понят: ожидается число от 1 до 256"},
        {{"1", "abc", "rEAd", "uint"}, "адрес «abc» не понят: " + address},
        {{"1", "256", "rEAd", "uint"}, "адрес «256» не понят: " + address},
        {{"1", "2048:11", "rEAd", "uint"}, "адрес «2048:11» не понят: " + address},
        {{"1", "16:8", "rEAd", "uint"}, "адрес «16:8» не понят: " + address},
        {{"1", "16", std::string(33, 'a'), "uint"},
         "имя параметра «" + std::string(33, 'a') + "» должно быть длиной от 1 до 32 символов"},
        {{"1", "16", "rEAd", "double"}, "неизвестный тип «double»: float24, ieee32, sint или uint"},
        {{"1", "16", "rEAd", "uint", "ten"},
         "число чтений «ten» не понято: ожидается целое число от 0"},
        {{"-l", "9600,E,8", "1", "16", "rEAd", "uint"},
         "неверные настройки линии «9600,E,8»: ожидается, например, 9600,E,8,2"},
        {{"-l", "1234,E,8,2", "1", "16", "rEAd", "uint"},
         "скорость «1234» не поддерживается: 2400, 4800, 9600, 14400, 19200, 28800, 38400, "
         "57600 или 115200"},
        {{"-l", "9600,X,8,2", "1", "16", "rEAd", "uint"},
         "чётность «X» не поддерживается: N, E или O"},
        {{"-l", "9600,E,9,2", "1", "16", "rEAd", "uint"},
         "число битов данных «9» не поддерживается: 7 или 8"},
        {{"-l", "9600,E,8,3", "1", "16", "rEAd", "uint"},
         "число стоповых битов «3» не поддерживается: 1, 1.5 или 2"},
        {{"-c", "auto-ish", "1", "16", "rEAd", "uint"},
         "неизвестный способ переключения «auto-ish»: auto, rts или dtr"},
    };
    for (const auto& [arguments, message] : cases) {
        const PollRun run = RunPoll(arguments);
        EXPECT_EQ(run.exitCode, 2) << message;
        // Comparing the whole of stderr also proves that the message is printed once.
        EXPECT_EQ(run.err, UsageError(message));
        EXPECT_EQ(run.out, "");
    }
}

// Against the simulator: one reading of each kind, integers printed as integers, the line
// settings taken from the command line.
TEST(TaliskPoll, ReadingsInTheirKindsForm) {
    // The values are picked to tell the kinds apart: -5 needs a sign, 70000 does not fit in 16
    // bits, and 2.5 and -1.5 are exact in binary. Address 1000 is above 255 and so needs the
    // 11-bit form.
    talisk::test::SimulatorProcess sim(R"(
[port COM1]
pace = 115200,N,8,1
[instrument]
port = COM1
address = 16
param = cnt int4 value=-5
param = tot int4 value=70000
param = PV ieee32 value=2.5
param = rEAd float24 value=-1.5
[instrument far]
port = COM1
address = 1000
address-bits = 11
param = n int1 value=7
)");
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"1", "16", "cnt", "sint", "1"}, "COM1/16 cnt = -5"},
        {{"1", "16", "tot", "uint", "1"}, "COM1/16 tot = 70000"},
        {{"1", "16", "PV", "ieee32", "1"}, "COM1/16 PV = 2.5"},
        {{"1", "16", "rEAd", "float24", "1"}, "COM1/16 rEAd = -1.5"},
        {{"1", "1000:11", "n", "uint", "1"}, "COM1/1000:11 n = 7"},
    };
    for (const auto& [arguments, reading] : cases) {
        // The same settings as the simulated port's pace line.
        std::vector<std::string> withLine = {"--line", "115200,N,8,1"};
        withLine.insert(withLine.end(), arguments.begin(), arguments.end());
        const PollRun run = RunPoll(withLine);
        EXPECT_EQ(run.exitCode, 0) << reading << run.err;
        // The reading becomes part of the pattern, so a new case with characters such as + or (
        // has to escape them.
        EXPECT_TRUE(
            std::regex_match(run.out, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} " + reading + "\n")))
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(TaliskPoll, FailedReadingIsOneLineAndExitOne) {
    // The port has no instrument on it, so nobody answers at address 16.
    talisk::test::SimulatorProcess sim("[port COM1]\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    const PollRun run = RunPoll({"1", "16", "rEAd", "float24", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("[0-9:]{8} COM1/16 rEAd: ошибка -102: Устройство не отвечает\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(TaliskPoll, PortThatDoesNotOpenIsDiagnosed) {
    talisk::test::TempDir dir;
    // The map itself is good, but the device path it names is never created.
    const std::string map = dir.writeFile("ports.conf", "COM1=" + dir.filePath("ttyUSB9") + "\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", map);
    const PollRun run = RunPoll({"1", "16", "rEAd", "float24"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err,
              "talisk-poll: COM1 (" + dir.filePath("ttyUSB9") + "): нет такого устройства\n");
    EXPECT_EQ(run.out, "");

    const std::string missing = dir.filePath("typo.conf");
    // Set after the first ScopedEnv, this value is the one the next run sees.
    talisk::test::ScopedEnv typo("TALISK_PORTS", missing);
    const PollRun typoRun = RunPoll({"1", "16", "rEAd", "float24"});
    EXPECT_EQ(typoRun.exitCode, 3);
    EXPECT_EQ(typoRun.err, "talisk-poll: COM1: карта портов " + missing +
                               " из TALISK_PORTS не читается: нет такого файла\n");
}

// A port on a serial device server that refuses the connection: exit status 3 and the
// server named in the diagnosis.
TEST(TaliskPoll, ServerThatDoesNotAnswerIsDiagnosed) {
    // A bound socket that does not listen keeps its port taken and refuses connections.
    const int reserved = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port number stays 0, which lets bind choose a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    talisk::test::TempDir dir;
    const std::string map = dir.writeFile("ports.conf", "COM1=rfc2217:" + server + "\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", map);
    // The socket is closed only after this run, so the port cannot pass to another program
    // meanwhile.
    const PollRun run = RunPoll({"1", "16", "rEAd", "float24"});
    ::close(reserved);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err,
              "talisk-poll: COM1 (rfc2217:" + server + "): сервер " + server + " не отвечает\n");
    EXPECT_EQ(run.out, "");
}

// A malformed map line does not stop the port from opening: talisk-poll warns, and with
// TALISK_IO_TRACE the library itself prints it on stderr.
TEST(TaliskPoll, PortMapProblemsAreWarnedAndTraced) {
    talisk::test::SimulatorProcess sim(R"(
[instrument]
port = COM1
address = 16
param = n int1 value=3
)");
    // Starting from the simulator's own map keeps COM1 leading to the simulator.
    const std::string simMap = ReadFile(sim.portMapPath());
    talisk::test::TempDir dir;
    const std::string map = dir.writeFile("ports.conf", simMap + "COM2 /dev/ttyUSB1\n");
    // The bad line follows the simulator's lines: a map of one line has one newline, so the bad
    // line is number 2.
    const int badLine = static_cast<int>(std::count(simMap.begin(), simMap.end(), '\n')) + 1;
    const std::string problem = map + ":" + std::to_string(badLine) +
                                ": строка не понята: 'COM2 /dev/ttyUSB1' (ожидается "
                                "COMn=/путь/к/устройству)";
    talisk::test::ScopedEnv ports("TALISK_PORTS", map);
    const PollRun run = RunPoll({"1", "16", "n", "uint", "1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "talisk-poll: предупреждение: " + problem + "\n");

    talisk::test::ScopedEnv trace("TALISK_IO_TRACE", "1");
    const PollRun traced = RunPoll({"1", "16", "n", "uint", "1"});
    // Only a search, because the trace may hold other lines too.
    EXPECT_NE(traced.err.find("talisk_io: " + problem + "\n"), std::string::npos) << traced.err;
}

} // namespace
