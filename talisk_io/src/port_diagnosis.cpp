/*
 * Gathers, per thread, the Russian findings of one open attempt and turns error numbers into
 * reasons an operator can act on. An attempt clears the list, adds to it through NotePortFinding
 * while the port is located and opened, and reads it back as one text. When a device is busy, its
 * holder is looked up in /proc/locks first and in UUCP lock files second. The two functions that
 * parse those texts touch no files themselves; PortHolder reads the files for them and checks that
 * the pid found is alive.
 */
#include "port_diagnosis.h"

#include "port_map.h"
#include "trace.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace talisk::io {

namespace {

// One list per thread, so opens running on different threads do not mix their findings. It grows
// until BeginPortDiagnosis clears it.
thread_local std::vector<std::string> t_findings;

// A file that cannot be opened gives an empty string, just like an empty file. The stream is read
// to its end because /proc files report a size of 0.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Signal 0 tests for existence without sending anything, and EPERM means the process exists but
// belongs to someone else. The sign test comes first because kill takes 0 and negative values as
// process groups.
bool IsAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Empty when the process has ended or its entry cannot be read; BusyReason then shows the pid
// alone.
std::string ProgramName(pid_t pid) {
    std::string name = ReadWholeFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

// Links are resolved first because lock files are looked up by the real device name: /dev/modem
// linked to /dev/ttyS1 gives "ttyS1". A path that cannot be resolved supplies its own last
// component.
std::string DeviceFileName(const std::string& path) {
    char resolved[PATH_MAX];
    const std::string real = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    const std::size_t slash = real.rfind('/');
    return slash == std::string::npos ? real : real.substr(slash + 1);
}

std::string BusyReason(const std::string& path) {
    const auto holder = PortHolder(path);
    if (!holder) {
        return "порт открыт другой программой";
    }
    // A flock belongs to one open of the file, so a second open in this same process can be
    // refused by the first.
    if (*holder == ::getpid()) {
        return "порт уже открыт этой программой";
    }
    const std::string name = ProgramName(*holder);
    return "порт открыт другой программой (pid " + std::to_string(*holder) +
           (name.empty() ? "" : ", " + name) + ")";
}

// The group that may use the device, for the advice; dialout unless the device says
// otherwise (a group of root is no advice at all).
std::string AccessGroup(const std::string& path) {
    struct stat info {};
    // The mode must grant the group something, or joining it would not help.
    if (::stat(path.c_str(), &info) == 0 && info.st_gid != 0 && (info.st_mode & S_IRWXG) != 0) {
        group entry{};
        group* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->gr_name != nullptr) {
            // gr_name points into the local buffer; the return value copies it before the buffer
            // goes. A failed lookup falls through to the default group.
            return found->gr_name;
        }
    }
    return "dialout";
}

} // namespace

void BeginPortDiagnosis() {
    t_findings.clear();
}

void NotePortFinding(std::string text) {
    // Traced before the move, which leaves text without a dependable value.
    Trace("%s", text.c_str());
    t_findings.push_back(std::move(text));
}

// Leaves the findings in place, so it can be called repeatedly; no findings give an empty string.
std::string PortDiagnosis() {
    std::string text;
    for (const auto& finding : t_findings) {
        if (!text.empty()) {
            text += '\n';
        }
        text += finding;
    }
    return text;
}

std::string OpenFailureReason(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "нет такого устройства";
    case EACCES:
    case EPERM:
        return "нет прав доступа: добавьте пользователя в группу " + AccessGroup(path);
    case EBUSY:
        return BusyReason(path);
    case ENOTTY:
    case EISDIR:
        return "это не последовательный порт";
    case EIO:
        return "ошибка ввода-вывода устройства";
    default: {
        // Gives the symbolic name, such as "EINVAL", or null for a number the C library does not
        // know, which is then printed as a code.
        const char* name = ::strerrorname_np(error);
        return "системная ошибка " +
               (name != nullptr ? std::string(name) : "с кодом " + std::to_string(error));
    }
    }
}

std::string NetworkFailureReason(const NetworkEndpoint& endpoint, int error) {
    switch (error) {
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
        return "соединение сброшено";
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return "сервер " + endpoint.HostPort() + " не отвечает";
    default:
        return "сервер " + endpoint.HostPort() + " недоступен: " + OpenFailureReason({}, error);
    }
}

