/*
 * Turns port map text into COM numbers with their paths and decides which path a library port
 * gets. LocatePort goes through the candidate files in order, parses the first one it can read and
 * looks the port up in the result. The parser keeps usable entries, problems and unusable numbers
 * side by side, so one bad line does not cost the others. Map keys are 1-based COM numbers while
 * callers pass 0-based port numbers, hence the + 1 at each lookup. Nothing is cached: a call to
 * LocatePort reads the environment and the files anew.
 */
#include "port_map.h"

#include "network_address.h"
#include "talisk_io.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <variant>

namespace talisk::io {

namespace {

// The casts matter because isspace is undefined for negative values, which UTF-8 bytes can be as
// plain char. Trimming also removes the '\r' of files with Windows line ends.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
        s.remove_suffix(1);
    }
    return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "COM12" -> 12 for COM1 .. COM256; nullopt for anything else.
std::optional<std::uint32_t> ComNumber(std::string_view key) {
    // Three letters and one to three digits, so the number is at most 999 and cannot overflow.
    // Leading zeros are accepted: "COM07" is 7.
    if (key.size() < 4 || key.size() > 6 || !EqualsIgnoringCase(key.substr(0, 3), "COM")) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char c : key.substr(3)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (number == 0 || number > TALISK_IO_PORT_COUNT) {
        return std::nullopt;
    }
    return number;
}

struct FileText {
    std::optional<std::string> text; // none when the file cannot be read
    int error = 0;                   // errno when it cannot
};

// The whole file. Port maps are a few lines; a runaway file is cut off rather than read
// into memory.
FileText ReadSmallFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return {std::nullopt, errno};
    }
    constexpr std::size_t kLimit = 64 * 1024;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // The limit is tested before each read, so sixteen full buffers of 4096 bytes reach 65536 and
    // end the loop. A longer file is cut there without an error.
    while (text.size() < kLimit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    // On Linux a directory opens for reading and fails only at fread, so EISDIR shows up here and
    // not at fopen.
    const bool failed = std::ferror(file) != 0;
    // Saved now because fclose may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        return {std::nullopt, error};
    }
    return {std::move(text), 0};
}

std::string UnreadableReason(int error) {
    switch (error) {
    case ENOENT:
        return "нет такого файла";
    case EACCES:
    case EPERM:
        return "нет прав на чтение";
    case EISDIR:
        return "это папка, а не файл";
    default:
        return "ошибка чтения (код " + std::to_string(error) + ")";
    }
}

bool IsNonEmpty(const char* value) {
    return value != nullptr && value[0] != '\0';
}

} // namespace

ParsedPortMap ParsePortMap(std::string_view text) {
    ParsedPortMap map;
    std::map<std::uint32_t, int> definedAt;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without '\n' leaves the rest empty, which ends the loop; substr above has
        // then taken all that remained.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto problem = [&](std::string what) {
            map.problems.push_back({lineNumber, std::move(what)});
        };
        // The first '=' splits the line, so later ones stay part of the path.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problem("строка не понята: '" + std::string(line) +
                    "' (ожидается COMn=/путь/к/устройству)");
            continue;
        }
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view path = Trim(line.substr(eq + 1));
        const auto number = ComNumber(key);
        if (!number) {
            problem("неизвестное имя порта '" + std::string(key) + "' (ожидается COM1 .. COM256)");
            continue;
        }
        const auto unusable = [&](std::string what) {
            problem(std::move(what));
            // The index is that of the problem just added, so the order of these two statements
            // matters. A later bad line for the same port replaces it.
            map.unusable[*number] = map.problems.size() - 1;
        };
        if (path.empty()) {
            unusable("для " + std::string(key) + " не указан путь к устройству");
            continue;
        }
        if (HasScheme(path)) {
            // Parsed only to check it; the map stores the text as written.
            const auto endpoint = ParseNetworkEndpoint(path);
            if (const auto* fault = std::get_if<std::string>(&endpoint)) {
                unusable(std::string(key) + ": " + *fault);
                continue;
            }
        }
        const auto [earlier, first] = definedAt.emplace(*number, lineNumber);
        if (!first) {
            problem("COM" + std::to_string(*number) + " уже задан в строке " +
                    std::to_string(earlier->second) + "; действует эта строка");
            earlier->second = lineNumber;
        }
        map.ports[*number] = std::string(path);
    }
    // A usable line clears the mark whether it came before or after the bad one, so no number ends
    // up in both maps. The problem itself stays listed, which keeps the stored indexes valid.
    for (auto entry = map.unusable.begin(); entry != map.unusable.end();) {
        entry = map.ports.count(entry->first) != 0 ? map.unusable.erase(entry) : std::next(entry);
    }
    return map;
}

