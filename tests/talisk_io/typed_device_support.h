#pragma once

// Scripted instruments on the fake bus for the typed-access and converter tests.
//
// ScriptedInstrument answers device-protocol requests: it parses each request frame,
// records it, and answers with the next scripted reply carrying the request's own hash
// and address (or silence, or a device-error frame).
//
// FakeConverter plays the LN7 byte protocol: it echoes what it receives, answers the
// 0x71 handshake with 0x55, a block request with the block's bytes and checksum, and
// 0x55 with the HD-70 bytes; faults can be switched on per test.

#include "fake_line.h"
#include "value_codec.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace talisk::io::testing {

struct RecordedRequest {
    std::uint16_t hash = 0;
    bool read = false;
    std::int32_t address = 0;
    Bytes data;
};

class ScriptedInstrument {
public:
    // Installs itself as the bus's responder; the bus keeps a shared reference to it.
    static std::shared_ptr<ScriptedInstrument> Attach(FakeBus& bus);

    // The next request is answered with this data field.
    void Reply(Bytes data);
    // The next request gets a device-error frame (hash 0x0233) with these data bytes.
    void ReplyDeviceError(Bytes data);
    // The next request gets no answer.
    void Silence();

    const std::vector<RecordedRequest>& Requests() const { return requests_; }

private:
    struct Reply_ {
        enum class Kind { Data, DeviceError, Silence } kind;
        Bytes data;
    };
    void Respond(FakeBus& bus, std::span<const std::uint8_t> written);

    std::deque<Reply_> replies_;
    std::vector<RecordedRequest> requests_;
};

class FakeConverter {
public:
    static std::shared_ptr<FakeConverter> Attach(FakeBus& bus);

    // Data bytes (16 or 32) of a block, by size code and command.
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> blocks;
    std::array<std::uint8_t, 12> hd70{};

    bool silent = false;
    int corruptEchoes = 0;       // this many next answers carry a wrong echo
    bool wrongHandshake = false; // the handshake is answered with 0x54
    bool wrongChecksum = false;
    bool shortAnswer = false; // the last answer byte is missing

    // Every byte sequence written, in order.
    std::vector<Bytes> received;

private:
    void Respond(FakeBus& bus, std::span<const std::uint8_t> written);
};

} // namespace talisk::io::testing
