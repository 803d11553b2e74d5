/*
 * Turns parameter names into 16-bit hashes, and builds and checks frames that travel as text, two
 * characters for each byte between a start and an end character. A request goes from EncodeName
 * through NameHash to BuildFrame, which leaves the bytes and the text in FrameBuffers and
 * remembers the request's hash. Received characters go to FrameScanner in pieces of whatever size;
 * at the end character it hands over to ParseFrame, which compares the answer's hash with the
 * remembered one. Both directions share the frame and data arrays, so a parsed answer replaces the
 * request's bytes. Reset clears the remembered hash, so it belongs before BuildFrame, while
 * ResetAnswer keeps it.
 */
#include "codec.h"

#include <algorithm>
#include <cstring>

namespace talisk::io {

namespace {

constexpr std::uint8_t kSpaceCode = 39;

// Code of one name character, or -1 when the character is not in the alphabet.
int NameCharCode(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'Z') {
        return 10 + (c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return 10 + (c - 'a');
    }
    switch (c) {
    case '-':
        return 36;
    case '_':
        return 37;
    case '/':
        return 38;
    case ' ':
        return kSpaceCode;
    default:
        return -1;
    }
}

// Each entry is the CRC of a single byte, top bit first. For byte 1, seven shifts move its bit to
// 0x8000 and the eighth shifts it out, so entry 1 is the polynomial itself.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (crc & 0x8000u) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top) {
                crc = static_cast<std::uint16_t>(crc ^ kCrcPolynomial);
            }
        }
        table[i] = crc;
    }
    return table;
}

// Filled at compile time, so it is ready before any export can run.
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

std::uint8_t NibbleValue(char c) {
    return static_cast<std::uint8_t>((static_cast<unsigned char>(c) - kNibbleBase) & 0x0F);
}

bool IsNibbleChar(char c) {
    return c >= kNibbleBase && c <= kNibbleBase + 15;
}

// Writes the frame bytes and their text; returns the text length.
int WriteFrame(std::uint16_t hash, bool requestBit, std::int32_t address, std::int32_t addressType,
               const std::uint8_t* data, int length, std::uint8_t* frame, char* text) {
    // The length has only four bits in the second byte, so it is limited before anything is
    // stored.
    const int n = std::clamp(length, 0, kMaxDataLength);
    const auto addr = static_cast<std::uint32_t>(address);
    if (addressType == 0) {
        frame[0] = static_cast<std::uint8_t>(addr & 0xFF);
        frame[1] = 0;
    } else {
        // An 11-bit address is split 8 + 3: 1234 gives 154 in the first byte and 2 in the top
        // three bits of the second (0x40).
        frame[0] = static_cast<std::uint8_t>((addr >> 3) & 0xFF);
        frame[1] = static_cast<std::uint8_t>((addr & 7) << 5);
    }
    if (requestBit) {
        frame[1] |= 0x10;
    }
    frame[1] |= static_cast<std::uint8_t>(n & 0x0F);
    frame[2] = static_cast<std::uint8_t>(hash >> 8);
    frame[3] = static_cast<std::uint8_t>(hash & 0xFF);
    if (n > 0 && data != frame + 4) {
        std::memmove(frame + 4, data, static_cast<std::size_t>(n));
    }
    // The CRC covers the four header bytes and the data, so it can be computed only once they are
    // all in place.
    const std::uint16_t crc = Crc16(frame, static_cast<std::size_t>(n + 4));
    frame[4 + n] = static_cast<std::uint8_t>(crc >> 8);
    frame[5 + n] = static_cast<std::uint8_t>(crc & 0xFF);

    int pos = 0;
    text[pos++] = kFrameStart;
    for (int i = 0; i < n + kFrameOverhead; ++i) {
        text[pos++] = static_cast<char>(kNibbleBase + (frame[i] >> 4));
        text[pos++] = static_cast<char>(kNibbleBase + (frame[i] & 0x0F));
    }
    text[pos++] = kFrameEnd;
    return pos;
}

} // namespace

