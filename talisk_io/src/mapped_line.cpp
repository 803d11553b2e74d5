/*
 * Picks the concrete line from the form of the entry at Open and forwards to it from then on.
 */
#include "mapped_line.h"

#include "network_address.h"
#include "network_line.h"
#include "termios_line.h"

namespace talisk::io {

bool MappedLine::Open(const std::string& entry) {
    if (IsOpen()) {
        return line_->Open(entry); // refused by the open line itself (EBUSY)
    }
    const bool network = HasScheme(entry);
    // A closed line of the right kind is reused; one of the other kind is replaced, which drops
    // its LastError and FailureText.
    if (!line_ || network != network_) {
        network_ = network;
        line_ = network ? std::unique_ptr<Line>(std::make_unique<NetworkLine>())
                        : std::unique_ptr<Line>(std::make_unique<TermiosLine>());
    }
    return line_->Open(entry);
}

void MappedLine::Close() {
    if (line_) {
        line_->Close();
    }
}

Line& MappedLine::Use() {
    if (!line_) {
        line_ = std::make_unique<TermiosLine>();
        network_ = false;
    }
    return *line_;
}

} // namespace talisk::io
