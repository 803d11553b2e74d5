// Feeds arbitrary characters to FrameScanner in arbitrary pieces and checks that the
// scanner stays inside its buffers and that every frame it accepts encodes back to the
// same text.

#include "codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace talisk::io;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    // Two bytes choose the request hash, one the size of the pieces.
    FrameBuffers buffers;
    buffers.requestHash = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    const std::size_t piece = 1 + data[2] % 16;
    const char* text = reinterpret_cast<const char*>(data + 3);
    const std::size_t length = size - 3;

    RxStatus status = RxIncomplete;
    std::size_t fed = 0;
    while (fed < length && status == RxIncomplete) {
        const std::size_t n = std::min(piece, length - fed);
        status = FrameScanner(buffers, text + fed, n);
        fed += n;
    }
    Check(buffers.recvCount >= 0 && buffers.recvCount <= kMaxFrameText);
    Check(buffers.dataLength >= 0 && buffers.dataLength <= kMaxDataLength);
    Check(buffers.frameByteCount >= 0 && buffers.frameByteCount <= kMaxFrameBytes);

    if (IsValidFrame(status)) {
        // The accepted text is exactly the frame its fields describe.
        const bool request = buffers.requestBit != 0;
        const std::int32_t address =
            (buffers.frame[1] & 0xE0) != 0 ? buffers.address : buffers.frame[0];
        const std::int32_t addressType = (buffers.frame[1] & 0xE0) != 0 ? 1 : 0;
        const std::string again = EncodeFrameText(buffers.hash, request, address, addressType,
                                                  buffers.data.data(), buffers.dataLength);
        Check(again.size() == static_cast<std::size_t>(buffers.recvCount));
        Check(std::memcmp(again.data(), buffers.recvText.data(), again.size()) == 0);
        Check((status == RxOk) ==
              (buffers.hash == buffers.requestHash && buffers.hash != kDeviceErrorHash));
    }

    // Names: whatever the bytes, hashing and encoding stay in bounds.
    const std::string_view name(text, std::min<std::size_t>(length, 40));
    const auto encoded = EncodeName(name);
    if (encoded) {
        Check(encoded->count >= 4 && encoded->count <= static_cast<std::size_t>(kMaxNameLength));
    } else {
        Check(NameHash(name) == 0);
    }
    return 0;
}
