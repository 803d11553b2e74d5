/*
 * Plays the converter one received byte at a time, with values computed from the clock when a
 * block is requested. onByte is a small state machine: a handshake opens a transaction and two
 * more bytes select the block that blockImage builds, while an HD-70 read is answered at once from
 * hd70Image. startTransaction picks the fault, which echo, sendAnswer and onByte then apply until
 * the next transaction starts.
 */
#include "ln7_converter.h"

#include "value_codec.h"

#include <cmath>

namespace talisk::sim {

Ln7Converter::Ln7Converter(const ConverterSpec& setup, const SimClock& clock, TraceFunction trace)
    : spec_(setup), clock_(clock), trace_(std::move(trace)) {
    // Invalid outputs get no shape, because blockImage and hd70Image send a fixed mark for them.
    for (const auto& [number, output] : spec_.outputs)
        if (!output.invalid)
            shapes_.emplace(number, ValueShape(output.shape));
}

void Ln7Converter::trace(const std::string& text) const {
    if (trace_)
        trace_("COM" + std::to_string(spec_.com) + " ln7 " + text);
}

double Ln7Converter::outputValue(int output) {
    const auto it = shapes_.find(output);
    // An output missing from the configuration reads 0.0 and is sent as a valid reading.
    return it == shapes_.end() ? 0.0 : it->second.valueAt(clock_.elapsedSeconds());
}

std::array<std::uint8_t, kLn7BlockBytes> Ln7Converter::blockImage(Ln7Block block) {
    std::array<std::uint8_t, kLn7BlockBytes> image{};
    const int code = Ln7DivisorCode(spec_.family, spec_.decimals);
    // The codes fill bytes 16..23, behind the words of outputs 17..24 in bytes 0..15. channel ^ 1
    // swaps the two bytes of each word: channel 0 goes to byte 17, channel 1 to byte 16.
    if (block == Ln7Block::Setting && code >= 0)
        for (int channel = 0; channel < 8; ++channel)
            image[static_cast<std::size_t>(kLn7DivisorCodeOffset + (channel ^ 1))] =
                static_cast<std::uint8_t>(code);
    const int count = ConverterOutputCount(spec_.family);
    for (int output = 1; output <= count; ++output) {
        const Ln7Slot slot = Ln7SlotOf(spec_.family, spec_.decimals, output);
        if (slot.block != block)
            continue;
        const auto it = spec_.outputs.find(output);
        const bool invalid = it != spec_.outputs.end() && it->second.invalid;
        const auto value = static_cast<float>(outputValue(output));
        std::uint16_t word = io::kLn7InvalidWord;
        if (!invalid) {
            switch (slot.form) {
            case Ln7Form::Tenths13:
                word = io::encodeTenths13(value);
                break;
            case Ln7Form::Scaled16:
                word = io::encodeScaled16(value, slot.divisor);
                break;
            case Ln7Form::RawWord:
                // Clamped before the cast, so 70000 is sent as 65535 and -5 as 0 instead of
                // wrapping.
                word = static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
                break;
            case Ln7Form::Hd70Float:
                break;
            }
        }
        // Low byte first: 0x1234 in word 3 puts 0x34 in byte 6 and 0x12 in byte 7.
        const auto position = static_cast<std::size_t>(2 * slot.position);
        image[position] = static_cast<std::uint8_t>(word & 0xFF);
        image[position + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return image;
}

std::array<std::uint8_t, kLn7Hd70Bytes> Ln7Converter::hd70Image() {
    std::array<std::uint8_t, kLn7Hd70Bytes> image{};
    for (int output = 1; output <= 4; ++output) {
        const auto it = spec_.outputs.find(output);
        const bool invalid = it != spec_.outputs.end() && it->second.invalid;
        // b2 = 0x3F is the instrument's "no reading" mark.
        const std::array<std::uint8_t, 3> bytes =
            invalid ? std::array<std::uint8_t, 3>{0, 0, 0x3F}
                    : io::encodeHd70Float(static_cast<float>(outputValue(output)));
        for (std::size_t i = 0; i < 3; ++i)
            image[static_cast<std::size_t>(3 * (output - 1)) + i] = bytes[i];
    }
    return image;
}

// Must run before the opening byte is echoed: cancelPending would drop that echo, and echo needs
// the fault already chosen.
void Ln7Converter::startTransaction(OutputSink& out) {
    out.cancelPending();
    header_.clear();
    awaitingHeader_ = false;
    fault_ = nullptr;
    // A negative times never runs out; times = 2 covers the first two transactions. A use is
    // counted per transaction, even when the fault kind has no effect on it, such as BadChecksum
    // on an HD-70 read.
    if (spec_.fault && spec_.fault->kind != FaultKind::None &&
        (spec_.fault->times < 0 || faultUses_ < spec_.fault->times)) {
        ++faultUses_;
        fault_ = &*spec_.fault;
    }
}

void Ln7Converter::echo(std::uint8_t byte, OutputSink& out) {
    if (fault_ && fault_->kind == FaultKind::Silent)
        return;
    // Every bit is inverted, so 0x71 comes back as 0x8E.
    if (fault_ && fault_->kind == FaultKind::BadEcho)
        byte = static_cast<std::uint8_t>(~byte);
    const char c = static_cast<char>(byte);
    out.send(std::string_view(&c, 1), 0);
}

void Ln7Converter::sendAnswer(const std::vector<std::uint8_t>& bytes, OutputSink& out) {
    if (fault_ && fault_->kind == FaultKind::Silent) {
        trace("silent");
        return;
    }
    const std::string text(bytes.begin(), bytes.end());
    trace("tx " + PrintableBytes(text));
    out.send(text, spec_.delayMs);
}

void Ln7Converter::onByte(std::uint8_t byte, OutputSink& out) {
    if (awaitingHeader_ && header_.empty() && byte == kLn7Handshake)
        awaitingHeader_ = false; // a fresh handshake: the previous request was abandoned
    if (!awaitingHeader_) {
        if (byte == kLn7Handshake) {
            startTransaction(out);
            trace("rx handshake");
            echo(byte, out);
            // A refused handshake still leaves the converter waiting for a header, so the next two
            // bytes are read as one unless the first is another handshake.
            const bool refuse = fault_ && fault_->kind == FaultKind::BadHandshake;
            sendAnswer({refuse ? std::uint8_t{0x00} : kLn7Ready}, out);
            awaitingHeader_ = true;
        } else if (byte == kLn7Hd70Read) {
            startTransaction(out);
            trace("rx HD-70 read");
            echo(byte, out);
            // Other families only echo this byte, yet it has already started a transaction and may
            // have used up a fault.
            if (spec_.family == ConverterFamily::Hd70) {
                const auto image = hd70Image();
                sendAnswer({image.begin(), image.end()}, out);
            }
        } else {
            echo(byte, out);
        }
        return;
    }
    header_.push_back(byte);
    echo(byte, out);
    if (header_.size() < 2)
        return;
    awaitingHeader_ = false;
    const std::uint8_t sizeCode = header_[0];
    const std::uint8_t command = header_[1];
    header_.clear();
    if ((sizeCode != 3 && sizeCode != 4) ||
        (command != kLn7MeasurementBlock && command != kLn7SettingBlock)) {
        trace("rx unknown block request, no answer");
        return;
    }
    const auto image =
        blockImage(command == kLn7MeasurementBlock ? Ln7Block::Measurement : Ln7Block::Setting);
    // The short form carries words 0..7 only, so a setting block sent this way lacks the divisor
    // codes.
    const std::size_t size = sizeCode == 3 ? 16 : 32;
    std::vector<std::uint8_t> answer(image.begin(), image.begin() + static_cast<long>(size));
    // Taken over the data bytes alone, before the checksum is appended to them.
    std::uint8_t checksum = io::ln7Checksum(answer);
    if (fault_ && fault_->kind == FaultKind::BadChecksum)
        checksum = static_cast<std::uint8_t>(checksum + 1);
    answer.push_back(checksum);
    trace(std::string("rx block ") + (command == kLn7MeasurementBlock ? "0xA0" : "0xC0") +
          " size " + std::to_string(sizeCode));
    sendAnswer(answer, out);
}

} // namespace talisk::sim
