/*
 * Turns raw line bytes into readable trace text, so 0x02 becomes <02>.
 */
#include "port_responder.h"

#include <cstdio>

namespace talisk::sim {

std::string PrintableBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and print as more than two
        // hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r') {
            text += "<CR>";
        } else if (byte < 0x20 || byte > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace talisk::sim
