#include "com_port_option.h"

namespace talisk::io {

std::uint8_t ParityCode(Parity parity) {
    switch (parity) {
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::None:
        break;
    }
    return 1;
}

std::uint8_t StopSizeCode(StopBits stopBits) {
    switch (stopBits) {
    case StopBits::Two:
        return 2;
    case StopBits::OneAndHalf:
        return 3;
    case StopBits::One:
        break;
    }
    return 1;
}

void EncodeComPortCommand(ComPortCommand command, std::uint32_t value, TelnetBytes& out) {
    TelnetBytes payload;
    payload.push_back(static_cast<std::uint8_t>(command));
    if (command == ComPortCommand::SetBaudRate) {
        for (const int shift : {24, 16, 8, 0}) {
            payload.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    } else {
        payload.push_back(static_cast<std::uint8_t>(value));
    }
    TelnetSession::EncodeSubNegotiation(kOptionComPort, payload, out);
}

bool ComPortAcknowledged::Take(const SubNegotiation& sub) {
    if (sub.option != kOptionComPort || sub.payload.size() < 2) {
        return false;
    }
    const auto& p = sub.payload;
    switch (p[0]) {
    case kComPortServerOffset + static_cast<std::uint8_t>(ComPortCommand::SetBaudRate):
        if (p.size() < 5) {
            return false;
        }
        baud = (static_cast<std::uint32_t>(p[1]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16) |
               (static_cast<std::uint32_t>(p[3]) << 8) | p[4];
        return true;
    case kComPortServerOffset + static_cast<std::uint8_t>(ComPortCommand::SetDataSize):
        dataSize = p[1];
        return true;
    case kComPortServerOffset + static_cast<std::uint8_t>(ComPortCommand::SetParity):
        parity = p[1];
        return true;
    case kComPortServerOffset + static_cast<std::uint8_t>(ComPortCommand::SetStopSize):
        stopSize = p[1];
        return true;
    default:
        return false;
    }
}

} // namespace talisk::io