// Each character becomes its code times two, leaving the low bit free to say that a dot follows.
// "A.b" gives 21, 22 and then two padding spaces of 78. A dot takes no byte of its own but counts
// towards the length limit; a leading or doubled dot has no free bit to go to and is refused.
std::optional<EncodedName> EncodeName(std::string_view name) {
    if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
        return std::nullopt;
    }
    EncodedName out;
    bool lastWasDot = false;
    bool inTrailingSpaces = false;
    for (const char c : name) {
        if (c == '.') {
            if (out.count == 0 || lastWasDot) {
                return std::nullopt;
            }
            out.bytes[out.count - 1] = static_cast<std::uint8_t>(out.bytes[out.count - 1] + 1);
            lastWasDot = true;
            continue;
        }
        const int code = NameCharCode(c);
        if (code < 0) {
            return std::nullopt;
        }
        // Spaces may only end a name: "AB " passes, "A B" does not.
        if (inTrailingSpaces && code != kSpaceCode) {
            return std::nullopt;
        }
        inTrailingSpaces = code == kSpaceCode;
        lastWasDot = false;
        out.bytes[out.count++] = static_cast<std::uint8_t>(code * 2);
    }
    while (out.count < 4) {
        out.bytes[out.count++] = static_cast<std::uint8_t>(kSpaceCode * 2);
    }
    return out;
}

std::uint16_t NameHash(std::string_view name) {
    const auto encoded = EncodeName(name);
    if (!encoded) {
        return 0;
    }
    std::uint16_t h = 0;
    for (std::size_t i = 0; i < encoded->count; ++i) {
        const std::uint8_t s = encoded->bytes[i];
        // Seven bits per character are enough, as the largest byte is 39 * 2 + 1 = 79. These 7-bit
        // steps are why the byte-wise CRC table cannot be used here.
        for (int k = 6; k >= 0; --k) {
            const bool bit = ((s >> k) & 1) != 0;
            const bool top = (h & 0x8000u) != 0;
            h = static_cast<std::uint16_t>(h << 1);
            if (bit != top) {
                h = static_cast<std::uint16_t>(h ^ kCrcPolynomial);
            }
        }
    }
    return h;
}

// Checks presence and length only; characters outside the alphabet are found by EncodeName. The
// bounded scan stops one byte past the limit, even when no terminator has come.
bool IsAcceptableName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    return ::strnlen(name, kMaxNameLength + 1) <= static_cast<std::size_t>(kMaxNameLength);
}

