/*
 * Simulates two kinds of device behind a FakeBus. Attaching one stores a responder that holds the
 * device by shared pointer; when the bus calls it with written bytes, the device records them and
 * may queue an answer in bus.input. The scripted instrument takes its answers from a queue that
 * the test fills beforehand, while the converter works them out from its public fields.
 */
#include "typed_device_support.h"

#include "codec.h"

#include <algorithm>
#include <string>

namespace talisk::io::testing {

std::shared_ptr<ScriptedInstrument> ScriptedInstrument::Attach(FakeBus& bus) {
    auto instrument = std::make_shared<ScriptedInstrument>();
    // Assigning the responder replaces any earlier one, so a bus has one attached device at a
    // time.
    bus.responder = [instrument](FakeBus& b, std::span<const std::uint8_t> written) {
        instrument->Respond(b, written);
    };
    return instrument;
}

void ScriptedInstrument::Reply(Bytes data) {
    replies_.push_back({Reply_::Kind::Data, std::move(data)});
}

void ScriptedInstrument::ReplyDeviceError(Bytes data) {
    replies_.push_back({Reply_::Kind::DeviceError, std::move(data)});
}

void ScriptedInstrument::Silence() {
    replies_.push_back({Reply_::Kind::Silence, {}});
}

void ScriptedInstrument::Respond(FakeBus& bus, std::span<const std::uint8_t> written) {
    FrameBuffers frame;
    const std::string text(written.begin(), written.end());
    if (!IsValidFrame(FrameScanner(frame, text.data(), text.size()))) {
        return; // not a request frame: a real instrument stays silent too
    }
    RecordedRequest request;
    request.hash = frame.hash;
    request.read = frame.requestBit != 0;
    request.address = frame.address;
    request.data.assign(frame.data.begin(), frame.data.begin() + frame.dataLength);
    // Recorded before the script is consulted, so requests that get no answer are listed too.
    requests_.push_back(request);

    if (replies_.empty()) {
        return;
    }
    const Reply_ reply = replies_.front();
    replies_.pop_front();
    if (reply.kind == Reply_::Kind::Silence) {
        return;
    }
    const std::uint16_t hash =
        reply.kind == Reply_::Kind::DeviceError ? kDeviceErrorHash : request.hash;
    // Addresses up to 0xFF go out as type 0, larger ones as type 1.
    const std::int32_t addressType = request.address > 0xFF ? 1 : 0;
    bus.input.push_back(EncodeFrameText(hash, false, request.address, addressType,
                                        reply.data.data(), static_cast<int>(reply.data.size())));
}

std::shared_ptr<FakeConverter> FakeConverter::Attach(FakeBus& bus) {
    auto converter = std::make_shared<FakeConverter>();
    bus.responder = [converter](FakeBus& b, std::span<const std::uint8_t> written) {
        converter->Respond(b, written);
    };
    return converter;
}

void FakeConverter::Respond(FakeBus& bus, std::span<const std::uint8_t> written) {
    received.emplace_back(written.begin(), written.end());
    if (silent) {
        return;
    }
    Bytes answer(written.begin(), written.end()); // the echo
    if (corruptEchoes > 0) {
        --corruptEchoes;
        // Flips the lowest bit of the first echoed byte, so 71 comes back as 70.
        answer[0] ^= 0x01;
    }
    if (written.size() == 1 && written[0] == 0x71) {
        answer.push_back(wrongHandshake ? 0x54 : 0x55);
    } else if (written.size() == 1 && written[0] == 0x55) {
        answer.insert(answer.end(), hd70.begin(), hd70.end());
    } else if (written.size() == 2) {
        const auto found = blocks.find({written[0], written[1]});
        const std::size_t size = written[0] == 3 ? 16 : 32;
        Bytes block = found != blocks.end() ? found->second : Bytes(size, 0);
        // A stored block of the wrong length is padded with zeros or cut. This must precede the
        // checksum, which covers the block but not the echo.
        block.resize(size, 0);
        const std::uint8_t sum = ln7Checksum(block);
        answer.insert(answer.end(), block.begin(), block.end());
        answer.push_back(wrongChecksum ? static_cast<std::uint8_t>(sum + 1) : sum);
    } else {
        // An unknown command gets no answer at all, not even its echo.
        return;
    }
    if (shortAnswer) {
        // Runs last, so a block answer loses its checksum and a handshake keeps only the echo.
        answer.pop_back();
    }
    bus.input.emplace_back(answer.begin(), answer.end());
}

} // namespace talisk::io::testing
