/*
 * Plays the master on a simulated serial line: request frames go byte by byte into an
 * InstrumentBus, and the bytes it sends are scanned back into status, address and data. load()
 * turns configuration text into a bus and must run first; exchange() does one request with a fresh
 * sink. The bus outlives the single exchange, so written values and used-up fault counts carry
 * over to the next one, while the time it sees is whatever the test has put in clock_.
 */
#include "instrument_bus.h"
#include "sim_test_helpers.h"
#include "value_codec.h"

#include <gtest/gtest.h>

#include <memory>

namespace talisk::sim {
namespace {

using testing_support::CapturingSink;
using testing_support::FakeClock;
using testing_support::ParseOrFail;

// An empty raw means the bus stayed silent. exchange() then skips the scan and status keeps its
// RxIncomplete, so tests for silence look at raw.
struct Reply {
    std::string raw;
    io::RxStatus status = io::RxIncomplete;
    io::FrameBuffers fields;

    std::vector<std::uint8_t> data() const {
        return {fields.data.begin(), fields.data.begin() + fields.dataLength};
    }
};

class InstrumentBusTest : public testing::Test {
protected:
    void load(const std::string& text) {
        config_ = ParseOrFail("[port COM1]\n" + text);
        bus_ = std::make_unique<InstrumentBus>(1, config_.instruments, clock_, TraceFunction{});
    }

    // Sends one request frame byte by byte, as the line delivers it, and parses the reply
    // as the library would for a request of `name`.
    Reply exchange(std::string_view name, bool read, std::vector<std::uint8_t> data = {},
                   int address = 16, int addressType = 0) {
        io::FrameBuffers request;
        std::copy(data.begin(), data.end(), request.data.begin());
        request.dataLength = static_cast<int>(data.size());
        // Needs data and dataLength filled in first. In a read the data bytes are the index, in a
        // write the value and then any index.
        io::BuildFrame(request, io::NameHash(name), read, address, addressType);
        // A fresh sink per request makes sent, delays and cancels describe this exchange alone.
        sink_ = CapturingSink{};
        for (int i = 0; i < request.textOutLength; ++i)
            bus_->onByte(static_cast<std::uint8_t>(request.textOut[static_cast<std::size_t>(i)]),
                         sink_);
        Reply reply;
        reply.raw = sink_.sent;
        // Set before the scan, which compares the reply's hash with it; the bad-hash fault shows
        // up this way as RxHashMismatch.
        reply.fields.requestHash = io::NameHash(name);
        if (!reply.raw.empty())
            reply.status = io::FrameScanner(reply.fields, reply.raw.data(), reply.raw.size());
        return reply;
    }

