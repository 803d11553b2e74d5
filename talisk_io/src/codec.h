#pragma once

// Frame codec of the device protocol: parameter-name hash, CRC, request building and
// incremental scanning and parsing of an answer text. Pure computations, no I/O; the
// simulator links this file too (static target talisk_proto).
//
// Frame bytes: [0] address high part, [1] address low bits 7..5 | request bit 4 |
// data length 3..0, [2..3] hash, [4..3+N] data, [4+N..5+N] CRC, all big-endian.
// Frame text: '#', every byte as two characters 'G' + nibble (high first), CR.
//
// What other code may use:
//   EncodeName, NameHash, IsAcceptableName  parameter names
//   Crc16, CrcTable                         the CRC and its table
//   FrameBuffers                            request and answer fields of one port
//   BuildFrame(buffers, ...)                request from buffers.data/dataLength
//   FrameScanner(buffers, chars, count)     feed received characters
//   ParseFrame(buffers)                     called by the scanner at the end marker
//   EncodeFrameText(...)                    one-shot frame text (answers of the simulator)
//   IsValidFrame(status)                    a well-formed frame, whatever its hash

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talisk::io {

inline constexpr int kMaxNameLength = 32;
inline constexpr int kMaxDataLength = 15;
inline constexpr int kFrameOverhead = 6; // address, control, hash, CRC
inline constexpr int kMaxFrameBytes = kMaxDataLength + kFrameOverhead;
inline constexpr int kMinFrameText = 2 * kFrameOverhead + 2;
inline constexpr int kMaxFrameText = 2 * kMaxFrameBytes + 2;
inline constexpr char kFrameStart = '#';
inline constexpr char kFrameEnd = '\r';
inline constexpr char kNibbleBase = 'G';
inline constexpr std::uint16_t kDeviceErrorHash = 0x0233;
inline constexpr std::uint16_t kCrcPolynomial = 0x8F57;

// Receive status of one answer text.
enum RxStatus : std::int32_t {
    RxOk = 0,
    RxIncomplete = 1,
    RxDeviceError = 2,
    RxHashMismatch = 3,
    RxBadCrc = 4,
    RxBadSize = 5,
    RxNoStart = 6,
    RxBadChar = 7,
    RxBadLength = 8,
};

// A well-formed frame (right size, length and CRC), whatever hash it carries.
constexpr bool IsValidFrame(RxStatus status) {
    return status == RxOk || status == RxDeviceError || status == RxHashMismatch;
}

struct EncodedName {
    std::array<std::uint8_t, kMaxNameLength> bytes{};
    std::size_t count = 0;
};

// The stored bytes of a name (code x 2, '.' sets bit 0 of the previous byte, padded
// with spaces to 4 bytes); nullopt for a character outside the alphabet, a misplaced
// '.', a non-space after a space, or more than kMaxNameLength characters.
std::optional<EncodedName> EncodeName(std::string_view name);

// 16-bit hash of a name; 0 when the name does not encode.
std::uint16_t NameHash(std::string_view name);

// The check every export applies to a name before hashing it: present, 1..32 characters.
bool IsAcceptableName(const char* name);

const std::array<std::uint16_t, 256>& CrcTable();
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

// Request and answer fields of one port. The data field is shared: a request's data
// goes in before BuildFrame, the answer's data is found there after a parse.
struct FrameBuffers {
    std::uint16_t requestHash = 0;

    std::array<std::uint8_t, kMaxFrameBytes> frame{}; // request's bytes, then answer's
    int frameByteCount = 0;

    std::array<std::uint8_t, kMaxDataLength> data{};
    int dataLength = 0;

    std::array<char, kMaxFrameText> textOut{}; // request text, CR included
    int textOutLength = 0;

    std::array<char, kMaxFrameText> recvText{};
    int recvCount = 0;

    // Decoded answer fields.
    std::int32_t address = 0;
    std::int32_t requestBit = 0;
    std::uint16_t hash = 0;
    std::uint16_t declaredCrc = 0;
    std::uint16_t computedCrc = 0;
    int declaredLength = 0;
    char badChar = 0;
    int badCharPosition = 0;

    // Start of a new operation: data length, request hash, received count and decoded
    // fields become 0; the receive text is cleared too when clearText is set.
    void Reset(bool clearText);
    // Start of a new answer on the same request: received count and decoded fields 0.
    void ResetAnswer();
};

// Builds the request frame from buffers.data[0..dataLength) and remembers the hash as
// the hash the answer must carry. addressType 0 = 8-bit, other = 11-bit.
void BuildFrame(FrameBuffers& buffers, std::uint16_t hash, bool requestBit, std::int32_t address,
                std::int32_t addressType);

// The text of one frame (CR included), for callers that need no buffers.
std::string EncodeFrameText(std::uint16_t hash, bool requestBit, std::int32_t address,
                            std::int32_t addressType, const std::uint8_t* data, int length);

// Appends received characters to buffers.recvText (44 at most) and reports the status.
RxStatus FrameScanner(FrameBuffers& buffers, const char* chars, std::size_t count);

// Parses buffers.recvText[0..recvCount) into the decoded answer fields.
RxStatus ParseFrame(FrameBuffers& buffers);

} // namespace talisk::io
