// Typed parameter access through the real shared library against the simulator on a
// pseudo-terminal: a read of every encoding, writes read back, exception and
// device-error answers.

#include "simulated_plant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <regex>
#include <string>

namespace talisk::io::testing {
namespace {

// Must match the address of the first instrument in kPlant.
constexpr std::int32_t kAddress = 16;

// The plant the simulator plays. The first instrument has parameters for the encodings, some with
// an index or a time mark, others with a fault or write protection; the second is there for 11-bit
// addressing. The expected values in the tests are taken from this text, so the two have to change
// together.
constexpr const char* kPlant = R"(
[instrument every encoding]
port = COM1
address = 16
param = u1 int1 value=255
param = u2 int2 value=300
param = u4 int4 value=123456789
param = ix int2 index=3 value=300
param = f24 float24 value=123.456
param = f24i float24 index=5 value=-2.5
param = f24t float24 tm=7 value=1.5
param = f32 ieee32 value=123.456
param = f32t ieee32 tm=300 value=123.456
param = sd storeddot value=-12.3
param = sdp storeddot places=3 value=3.141
param = je jebcd value=123.4
param = wf wf3bcd value=-123456
param = DTMR dtmr value=45296.5
param = RTC rtc
param = CSET cset value=250
param = x24 float24 value=1 fault=exception:0x0D07
param = x32 ieee32 value=1 fault=exception:0x00D
param = w24 float24 value=0
param = w32 ieee32 value=0
param = wsd storeddot value=0
param = wb int1 value=0
param = ww int2 value=0
param = ro float24 value=1 readonly

[instrument eleven-bit]
port = COM1
address = 1001
address-bits = 11
param = PV ieee32 value=230.5
)";

// StartPlant is called once for the whole suite, while the port is opened and closed around each
// test. Tests that write use parameters that no other test reads, so they do not depend on the
// order they run in.
class TypedEndToEnd : public SimulatedPlantTest {
protected:
    static void SetUpTestSuite() { StartPlant(kPlant); }
    void SetUp() override {
        SimulatedPlantTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the port would be opened on a fixture that is not ready.
        if (HasFatalFailure()) {
            return;
        }
        // COM1 as the instruments are set up: 9600 baud, even parity, 8 data, 2 stop bits.
        ASSERT_EQ(io_->OpenPort(0, 2, 1, 1, 2, 1), 0);
    }
    void TearDown() override { io_->ClosePort(); }
};

TEST_F(TypedEndToEnd, IntegerReads) {
    struct Case {
        const char* name;
        // -1 means that no index is sent; zero is already a real index.
        std::int32_t index;
        std::int32_t value;
    };
    // The values fit a signed 32-bit number, so both reads must agree. 255 in a single byte would
    // come out as -1 if the signed read extended the sign.
    for (const Case& c : {Case{"u1", -1, 255}, Case{"u2", -1, 300}, Case{"u4", -1, 123456789},
                          Case{"ix", 3, 300}}) {
        SCOPED_TRACE(c.name);
        std::int32_t u = 0;
        std::int32_t s = 0;
        EXPECT_EQ(io_->ReadUInt(kAddress, 0, c.name, &u, c.index), 0);
        EXPECT_EQ(io_->ReadSInt(kAddress, 0, c.name, &s, c.index), 0);
        EXPECT_EQ(u, c.value);
        EXPECT_EQ(s, c.value);
    }
}

TEST_F(TypedEndToEnd, FloatReads) {
    // 123.456f has the bits 0x42F6E979. The 24-bit form carries the upper three bytes, so the last
    // byte reads as zero and the value is about 123.45508. Comparing exact bits shows that nothing
    // else was lost.
    const float f24 = std::bit_cast<float>(0x42F6E900u);
    float value = 0.0f;
    EXPECT_EQ(io_->ReadFloat24(kAddress, 0, "f24", &value, -1), 0);
    EXPECT_EQ(value, f24);
    EXPECT_EQ(io_->ReadFloat24(kAddress, 0, "f24i", &value, 5), 0);
    EXPECT_EQ(value, -2.5f);

    std::int32_t tm = 0;
    EXPECT_EQ(io_->ReadIEEE32(kAddress, 0, "f32", &value, &tm, -1), 0);
    EXPECT_EQ(value, 123.456f);
    // The answer had no time mark, which is reported as -1 and replaces the 0 set above.
    EXPECT_EQ(tm, -1);
    EXPECT_EQ(io_->ReadIEEE32(kAddress, 0, "f32t", &value, &tm, -1), 0);
    EXPECT_EQ(value, 123.456f);
    EXPECT_EQ(tm, 300);
    // The 32-bit read also takes the shorter form with a time mark: 3 bytes of value and 2 of
    // mark. 1.5 is exact in 24 bits, so it can be compared directly.
    EXPECT_EQ(io_->ReadIEEE32(kAddress, 0, "f24t", &value, &tm, -1), 0);
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(tm, 7);
    // Without a time mark wanted, a 6-byte answer is not a value.
    EXPECT_EQ(io_->ReadIEEE32(kAddress, 0, "f32t", &value, nullptr, -1), -101);

    // 1001 does not fit in one byte; the second argument, 1, selects the 11-bit address form that
    // this instrument uses.
    EXPECT_EQ(io_->ReadIEEE32(1001, 1, "PV", &value, nullptr, -1), 0);
    EXPECT_EQ(value, 230.5f);
}

// These values are decimal digits scaled by a power of ten, so the results are compared with a
// float tolerance and not bit by bit.
TEST_F(TypedEndToEnd, StoredDotAndBcdReads) {
    float value = 0.0f;
    std::int32_t point = -1;
    EXPECT_EQ(io_->ReadStoredDotS(kAddress, 0, "sd", &value, -1), 0);
    EXPECT_FLOAT_EQ(value, -12.3f);
    // The U form returns the same negative value as the S form; it does not drop the sign.
    EXPECT_EQ(io_->ReadStoredDotU(kAddress, 0, "sd", &value, -1), 0);
    EXPECT_FLOAT_EQ(value, -12.3f);
    EXPECT_EQ(io_->ReadStoredDotEx(kAddress, 0, "sdp", &value, &point, -1), 0);
    EXPECT_FLOAT_EQ(value, 3.141f);
    EXPECT_EQ(point, 3);

    EXPECT_EQ(io_->ReadJeBCD(kAddress, 0, "je", &value), 0);
    EXPECT_FLOAT_EQ(value, 123.4f);
    std::int32_t count = 0;
    EXPECT_EQ(io_->ReadWf3BCD(kAddress, 0, "wf", &count), 0);
    // This encoding yields a whole number with its sign, unlike the previous one, which has one
    // decimal.
    EXPECT_EQ(count, -123456);
}

TEST_F(TypedEndToEnd, TimeCounterClockAndSetting) {
    std::int32_t h = 0, m = 0, s = 0, ms = 0;
    // 45296.5 s is 12 h (43200 s), 34 min (2040 s) and 56.5 s. The fraction is returned separately
    // as 500 ms.
    ASSERT_EQ(io_->ReadDTMR(kAddress, 0, &h, &m, &s, &ms), 0);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(m, 34);
    EXPECT_EQ(s, 56);
    EXPECT_EQ(ms, 500);

    char text[TALISK_IO_CLOCK_TEXT_SIZE];
    // Filling the buffer first keeps leftover bytes from passing for a clock text. The plant gives
    // no value for RTC, so only the shape of the text is checked.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(io_->ReadRTC(kAddress, 0, text), 0);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(20\d\d/\d\d/\d\d/\d\d:\d\d:\d\d\.\d\d)")))
        << text;

    // The setting travels as four decimal digits packed in two bytes. 1000 therefore reads back as
    // 0x1000, which is 4096, when it is fetched as a plain integer.
    EXPECT_EQ(io_->WriteCSET(kAddress, 0, 1000), 0);
    std::int32_t raw = 0;
    EXPECT_EQ(io_->ReadUInt(kAddress, 0, "CSET", &raw, -1), 0);
    EXPECT_EQ(raw, 0x1000);
    // 1000 is the highest setting accepted; one more is refused with -1.
    EXPECT_EQ(io_->WriteCSET(kAddress, 0, 1001), -1);
}

TEST_F(TypedEndToEnd, WritesAreReadBack) {
    float value = 0.0f;
    EXPECT_EQ(io_->WriteFloat24(kAddress, 0, "w24", 123.456f, -1), 0);
    EXPECT_EQ(io_->ReadFloat24(kAddress, 0, "w24", &value, -1), 0);
    // Writing drops the low byte of 0x42F6E979, so the value read back is the shortened one and
    // not 123.456f.
    EXPECT_EQ(value, std::bit_cast<float>(0x42F6E900u));

    EXPECT_EQ(io_->WriteIEEE32(kAddress, 0, "w32", -7.25f, -1), 0);
    EXPECT_EQ(io_->ReadIEEE32(kAddress, 0, "w32", &value, nullptr, -1), 0);
    EXPECT_EQ(value, -7.25f);

    EXPECT_EQ(io_->WriteStoredDotS(kAddress, 0, "wsd", 12.3f, -1), 0);
    EXPECT_EQ(io_->ReadStoredDotS(kAddress, 0, "wsd", &value, -1), 0);
    EXPECT_FLOAT_EQ(value, 12.3f);
    // With 3 places, -0.5 is sent as 500 and a sign. Reading it back gives the same value although
    // the digits differ from those of a one-place form.
    EXPECT_EQ(io_->WriteStoredDotEx(kAddress, 0, "wsd", -0.5f, 3, -1), 0);
    std::int32_t point = 0;
    EXPECT_EQ(io_->ReadStoredDotEx(kAddress, 0, "wsd", &value, &point, -1), 0);
    EXPECT_FLOAT_EQ(value, -0.5f);
    // The number is too large for this encoding and gives -9, which is not a fault reported by the
    // instrument.
    EXPECT_EQ(io_->WriteStoredDotS(kAddress, 0, "wsd", 10000.0f, -1), -9);

    std::int32_t number = 0;
    // Only the low byte is sent: 0x1AB becomes 0xAB. Excess bits are cut off without an error.
    EXPECT_EQ(io_->WriteByte(kAddress, 0, "wb", 0x1AB, -1), 0);
    EXPECT_EQ(io_->ReadUInt(kAddress, 0, "wb", &number, -1), 0);
    EXPECT_EQ(number, 0xAB);
    EXPECT_EQ(io_->WriteWord(kAddress, 0, "ww", 0x1234, -1), 0);
    EXPECT_EQ(io_->ReadUInt(kAddress, 0, "ww", &number, -1), 0);
    EXPECT_EQ(number, 0x1234);
}

TEST_F(TypedEndToEnd, ExceptionAndDeviceErrorAnswers) {
    // The start value differs from the plant's 1, so the check further down can tell that neither
    // exception answer touched the output.
    float value = 5.0f;
    EXPECT_EQ(io_->ReadFloat24(kAddress, 0, "x24", &value, -1), -105);
    // An exception gives the general result -105, and its number has to be fetched separately. The
    // device error is -1 in this case, so the two kinds of failure can be told apart.
    EXPECT_EQ(io_->GetExtendedLastErr(), 0x0D07);
    EXPECT_EQ(io_->GetDeviceLastErr(), -1);
    EXPECT_EQ(io_->ReadIEEE32(kAddress, 0, "x32", &value, nullptr, -1), -105);
    EXPECT_EQ(io_->GetExtendedLastErr(), 0x00D);
    EXPECT_EQ(value, 5.0f);

    // A refused write is a device error, -104, with its own code 3, and not an exception.
    EXPECT_EQ(io_->WriteFloat24(kAddress, 0, "ro", 2.0f, -1), -104);
    EXPECT_EQ(io_->GetDeviceLastErr(), 3);
    // The null output is refused with -8 although the name is unknown as well. With a valid
    // output, the same name reaches the instrument and comes back as device error 40.
    EXPECT_EQ(io_->ReadUInt(kAddress, 0, "nOnE", nullptr, -1), -8);
    std::int32_t number = 0;
    EXPECT_EQ(io_->ReadUInt(kAddress, 0, "nOnE", &number, -1), -104);
    EXPECT_EQ(io_->GetDeviceLastErr(), 40);
}

} // namespace
} // namespace talisk::io::testing
