#pragma once

// The port map the library reads (TALISK_PORTS): lines "COMn=/dev/pts/N". The simulator
// writes it when its pseudo-terminals are up and removes it when it stops. It replaces
// only a map it wrote itself (first line kPortMapMarker), never a user's own file.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talisk::sim {

inline constexpr const char* kPortMapMarker = "# talisk-sim port map";

class PortMapFile {
public:
    PortMapFile() = default;
    PortMapFile(const PortMapFile&) = delete;
    PortMapFile& operator=(const PortMapFile&) = delete;
    ~PortMapFile(); // removes the file it wrote

    // Writes (COM number, device path) lines atomically; the error text on failure.
    std::optional<std::string> write(const std::string& path,
                                     const std::vector<std::pair<int, std::string>>& ports);

private:
    std::string writtenPath_;
};

} // namespace talisk::sim
