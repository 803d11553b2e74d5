/*
 * Plays the instruments on one serial port: request bytes go in, and framed answers with a delay
 * come out. onByte() gathers a frame and hands it to answer(), which finds the instrument by
 * address and the parameter by hash and index, stores a written value and encodes the current one.
 * A configured fault can replace or damage the answer. Written values, fault use counts, the
 * receive buffer and the noise generator last from one request to the next.
 */
#include "instrument_bus.h"

#include "value_codec.h"

#include <cmath>

namespace talisk::sim {

namespace {

// The fault to apply now, counting one use against its `times`; null when none applies.
const FaultSpec* UseFault(const std::optional<FaultSpec>& fault, int& uses) {
    if (!fault || fault->kind == FaultKind::None)
        return nullptr;
    // A negative times sets no limit. With times 2 the fault applies at uses 0 and 1, and the
    // third call gives null.
    if (fault->times >= 0 && uses >= fault->times)
        return nullptr;
    // Counted as soon as the fault is picked, even if answer() then finds that its kind does not
    // fit the parameter.
    ++uses;
    return &*fault;
}

int EncodingBytes(Encoding encoding) {
    switch (encoding) {
    case Encoding::Int1:
        return 1;
    case Encoding::Int2:
        return 2;
    case Encoding::Int3:
    case Encoding::Float24:
        return 3;
    case Encoding::Int4:
    case Encoding::Ieee32:
        return 4;
    // Encodings without a fixed width give 0. The callers here ask only for the integer and float
    // ones.
    default:
        return 0;
    }
}

std::vector<std::uint8_t> ToVector(io::ByteView bytes) {
    return {bytes.begin(), bytes.end()};
}

} // namespace

// Copies only the instruments configured for this port. The noise generator is seeded with the
// port number, so its start does not depend on the time of the run.
InstrumentBus::InstrumentBus(int com, const std::vector<InstrumentSpec>& instruments,
                             const SimClock& clock, TraceFunction trace)
    : com_(com), clock_(clock), trace_(std::move(trace)),
      garbageRandom_(static_cast<std::uint32_t>(com)) {
    for (const auto& setup : instruments) {
        if (setup.com != com)
            continue;
        InstrumentState state{setup, {}, 0};
        // The parameters move into state.parameters, where each has its written value and fault
        // count beside its setup. The emptied list in the setup must not be searched.
        state.setup.parameters.clear();
        for (const auto& parameter : setup.parameters)
            state.parameters.push_back(
                ParameterState{parameter, ValueShape(parameter.shape), {}, 0});
        instruments_.push_back(std::move(state));
    }
}

void InstrumentBus::trace(const std::string& text) const {
    if (trace_)
        trace_("COM" + std::to_string(com_) + " " + text);
}

void InstrumentBus::onByte(std::uint8_t byte, OutputSink& out) {
    const char c = static_cast<char>(byte);
    if (c == io::kFrameStart) {
        // A new request: whatever was still to be said is dropped, as on a half-duplex bus.
        out.cancelPending();
        // The start character begins a new frame even in the middle of another one, and then goes
        // through the scanner itself like the bytes after it.
        receive_.Reset(true);
        inFrame_ = true;
    } else if (!inFrame_) {
        // Bytes between frames are dropped, including what follows a finished or broken frame up
        // to the next start character.
        return;
    }
    const io::RxStatus status = io::FrameScanner(receive_, &c, 1);
    if (status == io::RxIncomplete)
        return;
    // Cleared for valid and invalid frames alike, so a bad frame costs one request and the next
    // start character begins afresh.
    inFrame_ = false;
    const std::string text(receive_.recvText.data(), static_cast<std::size_t>(receive_.recvCount));
    if (!io::IsValidFrame(status)) {
        trace("ignored " + PrintableBytes(text) + " (status " + std::to_string(status) + ")");
        return;
    }
    trace("rx " + PrintableBytes(text));
    if (const auto reply = answer(receive_)) {
        trace("tx " + PrintableBytes(reply->bytes) +
              (reply->delayMs > 0 ? " after " + std::to_string(reply->delayMs) + " ms" : ""));
        out.send(reply->bytes, reply->delayMs);
    } else {
        trace("no answer");
    }
}

InstrumentBus::InstrumentState* InstrumentBus::findInstrument(const io::FrameBuffers& request) {
    // An eleven-bit address has its upper eight bits in the first byte and its lower three at the
    // top of the second. Address 1234 needs 154 and 2, since 154 * 8 + 2 = 1234. An eight-bit
    // address needs the lower three bits to be 0, so eight-bit 154 and eleven-bit 1232 look the
    // same here, and the first in the list answers.
    const int high = request.frame[0];
    const int low = request.frame[1] >> 5;
    for (auto& instrument : instruments_) {
        const auto& setup = instrument.setup;
        const bool match = setup.elevenBit
                               ? (setup.address >> 3) == high && (setup.address & 7) == low
                               : setup.address == high && low == 0;
        if (match)
            return &instrument;
    }
    return nullptr;
}

// Finds the parameter that a request means and separates the written value from the index. The
// result has either a parameter or an error code, and answer() relies on a missing parameter
// coming with its code.
InstrumentBus::Target InstrumentBus::findTarget(InstrumentState& instrument,
                                                const io::FrameBuffers& request) {
    Target target;
    const auto data =
        io::ByteView(request.data.data(), static_cast<std::size_t>(request.dataLength));
    // One hash can belong to a plain parameter, to indexed ones or to both, and the length of the
    // data then decides which is meant.
    bool hasPlain = false;
    bool hasIndexed = false;
    for (const auto& parameter : instrument.parameters)
        if (parameter.setup.hash == request.hash)
            (parameter.setup.index < 0 ? hasPlain : hasIndexed) = true;
    if (!hasPlain && !hasIndexed) {
        target.errorCode = kErrorNoDescriptor;
        return target;
    }
    const auto find = [&](std::int32_t index) -> ParameterState* {
        for (auto& parameter : instrument.parameters)
            if (parameter.setup.hash == request.hash && parameter.setup.index == index)
                return &parameter;
        return nullptr;
    };
    const bool read = request.requestBit != 0;
    std::int32_t index = io::kNoIndex;
    std::size_t valueLength = data.size();
    if (read) {
        // A read carries either two index bytes or nothing. Any other length is an error, and so
        // is a read without an index when the hash has only indexed parameters.
        if (data.size() == 2 && hasIndexed) {
            index = static_cast<std::int32_t>(io::decodeInteger(data));
            valueLength = 0;
        } else if (!data.empty() || !hasPlain) {
            target.errorCode = kErrorDataSize;
            return target;
        }
    } else if (hasIndexed && data.size() >= 3) {
        // The index follows the value, so six data bytes are four of value and two of index. Where
        // a hash has both forms, a write of three or more bytes is taken as indexed, and a shorter
        // one goes to the plain parameter.
        index = static_cast<std::int32_t>(io::decodeInteger(data.subspan(data.size() - 2)));
        valueLength = data.size() - 2;
    } else if (!hasPlain) {
        target.errorCode = kErrorDataSize;
        return target;
    }
    // Plain access still has io::kNoIndex here. The comparison is exact, so a plain parameter must
    // carry that very index and not just some negative number.
    target.parameter = find(index);
    if (!target.parameter) {
        target.errorCode = kErrorIndexRange;
        return target;
    }
    // Empty for a read, since valueLength is 0 on both read paths.
    target.writtenBytes = ToVector(data.first(valueLength));
    return target;
}

// Encodes the value last written or, before any write, the one its shape gives for the elapsed
// time. The result is nullopt when the encoding cannot hold the value, and storeWrite() uses that
// as its range check. Index bytes are not included; answer() appends them.
std::optional<std::vector<std::uint8_t>> InstrumentBus::encodeValue(ParameterState& parameter) {
    const auto& setup = parameter.setup;
    const double value =
        parameter.written ? *parameter.written : parameter.shape.valueAt(clock_.elapsedSeconds());
    const auto asFloat = static_cast<float>(value);
    switch (setup.encoding) {
    case Encoding::Int1:
    case Encoding::Int2:
    case Encoding::Int3:
    case Encoding::Int4: {
        // Negative values go out in two's complement of the parameter's width.
        const auto integer = static_cast<std::int64_t>(std::llround(value));
        // The cast keeps the low 32 bits, so -2 becomes 0xFFFFFFFE, and the width is passed
        // separately.
        return io::encodeInteger(static_cast<std::uint32_t>(integer),
                                 static_cast<std::size_t>(EncodingBytes(setup.encoding)));
    }
    case Encoding::Float24: {
        if (setup.timeMark)
            return io::encodeFloat24WithTimeMark(asFloat, *setup.timeMark);
        const auto bytes = io::encodeFloat24(asFloat);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    case Encoding::Ieee32: {
        if (setup.timeMark)
            return io::encodeIeee32WithTimeMark(asFloat, *setup.timeMark);
        const auto bytes = io::encodeIeee32(asFloat);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    case Encoding::StoredDot:
        return setup.places ? io::encodeStoredDotWithPlaces(asFloat, *setup.places)
                            : io::encodeStoredDotAuto(asFloat);
    case Encoding::JeBcd:
        return io::encodeJeBcd(asFloat);
    case Encoding::Wf3Bcd: {
        const long long integer = std::llround(value);
        // Tested on the wide integer, before the cast to 32 bits could change an oversized value.
        if (integer < -79999999 || integer > 79999999)
            return std::nullopt;
        return io::encodeWf3Bcd(static_cast<std::int32_t>(integer));
    }
    case Encoding::Dtmr: {
        // Written as a negated comparison so that NaN is refused too. The upper limit keeps the
        // hours at 999999 or less.
        if (!(value >= 0.0) || value >= 1e6 * 3600.0)
            return std::nullopt;
        // Fractions below a hundredth are cut off, not rounded. 3725.678 s gives 372567
        // hundredths, which is 1 h, 2 min, 5 s and 670 ms.
        const auto hundredths = static_cast<std::int64_t>(std::floor(value * 100.0));
        const std::int64_t wholeSeconds = hundredths / 100;
        io::TimeCounter counter;
        counter.hours = static_cast<std::int32_t>(wholeSeconds / 3600);
        counter.minutes = static_cast<std::int32_t>(wholeSeconds / 60 % 60);
        counter.seconds = static_cast<std::int32_t>(wholeSeconds % 60);
        counter.milliseconds = static_cast<std::int32_t>(hundredths % 100) * 10;
        return io::encodeTimeCounter(counter);
    }
    case Encoding::Cset: {
        const long long integer = std::llround(value);
        // Checked before the narrowing cast. A write beyond 9999 fails here during the trial in
        // storeWrite().
        if (integer < 0 || integer > 9999)
            return std::nullopt;
        return io::encodeCset(static_cast<std::int32_t>(integer));
    }
    case Encoding::Rtc: {
        const io::ClockTime now = clock_.wallTime();
        // Raw field values by index, hundredths (0) up to year (6).
        const int fields[7] = {now.hundredths, now.second,    now.minute,     now.hour,
                               now.day - 1,    now.month - 1, now.year - 2000};
        std::vector<std::uint8_t> selected;
        // The selected fields go out highest first: clockLowest 2 with clockFields 3 takes indexes
        // 4, 3 and 2, which are day, hour and minute. The two settings together must not exceed 7,
        // the size of the array. Day and month count from 0, so day 5 is sent as 4.
        for (int i = setup.clockLowest + setup.clockFields - 1; i >= setup.clockLowest; --i)
            selected.push_back(static_cast<std::uint8_t>(fields[i]));
        return io::encodeClock(selected, static_cast<io::ClockField>(setup.clockLowest));
    }
    case Encoding::Text:
        // Instruments send a text last character first.
        return std::vector<std::uint8_t>(setup.text.rbegin(), setup.text.rend());
    }
    return std::nullopt;
}

// Decodes the bytes by the parameter's encoding and keeps the value only if encodeValue() can send
// it back. Returns 0 when stored, otherwise the error code for the answer. Read-only is tested
// first, so such a parameter gives the same error whatever the length of the data.
int InstrumentBus::storeWrite(ParameterState& parameter, const std::vector<std::uint8_t>& bytes) {
    const auto& setup = parameter.setup;
    if (setup.readOnly)
        return kErrorReadOnly;
    std::optional<double> value;
    switch (setup.encoding) {
    case Encoding::Int1:
    case Encoding::Int2:
    case Encoding::Int3:
    case Encoding::Int4:
        // One to four bytes are accepted whatever the parameter's own width is.
        if (bytes.empty() || bytes.size() > 4)
            return kErrorDataSize;
        value = io::decodeInteger(bytes);
        break;
    case Encoding::Float24:
    case Encoding::Ieee32:
        // The length picks the format here, not the encoding: four bytes written to a Float24
        // parameter are read as IEEE and later sent back in three.
        if (bytes.size() == 3)
            value = io::decodeFloat24(bytes);
        else if (bytes.size() == 4)
            value = io::decodeIeee32(bytes);
        else
            return kErrorDataSize;
        break;
    case Encoding::StoredDot:
        if (const auto decoded = io::decodeStoredDot(bytes))
            value = decoded->value;
        else
            return kErrorDataSize;
        break;
    case Encoding::Cset:
        if (bytes.size() != 2)
            return kErrorDataSize;
        if (const auto decoded = io::decodeCset(bytes))
            value = *decoded;
        break;
    default:
        // Counters, clock, BCD readings and texts are the instrument's own.
        return kErrorReadOnly;
    }
    // Reached without a value when the two Cset bytes could not be decoded.
    if (!value)
        return kErrorDataSize;
    // encodeValue() reads parameter.written, so the new value has to be in place for the trial. If
    // it is refused, the earlier one returns, or none, in which case the shape applies again.
    const auto previous = parameter.written;
    parameter.written = *value;
    if (!encodeValue(parameter)) {
        parameter.written = previous;
        return kErrorValueTooLarge;
    }
    return 0;
}

std::string InstrumentBus::frame(const InstrumentState& instrument, std::uint16_t hash,
                                 bool requestBit, const std::vector<std::uint8_t>& data) const {
    return io::EncodeFrameText(hash, requestBit, instrument.setup.address,
                               instrument.setup.elevenBit ? 1 : 0, data.data(),
                               static_cast<int>(data.size()));
}

std::string InstrumentBus::garbage() {
    // Noise of a frame's length that can never be taken for one: it does not start with '#'.
    std::string bytes(io::kMinFrameText, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(garbageRandom_() & 0xFF);
    if (bytes[0] == io::kFrameStart)
        bytes[0] = '~';
    // Ends like a frame, so that a receiver reading up to the end character stops here.
    bytes.back() = io::kFrameEnd;
    return bytes;
}

// Makes the reply to one valid request, or nullopt to stay silent. Silent, Garbage, DeviceError
// and a fitting Exception leave before the write is carried out, so the stored value stays as it
// was. BadHash and BadCrc damage only the finished reply, after the write has taken effect.
std::optional<InstrumentBus::Answer> InstrumentBus::answer(const io::FrameBuffers& request) {
    InstrumentState* instrument = findInstrument(request);
    if (!instrument)
        return std::nullopt; // nobody at this address
    Target target = findTarget(*instrument, request);
    ParameterState* parameter = target.parameter;

    // A parameter with its own fault hides that of the instrument, even when its own uses are
    // spent. The instrument's fault also serves requests for which no parameter was found.
    const FaultSpec* fault = parameter && parameter->setup.fault
                                 ? UseFault(parameter->setup.fault, parameter->faultUses)
                                 : UseFault(instrument->setup.fault, instrument->faultUses);
    Answer reply;
    // A delay set for the parameter wins even when it is 0, because only its presence is tested.
    reply.delayMs = parameter && parameter->setup.delayMs ? *parameter->setup.delayMs
                                                          : instrument->setup.delayMs;
    const bool requestBit = request.requestBit != 0;
    const FaultKind faultKind = fault ? fault->kind : FaultKind::None;
    const bool floatParameter = parameter && (parameter->setup.encoding == Encoding::Float24 ||
                                              parameter->setup.encoding == Encoding::Ieee32);
    const auto indexBytes = io::indexBytes(parameter ? parameter->setup.index : io::kNoIndex);

    if (faultKind == FaultKind::Silent)
        return std::nullopt;
    if (faultKind == FaultKind::Garbage) {
        reply.bytes = garbage();
        return reply;
    }
    if (faultKind == FaultKind::DeviceError) {
        std::vector<std::uint8_t> data;
        // A negative errorCode sends the error answer without any data byte.
        if (fault->errorCode >= 0)
            data.push_back(static_cast<std::uint8_t>(fault->errorCode));
        reply.bytes = frame(*instrument, io::kDeviceErrorHash, requestBit, data);
        return reply;
    }
    // For a parameter of another encoding this fault has no effect, and the normal answer below
    // follows.
    if (faultKind == FaultKind::Exception && floatParameter) {
        // The result is dereferenced at once, so exceptionKey must be one that
        // encodeExceptionAnswer() accepts for a width of 3 or 4 bytes.
        auto data = *io::encodeExceptionAnswer(
            fault->exceptionKey,
            static_cast<std::size_t>(EncodingBytes(parameter->setup.encoding)));
        data.insert(data.end(), indexBytes.begin(), indexBytes.end());
        reply.bytes = frame(*instrument, request.hash, requestBit, data);
        return reply;
    }

    int errorCode = target.errorCode;
    std::vector<std::uint8_t> data;
    // Only for a found parameter, so that an error code from findTarget() is not overwritten.
    if (parameter && !requestBit)
        errorCode = storeWrite(*parameter, target.writtenBytes);
    // A successful write is answered like a read, with the stored value encoded anew and not with
    // the received bytes. A Float24 parameter written with four bytes therefore answers with its
    // own three.
    if (parameter && errorCode == 0) {
        if (auto value = encodeValue(*parameter)) {
            data = std::move(*value);
            data.insert(data.end(), indexBytes.begin(), indexBytes.end());
        } else {
            // Reached when the shape has run out of the encoding's range, such as 12000 for Cset,
            // whose limit is 9999.
            errorCode = kErrorValueTooLarge;
        }
    }
    if (errorCode != 0) {
        // An error travels under its own hash with the code as its one data byte. It returns
        // before the damage below, so BadHash and BadCrc leave error answers intact.
        reply.bytes = frame(*instrument, io::kDeviceErrorHash, requestBit,
                            {static_cast<std::uint8_t>(errorCode)});
        return reply;
    }

    std::uint16_t hash = request.hash;
    if (faultKind == FaultKind::BadHash) {
        // Changes bits in both bytes: 0x1234 becomes 0x486E. If the result happens to be the hash
        // of error answers, flipping one more bit keeps the reply from being read as a device
        // error.
        hash ^= 0x5A5A;
        if (hash == io::kDeviceErrorHash)
            hash ^= 0x0001;
    }
    reply.bytes = frame(*instrument, hash, requestBit, data);
    // Done on the finished text, because the CRC exists only after framing. The last character is
    // the frame end, so the nibble is the one before it.
    if (faultKind == FaultKind::BadCrc) {
        // Flip the lowest bit of the CRC's last nibble: the frame stays well-formed.
        char& nibble = reply.bytes[reply.bytes.size() - 2];
        // The flip works on the value without its base, so 6 becomes 7 and 7 becomes 6, and the
        // result stays a valid nibble character.
        nibble = static_cast<char>(io::kNibbleBase + ((nibble - io::kNibbleBase) ^ 1));
    }
    return reply;
}

} // namespace talisk::sim
