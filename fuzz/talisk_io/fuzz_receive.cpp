// Runs a port's exchange against an in-memory line that answers with arbitrary
// characters in arbitrary pieces: the receive procedure must stay inside its buffers,
// end, and report one of the exchange's result codes.

#include "line.h"
#include "serial_port.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

using namespace talisk::io;

namespace {

// Stands in for the serial device: reads are served from pieces, and the control calls succeed
// without effect, except that driver RTS keying is reported as unavailable.
class MemoryLine final : public Line {
public:
    std::deque<std::string> pieces;

    bool Open(const std::string&) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    bool Configure(const LineSettings&) override { return true; }
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
    int Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts&) override {
        if (pieces.empty()) {
            // No bytes means a silent line. The clock below always returns 0, so the exchange
            // cannot rely on it advancing in order to end.
            return 0;
        }
        std::string& piece = pieces.front();
        // A piece longer than want is handed out over several reads: with 10 bytes and want 4, the
        // first read returns 4 and leaves 6. An empty piece gives one read of 0 bytes although
        // more may follow.
        const std::size_t n = std::min(want, piece.size());
        std::memcpy(buffer, piece.data(), n);
        piece.erase(0, n);
        if (piece.empty()) {
            pieces.pop_front();
        }
        return static_cast<int>(n);
    }
    bool Purge() override { return true; }
    bool Drain() override { return true; }
    bool SetRts(bool) override { return true; }
    bool SetDtr(bool) override { return true; }
    bool EnableDriverRtsKeying(std::uint32_t) override { return false; }
    int LastError() const override { return 0; }
    std::int64_t NowMicros() override { return 0; }
    void Sleep(std::int64_t) override {}
    void Wait(std::int64_t) override {}

private:
    bool open_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    auto owned = std::make_unique<MemoryLine>();
    // The port takes ownership of the line; this pointer stays usable for filling pieces while
    // port lives.
    MemoryLine* line = owned.get();
    SerialPort port(std::move(owned));
    if (!port.Open(0, SettingsFromCodes(2, 0, 1, 0, 1))) {
        std::abort();
    }
    // Pieces separated by 0xFF; the first byte picks the debug flags.
    std::string piece;
    // Starts after the two control bytes. Two 0xFF in a row produce an empty piece, and 0xFF
    // itself never reaches the port.
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] == 0xFF) {
            line->pieces.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    line->pieces.push_back(piece);

    // Opened once for the whole process; opening it for every input would use up file handles.
    static std::FILE* sink = std::fopen("/dev/null", "w");
    port.SetDebugOutput(sink);
    port.SetDebugFlags(data[0] & 0x3F);
    port.ResetRequest();
    // Gives 0 to 15, for example 3 for byte 0x23. It is set after ResetRequest and before
    // BuildRequest, which builds the request from the frame.
    port.Frame().dataLength = data[1] % 16;
    port.BuildRequest(0x8784, true, 16, 0);
    const std::int32_t result = port.Exchange();
    const bool known =
        result == 0 || result == -102 || result == -103 || result == -104 || result == -106;
    if (!known || port.Frame().recvCount > kMaxFrameText ||
        port.Frame().dataLength > kMaxDataLength) {
        std::abort();
    }
    return 0;
}