std::optional<std::string> OpenMappedLine(Line& line, std::uint32_t portNumber) {
    const PortLocation where = LocatePort(portNumber);
    // Map problems are noted before the outcome is known, so they stay in the diagnosis even when
    // the line opens.
    for (const auto& problem : where.problems) {
        NotePortFinding(problem);
    }
    if (!where.path) {
        NotePortFinding(ComName(portNumber) + ": " + where.noPathReason);
        return std::nullopt;
    }
    if (!line.Open(*where.path)) {
        // The line's own explanation takes precedence; its error number is translated only when
        // there is no such text.
        const std::string text = line.FailureText();
        if (text.empty()) {
            NoteOpenFailure(portNumber, *where.path, line.LastError());
        } else {
            NotePortFinding(ComName(portNumber) + " (" + *where.path + "): " + text);
        }
        return std::nullopt;
    }
    return where.path;
}

void NoteOpenFailure(std::uint32_t portNumber, const std::string& path, int error) {
    NotePortFinding(ComName(portNumber) + " (" + path + "): " + OpenFailureReason(path, error));
}

void NoteSettingsRefused(std::uint32_t portNumber, const std::string& path, int error) {
    // Error 0 means no system reason is available, and the bracketed name is left out.
    const char* name = error != 0 ? ::strerrorname_np(error) : nullptr;
    NotePortFinding(ComName(portNumber) + " (" + path + "): устройство не приняло настройки линии" +
                    (name != nullptr ? std::string(" (") + name + ")" : std::string()));
}

// Compares device and inode numbers because /proc/locks lists no paths. The first matching line
// with a usable pid decides.
std::optional<pid_t> FlockHolder(std::string_view procLocks, unsigned deviceMajor,
                                 unsigned deviceMinor, unsigned long inode) {
    std::istringstream lines{std::string(procLocks)};
    std::string line;
    while (std::getline(lines, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:321 0 EOF"; waiters carry "->" and hold
        // nothing.
        std::istringstream fields(line);
        std::string id, kind, mode, access, pid, file;
        fields >> id >> kind;
        if (kind == "->") {
            continue;
        }
        fields >> mode >> access >> pid >> file;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long number = 0;
        // Device numbers are hexadecimal and the inode decimal: "00:05:321" gives major 0, minor
        // 5, inode 321.
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &number) != 3) {
            continue;
        }
        int holder = 0;
        const auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), holder);
        // The whole field must be a number: "1234" passes, while "-1" parses but fails the sign
        // test.
        if (ec != std::errc{} || end != pid.data() + pid.size() || holder <= 0) {
            continue; // open file description locks carry no process
        }
        if (major == deviceMajor && minor == deviceMinor && number == inode) {
            return holder;
        }
    }
    return std::nullopt;
}

std::optional<pid_t> LockFilePid(std::string_view content) {
    // HDB UUCP lock files hold the pid as ten ASCII characters and a newline; old ones
    // hold it as a binary int.
    std::size_t begin = content.find_first_not_of(" \t");
    std::size_t end = content.find_last_not_of(" \t\r\n");
    if (begin != std::string_view::npos && end != std::string_view::npos && begin <= end) {
        // from_chars does not skip leading blanks, hence the trimming: six spaces, "1234" and a
        // newline give begin 6, end 9 and the digits "1234".
        const std::string_view digits = content.substr(begin, end - begin + 1);
        int pid = 0;
        const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (ec == std::errc{} && stop == digits.data() + digits.size() && pid > 0) {
            return pid;
        }
    }
    // Reached only when the text reading failed, so a four-byte "123" with a newline has already
    // returned 123. The binary form is taken in this machine's byte order.
    if (content.size() == sizeof(std::int32_t)) {
        std::int32_t pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        if (pid > 0) {
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<pid_t> PortHolder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        // st_dev and st_ino identify the device node as a file, which is what /proc/locks prints;
        // st_rdev would identify the serial device instead.
        const auto holder = FlockHolder(ReadWholeFile("/proc/locks"), major(info.st_dev),
                                        minor(info.st_dev), info.st_ino);
        if (holder && IsAlive(*holder)) {
            return holder;
        }
    }
    const std::string lockName = "LCK.." + DeviceFileName(path);
    for (const char* folder : {"/run/lock/", "/var/lock/"}) {
        const std::string content = ReadWholeFile(folder + lockName);
        // A lock file left behind by a program that has ended is passed over, and the next folder
        // is still tried.
        if (const auto pid = LockFilePid(content); pid && IsAlive(*pid)) {
            return pid;
        }
    }
    return std::nullopt;
}

} // namespace talisk::io