    FakeClock clock_;
    SimConfig config_;
    std::unique_ptr<InstrumentBus> bus_;
    CapturingSink sink_;
};

struct EncodingCase {
    const char* parameter; // the param line after "param = "
    const char* name;
    std::vector<std::uint8_t> data;
};

void PrintTo(const EncodingCase& c, std::ostream* out) {
    *out << c.parameter;
}

class ReadEncoding : public InstrumentBusTest, public testing::WithParamInterface<EncodingCase> {};

TEST_P(ReadEncoding, AnswersTheValueInItsEncoding) {
    // The rtc rows encode this moment: 2023 goes out as 0x17 (23), May as 0x04 and the 17th as
    // 0x10, both counted from zero, then 13:30:45 as 0x0D, 0x1E, 0x2D.
    clock_.wall = io::ClockTime{2023, 5, 17, 13, 30, 45, 7};
    load(std::string("[instrument]\nport = COM1\naddress = 16\nparam = ") + GetParam().parameter +
         "\n");
    const Reply reply = exchange(GetParam().name, true);
    ASSERT_EQ(reply.status, io::RxOk) << reply.raw;
    EXPECT_EQ(reply.data(), GetParam().data);
}

// 300 is 0x012C, high byte first. float24 is ieee32 without its lowest byte, and tm=300 appends
// 0x01, 0x2C. In the two-byte storeddot rows the low 12 bits hold the digits, the top bit the sign
// and the bits between them the decimal places: -12.3 is 123 (0x07B) with sign and one place,
// 0x907B; 12.3 with two places is 1230 (0x4CE), 0x24CE. jebcd holds tenths in BCD, 12.5 as 0125.
// dtmr splits 3723.5 s into 1 h, 2 min, 3 s and 50 hundredths. Text goes out last character first.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadEncoding,
    testing::Values(
        EncodingCase{"X int1 value=255", "X", {0xFF}},
        EncodingCase{"X int2 value=300", "X", {0x01, 0x2C}},
        EncodingCase{"X int2 value=-2", "X", {0xFF, 0xFE}},
        EncodingCase{"X int4 value=70000", "X", {0x00, 0x01, 0x11, 0x70}},
        EncodingCase{"rEAd float24 value=123.456", "rEAd", {0x42, 0xF6, 0xE9}},
        EncodingCase{"PV ieee32 value=123.456", "PV", {0x42, 0xF6, 0xE9, 0x79}},
        EncodingCase{"PV ieee32 value=123.456 tm=300", "PV", {0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C}},
        EncodingCase{"PV float24 value=123.456 tm=300", "PV", {0x42, 0xF6, 0xE9, 0x01, 0x2C}},
        EncodingCase{"EVA storeddot value=-12.3", "EVA", {0x90, 0x7B}},
        EncodingCase{"EVA storeddot places=2 value=12.3", "EVA", {0x24, 0xCE}},
        EncodingCase{"dprc jebcd value=12.5", "dprc", {0x00, 0x01, 0x25}},
        EncodingCase{"dcnt wf3bcd value=-1234567", "dcnt", {0x81, 0x23, 0x45, 0x67}},
        EncodingCase{"DTMR dtmr value=3723.5", "DTMR", {0x00, 0x00, 0x01, 0x02, 0x03, 0x50, 0x00}},
        EncodingCase{"CSET cset value=1000", "CSET", {0x10, 0x00}},
        EncodingCase{
            "\"VER \" text text=V01.0016", "VER ", {'6', '1', '0', '0', '.', '1', '0', 'V'}},
        EncodingCase{"RTC rtc", "RTC", {0x17, 0x04, 0x10, 0x0D, 0x1E, 0x2D, 0x07, 0x70}},
        EncodingCase{"RTC rtc fields=3 lowest=1", "RTC", {0x0D, 0x1E, 0x2D, 0x31}}));

// The sine is at its middle at 0 s and at its peak a quarter period later, 20 + 5 at 15 s. Moving
// clock_ between requests is enough to change the answer.
TEST_F(InstrumentBusTest, ValuesFollowTheirShapeOverTime) {
    load("[instrument]\nport = COM1\naddress = 16\n"
         "param = PV ieee32 shape=sine mid=20 amp=5 period=60\n");
    clock_.seconds = 0.0;
    EXPECT_FLOAT_EQ(*io::decodeIeee32(exchange("PV", true).data()), 20.0f);
    clock_.seconds = 15.0;
    EXPECT_FLOAT_EQ(*io::decodeIeee32(exchange("PV", true).data()), 25.0f);
}

// The index is two bytes and comes back behind the value: 5 as 0x40A000, then 0x0002. An index
// above the range and a missing index give different error codes.
TEST_F(InstrumentBusTest, IndexedParametersAnswerWithTheirIndex) {
    load("[instrument]\nport = COM1\naddress = 16\nparam = PV float24 index=0-3 value=5\n");
    const Reply reply = exchange("PV", true, {0x00, 0x02});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_EQ(reply.data(), (std::vector<std::uint8_t>{0x40, 0xA0, 0x00, 0x00, 0x02}));

    const Reply outside = exchange("PV", true, {0x00, 0x07});
    ASSERT_EQ(outside.status, io::RxDeviceError);
    EXPECT_EQ(outside.data(), std::vector<std::uint8_t>{kErrorIndexRange});

    const Reply withoutIndex = exchange("PV", true);
    ASSERT_EQ(withoutIndex.status, io::RxDeviceError);
    EXPECT_EQ(withoutIndex.data(), std::vector<std::uint8_t>{kErrorDataSize});
}

TEST_F(InstrumentBusTest, WritesAreStoredAndAnsweredWithTheStoredValue) {
    load("[instrument]\nport = COM1\naddress = 16\n"
         "param = SP float24 value=1\n"
         "param = r.Cn int2 value=0\n"
         "param = CSET cset value=0\n"
         "param = EVA storeddot value=0\n"
         "param = LIM ieee32 index=0-1 value=0\n");
    const auto float24 = io::encodeFloat24(42.5f);
    Reply reply = exchange("SP", false, {float24.begin(), float24.end()});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_FLOAT_EQ(*io::decodeFloat24(reply.data()), 42.5f);
    EXPECT_FLOAT_EQ(*io::decodeFloat24(exchange("SP", true).data()), 42.5f);

    // A one-byte write (WriteByte) into a two-byte integer.
    reply = exchange("r.Cn", false, {0x07});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_EQ(exchange("r.Cn", true).data(), (std::vector<std::uint8_t>{0x00, 0x07}));

    reply = exchange("CSET", false, {0x10, 0x00});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_EQ(exchange("CSET", true).data(), (std::vector<std::uint8_t>{0x10, 0x00}));

    // 0x107B is 12.3 with one decimal place. The parameter was configured without places, so the
    // place in the written value is kept for later reads.
    reply = exchange("EVA", false, {0x10, 0x7B});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_EQ(exchange("EVA", true).data(), (std::vector<std::uint8_t>{0x10, 0x7B}));

    // An indexed write carries its index after the value; only that index changes.
    const auto ieee = io::encodeIeee32(7.0f);
    reply = exchange("LIM", false, {ieee[0], ieee[1], ieee[2], ieee[3], 0x00, 0x01});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_FLOAT_EQ(*io::decodeIeee32(exchange("LIM", true, {0x00, 0x01}).data()), 7.0f);
    EXPECT_FLOAT_EQ(*io::decodeIeee32(exchange("LIM", true, {0x00, 0x00}).data()), 0.0f);
}

TEST_F(InstrumentBusTest, RefusesWhatTheInstrumentCannotDo) {
    load("[instrument]\nport = COM1\naddress = 16\n"
         "param = SP float24 value=1 readonly\n"
         "param = VER text text=V1\n"
         "param = PV float24 value=1\n"
         "param = EVA storeddot value=1\n");
    struct Case {
        const char* name;
        bool read;
        std::vector<std::uint8_t> data;
        std::uint8_t error;
    };
    // PV takes three bytes to write and none to read, so two bytes or an index are a size error.
    // The three bytes for EVA pass the size check and are refused for their value. Its configured
    // 1 reads back as the single byte 0x01.
    const Case cases[] = {
        {"SP", false, {0x40, 0xA0, 0x00}, kErrorReadOnly},
        {"VER", false, {0x31}, kErrorReadOnly},
        {"PV", false, {0x40, 0xA0}, kErrorDataSize},
        {"PV", true, {0x00}, kErrorDataSize},
        {"PV", true, {0x00, 0x01}, kErrorDataSize}, // an index for a parameter without one
        {"EVA", false, {0x0F, 0xFF, 0xFF}, kErrorValueTooLarge},
        {"nope", true, {}, kErrorNoDescriptor},
    };
    for (const auto& c : cases) {
        const Reply reply = exchange(c.name, c.read, c.data);
        EXPECT_EQ(reply.status, io::RxDeviceError) << c.name;
        EXPECT_EQ(reply.data(), std::vector<std::uint8_t>{c.error}) << c.name;
    }
    // A refused write leaves the value as it was.
    EXPECT_EQ(exchange("EVA", true).data(), std::vector<std::uint8_t>{0x01});
}

TEST_F(InstrumentBusTest, OnlyTheAddressedInstrumentAnswers) {
    load("[instrument a]\nport = COM1\naddress = 16\nparam = PV ieee32 value=1\n"
         "[instrument b]\nport = COM1\naddress = 1001\naddress-bits = 11\n"
         "param = PV ieee32 value=2\n"
         "[instrument c]\nport = COM1\naddress = 1000\naddress-bits = 11\n"
         "param = PV ieee32 value=3\n");
    EXPECT_TRUE(exchange("PV", true, {}, 17).raw.empty());

    const Reply eleven = exchange("PV", true, {}, 1001, 1);
    ASSERT_EQ(eleven.status, io::RxOk);
    EXPECT_EQ(eleven.fields.address, 1001);
    EXPECT_FLOAT_EQ(*io::decodeIeee32(eleven.data()), 2.0f);

    // 11-bit address 1000 goes out as the 8-bit address 125 would.
    const Reply multipleOfEight = exchange("PV", true, {}, 125, 0);
    ASSERT_EQ(multipleOfEight.status, io::RxOk);
    EXPECT_FLOAT_EQ(*io::decodeIeee32(multipleOfEight.data()), 3.0f);
}

TEST_F(InstrumentBusTest, IgnoresRequestsThatAreNoFrames) {
    load("[instrument]\nport = COM1\naddress = 16\nparam = rEAd float24 value=1\n");
    // A sink of its own, since exchange() replaces sink_. The bad frame, the stray characters and
    // the far too short frame must leave nothing in the bus that spoils the next request.
    CapturingSink sink;
    // The first example frame with its last CRC character changed, then line noise.
    for (const char c : std::string("#HGHGONOKVKHM\rxyz\r#GG\r"))
        bus_->onByte(static_cast<std::uint8_t>(c), sink);
    EXPECT_TRUE(sink.sent.empty());
    // Noise before a frame does not hide it.
    const Reply reply = exchange("rEAd", true);
    EXPECT_EQ(reply.status, io::RxOk);
}

TEST_F(InstrumentBusTest, ANewRequestCancelsAnAnswerNotYetSent) {
    load("[instrument]\nport = COM1\naddress = 16\nparam = rEAd float24 value=1\n");
    exchange("rEAd", true);
    // One cancel although nothing was pending: the bus cancels at the '#' without regard to
    // whether an answer is waiting.
    EXPECT_EQ(sink_.cancels, 1); // at the request's '#'
}

struct FaultCase {
    const char* faultAttributes;
    io::RxStatus status;
    std::vector<std::uint8_t> data; // checked when status is a valid frame
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.faultAttributes;
}

class InjectedFault : public InstrumentBusTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(InjectedFault, ShowsInTheAnswer) {
    load(std::string("[instrument]\nport = COM1\naddress = 16\nparam = PV float24 value=5 ") +
         GetParam().faultAttributes + "\n");
    const Reply reply = exchange("PV", true);
    ASSERT_FALSE(reply.raw.empty());
    EXPECT_EQ(reply.status, GetParam().status) << reply.raw;
    if (io::IsValidFrame(reply.status)) {
        EXPECT_EQ(reply.data(), GetParam().data);
    }
}

// exception:0x0D07 gives a valid frame whose first two bytes are the key with 0xF in the top four
// bits, 0xFD07, and a zero fills the third byte of float24. bad-hash keeps the value 5 (0x40A000)
// under another hash.
INSTANTIATE_TEST_SUITE_P(
    Table, InjectedFault,
    testing::Values(FaultCase{"fault=device-error:40", io::RxDeviceError, {40}},
                    FaultCase{"fault=device-error", io::RxDeviceError, {}},
                    FaultCase{"fault=exception:0x0D07", io::RxOk, {0xFD, 0x07, 0x00}},
                    FaultCase{"fault=bad-crc", io::RxBadCrc, {}},
                    FaultCase{"fault=bad-hash", io::RxHashMismatch, {0x40, 0xA0, 0x00}},
                    FaultCase{"fault=garbage", io::RxNoStart, {}}));

// The delay of a parameter replaces that of the instrument, 250 and not 290; OK has none of its
// own and gets 40.
TEST_F(InstrumentBusTest, SilentAndSlowAnswers) {
    load("[instrument]\nport = COM1\naddress = 16\ndelay = 40\n"
         "param = PV float24 value=5 fault=silent\n"
         "param = SL float24 value=5 delay=250\n"
         "param = OK float24 value=5\n");
    EXPECT_TRUE(exchange("PV", true).raw.empty());
    EXPECT_EQ(exchange("SL", true).status, io::RxOk);
    EXPECT_EQ(sink_.delays, std::vector<int>{250});
    exchange("OK", true);
    EXPECT_EQ(sink_.delays, std::vector<int>{40});
}

// The exception fills all four value bytes of ieee32, 0xFD070000, and index 3 follows as 0x0003.
// With a shorter value the index would be taken for part of it.
TEST_F(InstrumentBusTest, ExceptionAnswerOfAnIndexedIeee32KeepsItsIndex) {
    load("[instrument]\nport = COM1\naddress = 16\n"
         "param = PV ieee32 index=3 value=5 fault=exception:0x0D07\n");
    const Reply reply = exchange("PV", true, {0x00, 0x03});
    ASSERT_EQ(reply.status, io::RxOk);
    EXPECT_EQ(reply.data(), (std::vector<std::uint8_t>{0xFD, 0x07, 0x00, 0x00, 0x00, 0x03}));
}

// The count is kept between requests and each faulty answer uses one up, so the third request is
// the first to be answered properly.
TEST_F(InstrumentBusTest, AFaultLimitedInTimesRecovers) {
    load("[instrument]\nport = COM1\naddress = 16\nparam = PV float24 value=5 fault=bad-crc "
         "times=2\n");
    EXPECT_EQ(exchange("PV", true).status, io::RxBadCrc);
    EXPECT_EQ(exchange("PV", true).status, io::RxBadCrc);
    EXPECT_EQ(exchange("PV", true).status, io::RxOk);
}

// fault=none is not the same as no fault attribute: it shields OK from the instrument's fault,
// which PV inherits. The unknown name is refused with or without that fault, so only the status is
// checked there.
TEST_F(InstrumentBusTest, InstrumentFaultsCoverEveryParameterUnlessOneSaysOtherwise) {
    load("[instrument]\nport = COM1\naddress = 16\nfault = device-error:65\n"
         "param = PV float24 value=5\n"
         "param = OK float24 value=5 fault=none\n");
    const Reply refused = exchange("PV", true);
    EXPECT_EQ(refused.status, io::RxDeviceError);
    EXPECT_EQ(refused.data(), std::vector<std::uint8_t>{65});
    EXPECT_EQ(exchange("unknown", true).status, io::RxDeviceError);
    EXPECT_EQ(exchange("OK", true).status, io::RxOk);
}

} // namespace
} // namespace talisk::sim
