#pragma once

// One pseudo-terminal that stands in for a serial port. The simulator keeps the master;
// the slave path is what the port map points a COM number at. The simulator also keeps
// one slave descriptor open, so that openers may come and go without the master seeing a
// hang-up (EIO) between them.

#include <optional>
#include <string>

namespace talisk::sim {

class PseudoTerminal {
public:
    // nullopt with `error` filled when the system gives no pseudo-terminal.
    static std::optional<PseudoTerminal> open(std::string& error);

    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    PseudoTerminal(int master, int slave, std::string slavePath);
    void close();

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace talisk::sim