std::vector<std::string> PortMapCandidates(const char* taliskPorts, const char* xdgConfigHome,
                                           const char* home) {
    std::vector<std::string> files;
    if (IsNonEmpty(taliskPorts)) {
        files.emplace_back(taliskPorts);
    }
    if (IsNonEmpty(xdgConfigHome)) {
        files.push_back(std::string(xdgConfigHome) + "/talisk/ports.conf");
    }
    if (IsNonEmpty(home)) {
        const std::string fallback = std::string(home) + "/.config/talisk/ports.conf";
        // With XDG_CONFIG_HOME set to ~/.config both rules name the same file; listing it twice
        // would report a read problem twice.
        if (files.empty() || files.back() != fallback) {
            files.push_back(fallback);
        }
    }
    files.emplace_back("/etc/talisk/ports.conf");
    return files;
}

std::string ComName(std::uint32_t portNumber) {
    // Widened before adding, so the largest 32-bit port number does not wrap round to COM0.
    return "COM" + std::to_string(static_cast<std::uint64_t>(portNumber) + 1);
}

PortLocation LocatePort(std::uint32_t portNumber) {
    const char* named = std::getenv("TALISK_PORTS");
    const auto candidates =
        PortMapCandidates(named, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    PortLocation location;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& file = candidates[i];
        const FileText read = ReadSmallFile(file);
        // The file from TALISK_PORTS is first in the list only when the variable is set and not
        // empty; otherwise the first entry is an ordinary candidate.
        const bool chosenByUser = i == 0 && IsNonEmpty(named);
        if (!read.text) {
            if (chosenByUser) {
                location.noPathReason = "карта портов " + file + " из TALISK_PORTS не читается: " +
                                        UnreadableReason(read.error);
                return location;
            }
            // A missing file is normal for the standard places and goes unmentioned; other
            // failures are reported.
            if (read.error != ENOENT) {
                location.problems.push_back(file + ": карта портов не читается (" +
                                            UnreadableReason(read.error) + ") и пропущена");
            }
            continue;
        }
        const ParsedPortMap map = ParsePortMap(*read.text);
        // Found before the loop so that the problem that cost this port its device can be picked
        // out by index. The others, including those about different ports, go to the general list.
        const auto unusable = map.unusable.find(portNumber + 1);
        for (std::size_t p = 0; p < map.problems.size(); ++p) {
            const PortMapProblem& problem = map.problems[p];
            std::string text = file + ":" + std::to_string(problem.line) + ": " + problem.text;
            if (unusable != map.unusable.end() && unusable->second == p) {
                location.noPathReason = std::move(text); // told as the reason, not twice
            } else {
                location.problems.push_back(std::move(text));
            }
        }
        if (unusable != map.unusable.end()) {
            return location;
        }
        const auto found = map.ports.find(portNumber + 1);
        if (found != map.ports.end()) {
            location.path = found->second;
            return location;
        }
        break; // the first existing map decides
    }
    // Reached when no map could be read or the deciding map does not mention the port: port 2,
    // COM3, becomes /dev/ttyS2.
    location.path = "/dev/ttyS" + std::to_string(portNumber);
    return location;
}

} // namespace talisk::io