const std::array<std::uint16_t, 256>& CrcTable() {
    return kCrcTable;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

void FrameBuffers::Reset(bool clearText) {
    dataLength = 0;
    requestHash = 0;
    ResetAnswer();
    if (clearText) {
        recvText.fill(0);
    }
}

void FrameBuffers::ResetAnswer() {
    recvCount = 0;
    address = 0;
    requestBit = 0;
    hash = 0;
    declaredCrc = 0;
    computedCrc = 0;
    declaredLength = 0;
    badChar = 0;
    badCharPosition = 0;
}

void BuildFrame(FrameBuffers& buffers, std::uint16_t hash, bool requestBit, std::int32_t address,
                std::int32_t addressType) {
    buffers.dataLength = std::clamp(buffers.dataLength, 0, kMaxDataLength);
    buffers.textOutLength =
        WriteFrame(hash, requestBit, address, addressType, buffers.data.data(), buffers.dataLength,
                   buffers.frame.data(), buffers.textOut.data());
    buffers.frameByteCount = buffers.dataLength + kFrameOverhead;
    buffers.requestHash = hash;
}

// Works in local arrays, so a frame can be made without disturbing a FrameBuffers in use. Null
// data makes a frame with declared length 0, whatever length was passed.
std::string EncodeFrameText(std::uint16_t hash, bool requestBit, std::int32_t address,
                            std::int32_t addressType, const std::uint8_t* data, int length) {
    std::array<std::uint8_t, kMaxFrameBytes> frame{};
    std::array<char, kMaxFrameText> text{};
    const int n = data == nullptr ? 0 : length;
    const int size =
        WriteFrame(hash, requestBit, address, addressType, data, n, frame.data(), text.data());
    return std::string(text.data(), static_cast<std::size_t>(size));
}

// recvCount carries the position from call to call, so a frame may arrive in several pieces.
// Scanning stops at the end character, and whatever follows it in the same piece is not looked at.
RxStatus FrameScanner(FrameBuffers& buffers, const char* chars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (buffers.recvCount >= kMaxFrameText) {
            // The 45th character is never looked at.
            return RxBadSize;
        }
        const int position = buffers.recvCount;
        const char c = chars[i];
        buffers.recvText[static_cast<std::size_t>(position)] = c;
        if (position == 0) {
            if (c != kFrameStart) {
                return RxNoStart;
            }
            buffers.recvCount = 1;
            continue;
        }
        if (c == kFrameEnd) {
            buffers.recvCount = position + 1;
            return ParseFrame(buffers);
        }
        if (!IsNibbleChar(c)) {
            buffers.badChar = c;
            buffers.badCharPosition = position;
            return RxBadChar;
        }
        buffers.recvCount = position + 1;
    }
    // A full buffer without an end character is reported at once, without waiting for one more
    // character.
    return buffers.recvCount >= kMaxFrameText ? RxBadSize : RxIncomplete;
}

RxStatus ParseFrame(FrameBuffers& buffers) {
    const int count = buffers.recvCount;
    if (count % 2 != 0 || count < kMinFrameText || count > kMaxFrameText) {
        return RxBadSize;
    }
    const int byteCount = (count - 2) / 2;
    auto& frame = buffers.frame;
    // Zeros keep bytes of an earlier frame from being taken for this one's when fewer bytes
    // arrived than the length field declares.
    frame.fill(0);
    for (int i = 0; i < byteCount; ++i) {
        const char high = buffers.recvText[static_cast<std::size_t>(1 + 2 * i)];
        const char low = buffers.recvText[static_cast<std::size_t>(2 + 2 * i)];
        frame[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((NibbleValue(high) << 4) | NibbleValue(low));
    }
    buffers.frameByteCount = byteCount;

    // At most 15, so the CRC's last byte is at index 20, the end of the longest frame.
    const int n = frame[1] & 0x0F;
    buffers.declaredLength = n;
    buffers.declaredCrc = static_cast<std::uint16_t>((frame[4 + n] << 8) | frame[5 + n]);
    buffers.hash = static_cast<std::uint16_t>((frame[2] << 8) | frame[3]);
    buffers.requestBit = (frame[1] >> 4) & 1;
    if ((frame[1] & 0xE0) != 0) {
        buffers.address = (frame[0] << 3) | (frame[1] >> 5);
    } else {
        buffers.address = frame[0];
    }
    buffers.computedCrc = Crc16(frame.data(), static_cast<std::size_t>(n + 4));
    buffers.dataLength = n;
    std::copy_n(frame.begin() + 4, n, buffers.data.begin());

    // Length comes before CRC, because with a wrong length the CRC was taken from the wrong place.
    // The fields above are already stored, so they can be read after a failure too.
    if (byteCount != n + kFrameOverhead) {
        return RxBadLength;
    }
    if (buffers.declaredCrc != buffers.computedCrc) {
        return RxBadCrc;
    }
    // Tested before the comparison with the request, which would otherwise report a device's error
    // answer as a mere mismatch.
    if (buffers.hash == kDeviceErrorHash) {
        return RxDeviceError;
    }
    return buffers.hash == buffers.requestHash ? RxOk : RxHashMismatch;
}

} // namespace talisk::io
