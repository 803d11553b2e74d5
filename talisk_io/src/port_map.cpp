#include "port_map.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace talisk::io {

namespace {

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

// "COM12" -> 12; nullopt for anything else.
std::optional<std::uint32_t> ComNumber(std::string_view key) {
    if (key.size() < 4 || key.size() > 8 || !EqualsIgnoringCase(key.substr(0, 3), "COM")) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char c : key.substr(3)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (number == 0) {
        return std::nullopt;
    }
    return number;
}

// The whole file, or nullopt when it cannot be opened. Port maps are a few lines; a
// runaway file is cut off rather than read into memory.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return std::nullopt;
    }
    constexpr std::size_t kLimit = 64 * 1024;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while (text.size() < kLimit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

bool IsNonEmpty(const char* value) {
    return value != nullptr && value[0] != '\0';
}

} // namespace

std::map<std::uint32_t, std::string> ParsePortMap(std::string_view text) {
    std::map<std::uint32_t, std::string> map;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const auto number = ComNumber(Trim(line.substr(0, eq)));
        const std::string_view path = Trim(line.substr(eq + 1));
        if (number && !path.empty()) {
            map[*number] = std::string(path);
        }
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
        if (files.empty() || files.back() != fallback) {
            files.push_back(fallback);
        }
    }
    files.emplace_back("/etc/talisk/ports.conf");
    return files;
}

std::string DevicePathForPort(std::uint32_t portNumber) {
    const auto candidates = PortMapCandidates(std::getenv("TALISK_PORTS"),
                                              std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    for (const auto& file : candidates) {
        const auto text = ReadSmallFile(file);
        if (!text) {
            continue;
        }
        const auto map = ParsePortMap(*text);
        const auto found = map.find(portNumber + 1);
        if (found != map.end()) {
            return found->second;
        }
        break; // the first existing map decides
    }
    return "/dev/ttyS" + std::to_string(portNumber);
}

} // namespace talisk::io
