/*
 * Writes the port map to a temporary file, renames it into place and deletes it on destruction, so
 * a reader sees no half-written map.
 */
#include "port_map_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace talisk::sim {

PortMapFile::~PortMapFile() {
    if (!writtenPath_.empty())
        std::remove(writtenPath_.c_str());
}

std::optional<std::string>
PortMapFile::write(const std::string& path, const std::vector<std::pair<int, std::string>>& ports) {
    {
        std::ifstream existing(path);
        std::string firstLine;
        // An existing empty file is refused too, since it has no marker line.
        if (existing && (!std::getline(existing, firstLine) || firstLine != kPortMapMarker))
            return path + ": exists and was not written by talisk-sim; remove it or choose "
                          "another port map path";
    }
    // Kept in the same folder as the target, because rename cannot cross file systems.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << kPortMapMarker << "\n";
        for (const auto& [com, device] : ports)
            file << "COM" << com << "=" << device << "\n";
        file.flush();
        if (!file) {
            std::remove(temporary.c_str());
            return temporary + ": cannot be written";
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Read before std::remove, which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return path + ": cannot be written (" + reason + ")";
    }
    // Set only after the rename, so a failed write leaves the destructor nothing to delete.
    writtenPath_ = path;
    return std::nullopt;
}

} // namespace talisk::sim
