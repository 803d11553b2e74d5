// Typed parameter access through the exports, on a fake line with a scripted instrument:
// the requests built, the answer checks, exception answers, and the rules on outputs and
// stored results.

#include "byte_list.h"
#include "codec.h"
#include "fake_line.h"
#include "library_state.h"
#include "talisk_io.h"
#include "typed_device_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace talisk::io::testing {
namespace {

constexpr std::int32_t kAddress = 16;
// 0 selects the one-byte address form; the last test passes 1 for 11-bit addresses.
constexpr std::int32_t kByteAddress = 0;

// The library keeps its state between calls, so it is reset before and after each test. A test
// queues answers on the scripted instrument, calls the exports directly, and then examines the
// recorded requests and the stored result.
class TypedExports : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibraryForTesting();
        // The fake lines must be in place before OpenPort, so that the port is opened on them.
        bus = InstallFakeLines();
        // 9600 baud, no parity, 8 data bits, 1 stop bit, automatic direction.
        ASSERT_EQ(OpenPort(0, 2, 0, 1, 0, 1), 0);
        device = ScriptedInstrument::Attach(*bus);
        // Clears what opening the port recorded, so that Writes counts only the test's own
        // traffic.
        bus->ClearEvents();
    }
    void TearDown() override {
        ClosePort();
        RemoveFakeLines();
        ResetLibraryForTesting();
    }

    // Expects exactly one request so far, so it has to be used before a test makes its second
    // exchange. Later requests are reached through Requests().back().
    const RecordedRequest& OnlyRequest() {
        EXPECT_EQ(device->Requests().size(), 1u);
        return device->Requests().front();
    }
    // The result the library has stored, which can differ from the one just returned: a call
    // refused for a bad name leaves it alone.
    std::int32_t LastResult() { return CurrentHandle()->lastResult; }
    // Counts writes since the last ClearEvents. Zero shows that a call was refused before anything
    // went out on the line.
    int Writes() { return bus->Count(FakeEventKind::Write); }

    std::shared_ptr<FakeBus> bus;
    std::shared_ptr<ScriptedInstrument> device;
};

// ---- integers ------------------------------------------------------------------------

TEST_F(TypedExports, ReadUIntAndSIntDecodeUnsignedBigEndian) {
    struct Case {
        Bytes answer;
        std::int32_t result;
        std::int32_t value;
    };
    // One to four bytes are read with the highest first: 01 2C is 1 * 256 + 44 = 300. A single FF
    // is 255 for both exports, while four of them fill the 32-bit output and show as -1. Empty or
    // five-byte answers give -101 and leave the 7 in place.
    const std::vector<Case> cases{
        {B({0x01, 0x2C}), 0, 300},
        {B({0xFF}), 0, 255},
        {B({0xFF, 0xFF, 0xFF, 0xFF}), 0, -1},
        {B({0x00, 0x00, 0x01, 0x2C}), 0, 300},
        {B({1, 2, 3, 4, 5}), -101, 7},
        {Bytes{}, -101, 7},
    };
    for (auto read : {&ReadUInt, &ReadSInt}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.answer));
            device->Reply(c.answer);
            std::int32_t value = 7;
            EXPECT_EQ(read(kAddress, kByteAddress, "rEAd", &value, -1), c.result);
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(LastResult(), c.result);
        }
    }
    // The first of the twelve requests stands for the rest. A read without an index carries no
    // data.
    const RecordedRequest& request = device->Requests().front();
    EXPECT_EQ(request.hash, 0x8784);
    EXPECT_TRUE(request.read);
    EXPECT_EQ(request.address, kAddress);
    EXPECT_TRUE(request.data.empty());
}

TEST_F(TypedExports, IndexedReadSendsTheIndexAndDropsItFromTheAnswer) {
    // The answer to an indexed read ends with the two index bytes. They are removed before
    // decoding, so 01 2C 00 03 gives 300 and not a four-byte number.
    device->Reply(B({0x01, 0x2C, 0x00, 0x03}));
    std::int32_t value = 0;
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "rEAd", &value, 3), 0);
    EXPECT_EQ(value, 300);
    EXPECT_EQ(OnlyRequest().data, B({0x00, 0x03}));

    // Taking the index off a two-byte answer leaves no value, so it is a size error even though
    // the same bytes would be valid without an index.
    device->Reply(B({0x01, 0x2C}));
    value = 9;
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "rEAd", &value, 3), -101);
    EXPECT_EQ(value, 9);
}

// Values are cut to the width sent, so 0x1FF goes out as FF and 0x11234 as 12 34. The index
// follows the value with its high byte first.
TEST_F(TypedExports, WriteByteAndWordSendValueThenIndex) {
    device->Reply({});
    EXPECT_EQ(WriteByte(kAddress, kByteAddress, "r.Cn", 0x1FF, -1), 0);
    device->Reply(B({0x55})); // the answer of a plain write is not examined
    EXPECT_EQ(WriteByte(kAddress, kByteAddress, "r.Cn", 0x12, 3), 0);
    device->Reply({});
    EXPECT_EQ(WriteWord(kAddress, kByteAddress, "r.Cn", 0x11234, -1), 0);
    device->Reply({});
    EXPECT_EQ(WriteWord(kAddress, kByteAddress, "r.Cn", 0x1234, 0x0102), 0);

    const auto& requests = device->Requests();
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].data, B({0xFF}));
    EXPECT_EQ(requests[1].data, B({0x12, 0x00, 0x03}));
    EXPECT_EQ(requests[2].data, B({0x12, 0x34}));
    EXPECT_EQ(requests[3].data, B({0x12, 0x34, 0x01, 0x02}));
    for (const auto& request : requests) {
        EXPECT_FALSE(request.read);
        EXPECT_EQ(request.hash, 0x2D26);
    }
}

// ---- Float24 and IEEE32 --------------------------------------------------------------

TEST_F(TypedExports, ReadFloat24ChecksSizeBeforeException) {
    struct Case {
        Bytes answer;
        std::int32_t index;
        std::int32_t result;
    };
    // A value takes exactly 3 bytes, or 5 with an index, and the size is judged first. An
    // exception of the right size starts with the digit F and holds its number in the next three:
    // FD 07 00 gives 0x0D07.
    const std::vector<Case> cases{
        {B({0x42, 0xF6, 0xE9}), -1, 0},
        {B({0x42, 0xF6, 0xE9, 0x00, 0x05}), 5, 0},
        {B({0x42, 0xF6, 0xE9, 0x79}), -1, -101},
        {B({0x42, 0xF6, 0xE9}), 5, -101},
        {B({0xFD, 0x07}), -1, -101}, // an exception of the wrong size is a size error
        {B({0xFD, 0x07, 0x00}), -1, -105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answer));
        device->Reply(c.answer);
        float value = -1.0f;
        EXPECT_EQ(ReadFloat24(kAddress, kByteAddress, "PV", &value, c.index), c.result);
        // On failure the output keeps its start value, so a caller never sees a half-decoded
        // number.
        EXPECT_EQ(value, c.result == 0 ? std::bit_cast<float>(0x42F6E900u) : -1.0f);
    }
    // These three checks describe the last case in the table, the exception. Reordering the cases
    // would break them.
    EXPECT_EQ(GetExtendedLastErr(), 0x0D07);
    EXPECT_EQ(GetDeviceLastErr(), -1);
    EXPECT_EQ(LastResult(), -105);
}

// A write is checked like a read: the answer must have the size of the value sent, and it may
// carry an exception. F0 01 00 gives exception 1, while two bytes are a size error.
TEST_F(TypedExports, WriteFloat24SendsTheTopThreeBytes) {
    device->Reply(B({0x42, 0xF6, 0xE9}));
    EXPECT_EQ(WriteFloat24(kAddress, kByteAddress, "PV", 123.456f, -1), 0);
    EXPECT_EQ(OnlyRequest().data, B({0x42, 0xF6, 0xE9}));
    EXPECT_FALSE(OnlyRequest().read);

    device->Reply(B({0xF0, 0x01, 0x00}));
    EXPECT_EQ(WriteFloat24(kAddress, kByteAddress, "PV", 1.0f, -1), -105);
    EXPECT_EQ(GetExtendedLastErr(), 1);

    device->Reply(B({0x3F, 0x80}));
    EXPECT_EQ(WriteFloat24(kAddress, kByteAddress, "PV", 1.0f, -1), -101);

    // With an index, both the request and the expected answer grow to 5 bytes: 1.0f is 3F 80 00,
    // followed by 00 02.
    device->Reply(B({0x3F, 0x80, 0x00, 0x00, 0x02}));
    EXPECT_EQ(WriteFloat24(kAddress, kByteAddress, "PV", 1.0f, 2), 0);
    EXPECT_EQ(device->Requests().back().data, B({0x3F, 0x80, 0x00, 0x00, 0x02}));
}

TEST_F(TypedExports, ReadIeee32WithAndWithoutTimeMark) {
    struct Case {
        Bytes answer;
        bool withTimeMark;
        std::int32_t index;
        std::int32_t result;
        float value;
        std::int32_t timeMark;
    };
    const float f24 = std::bit_cast<float>(0x42F6E900u);
    // The size decides how an answer is read: 4 bytes are a value, 6 a value with a time mark, 5 a
    // 24-bit value with a time mark. With an index the last two bytes are the index, so the
    // six-byte answer for index 9 has no mark and reports -1. An exception must also have a valid
    // size: FD 07 00 alone is refused, and with a fourth byte it counts.
    const std::vector<Case> cases{
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C}), true, -1, 0, 123.456f, 300},
        {B({0x42, 0xF6, 0xE9, 0x79}), true, -1, 0, 123.456f, -1},
        {B({0x42, 0xF6, 0xE9, 0x01, 0x2C}), true, -1, 0, f24, 300},
        {B({0x42, 0xF6, 0xE9, 0x79, 0x00, 0x09}), true, 9, 0, 123.456f, -1},
        {B({0x42, 0xF6, 0xE9, 0x79}), false, -1, 0, 123.456f, 55},
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C}), false, -1, -101, 0, 55},
        {B({0x42, 0xF6, 0xE9}), true, -1, -101, 0, 55},
        {B({0xFD, 0x07, 0x00}), true, -1, -101, 0, 55},
        {B({0xFD, 0x07, 0x00, 0x00}), true, -1, -105, 0, 55},
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C, 0x00}), true, -1, -101, 0, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answer));
        device->Reply(c.answer);
        float value = 0.0f;
        // 55 can be told from both a real mark and the -1 for no mark, so it shows when the output
        // was left untouched.
        std::int32_t timeMark = 55;
        EXPECT_EQ(ReadIEEE32(kAddress, kByteAddress, "PV", &value,
                             c.withTimeMark ? &timeMark : nullptr, c.index),
                  c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(timeMark, c.timeMark);
    }
    EXPECT_EQ(GetExtendedLastErr(), 0); // the last read reset the key
}

TEST_F(TypedExports, WriteIeee32SendsFourBytesAndChecksTheAnswer) {
    device->Reply(B({0x42, 0xF6, 0xE9, 0x79}));
    EXPECT_EQ(WriteIEEE32(kAddress, kByteAddress, "PV", 123.456f, -1), 0);
    EXPECT_EQ(OnlyRequest().data, B({0x42, 0xF6, 0xE9, 0x79}));

    device->Reply(B({0x42, 0xF6, 0xE9}));
    EXPECT_EQ(WriteIEEE32(kAddress, kByteAddress, "PV", 123.456f, -1), -101);
    device->Reply(B({0xF0, 0x0D, 0x00, 0x00}));
    EXPECT_EQ(WriteIEEE32(kAddress, kByteAddress, "PV", 123.456f, -1), -105);
    EXPECT_EQ(GetExtendedLastErr(), 13);
    // With an index 6 bytes are expected, so the four that were right for the plain write are now
    // too few.
    device->Reply(B({0x42, 0xF6, 0xE9, 0x79}));
    EXPECT_EQ(WriteIEEE32(kAddress, kByteAddress, "PV", 123.456f, 1), -101);
}

// ---- stored dot ----------------------------------------------------------------------

TEST_F(TypedExports, ReadStoredDotForms) {
    struct Case {
        Bytes answer;
        std::int32_t index;
        std::int32_t result;
        float value;
        std::int32_t point;
    };
    // In two bytes the top bit is the sign, the next three the number of decimals, and the lower
    // twelve the digits. 90 7B is negative, one place, 0x07B = 123, so -12.3; 3C 45 is three
    // places and 0xC45 = 3141, so 3.141. In the last case index 0 is a real index, and removing it
    // leaves no value.
    const std::vector<Case> cases{
        {B({0x90, 0x7B}), -1, 0, -12.3f, 1},
        {B({0x3C, 0x45}), -1, 0, 3.141f, 3},
        {B({0x05}), -1, 0, 5.0f, 0},
        {B({0x05, 0x00, 0x01}), 1, 0, 5.0f, 0},
        {B({1, 2, 3, 4, 5}), -1, -101, 99.0f, 99},
        {Bytes{}, -1, -101, 99.0f, 99},
        {B({0x05, 0x00}), 0, -101, 99.0f, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answer));
        float s = 99.0f, u = 99.0f, ex = 99.0f;
        std::int32_t point = 99;
        // Each call uses up one answer, so it is queued again for each of the three forms.
        device->Reply(c.answer);
        EXPECT_EQ(ReadStoredDotS(kAddress, kByteAddress, "PV", &s, c.index), c.result);
        device->Reply(c.answer);
        EXPECT_EQ(ReadStoredDotU(kAddress, kByteAddress, "PV", &u, c.index), c.result);
        device->Reply(c.answer);
        EXPECT_EQ(ReadStoredDotEx(kAddress, kByteAddress, "PV", &ex, &point, c.index), c.result);
        EXPECT_FLOAT_EQ(s, c.value);
        EXPECT_FLOAT_EQ(u, c.value);
        EXPECT_FLOAT_EQ(ex, c.value);
        EXPECT_EQ(point, c.point);
    }
    float value = 0.0f;
    device->Reply(B({0x90, 0x7B}));
    // The number of decimals is optional: a null pointer for it is accepted and the value is still
    // delivered.
    EXPECT_EQ(ReadStoredDotEx(kAddress, kByteAddress, "PV", &value, nullptr, -1), 0);
    EXPECT_FLOAT_EQ(value, -12.3f);
}

TEST_F(TypedExports, WriteStoredDotEncodesOrRefusesBeforeAnyIo) {
    device->Reply({});
    EXPECT_EQ(WriteStoredDotS(kAddress, kByteAddress, "PV", 12.3f, -1), 0);
    // The tiny value rounds to zero and is sent as 00 00, followed by index 4. Three odd bytes in
    // the answer do not matter here, unlike for the float writes.
    device->Reply(B({0xFF, 0xFF, 0xFF})); // not examined
    EXPECT_EQ(WriteStoredDotS(kAddress, kByteAddress, "PV", 0.00000005f, 4), 0);
    device->Reply({});
    EXPECT_EQ(WriteStoredDotEx(kAddress, kByteAddress, "PV", 12.3f, 2, -1), 0);
    device->Reply({});
    EXPECT_EQ(WriteStoredDotEx(kAddress, kByteAddress, "PV", -0.5f, 3, -1), 0);
    const auto& requests = device->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].data, B({0x10, 0x7B}));
    EXPECT_EQ(requests[1].data, B({0x00, 0x00, 0x04}));
    // 12.3 with two places is 1230 = 0x4CE, and the 2 in the digit above gives 24 CE. In the next
    // request, -0.5 with three places is 500 = 0x1F4, with sign and 3 combined into B.
    EXPECT_EQ(requests[2].data, B({0x24, 0xCE}));
    EXPECT_EQ(requests[3].data, B({0xB1, 0xF4}));

    bus->ClearEvents();
    EXPECT_EQ(WriteStoredDotS(kAddress, kByteAddress, "PV", 10000.0f, -1), -9);
    EXPECT_EQ(LastResult(), -9);
    // The limit lies below 10000: 9999.5 is refused as well. Further down, 10.0 with three places
    // fails because it would need 10000 as its digits, and place counts of 8 and -1 are out of
    // range.
    EXPECT_EQ(WriteStoredDotS(kAddress, kByteAddress, "PV", 9999.5f, -1), -9);
    EXPECT_EQ(WriteStoredDotEx(kAddress, kByteAddress, "PV", 1.0f, 8, -1), -9);
    EXPECT_EQ(WriteStoredDotEx(kAddress, kByteAddress, "PV", 1.0f, -1, -1), -9);
    EXPECT_EQ(WriteStoredDotEx(kAddress, kByteAddress, "PV", 10.0f, 3, -1), -9);
    EXPECT_EQ(Writes(), 0);
}

// ---- BCD, time counter, clock, setting -----------------------------------------------

TEST_F(TypedExports, BcdReadsNeedTheExactSize) {
    float je = 0.0f;
    // The digits 001234 have one decimal, so they mean 123.4. One byte fewer or more is refused
    // and the earlier result stays.
    device->Reply(B({0x00, 0x12, 0x34}));
    EXPECT_EQ(ReadJeBCD(kAddress, kByteAddress, "PV", &je), 0);
    EXPECT_FLOAT_EQ(je, 123.4f);
    EXPECT_TRUE(OnlyRequest().data.empty());
    device->Reply(B({0x00, 0x12}));
    EXPECT_EQ(ReadJeBCD(kAddress, kByteAddress, "PV", &je), -101);
    device->Reply(B({0x00, 0x12, 0x34, 0x00}));
    EXPECT_EQ(ReadJeBCD(kAddress, kByteAddress, "PV", &je), -101);
    EXPECT_FLOAT_EQ(je, 123.4f);

    std::int32_t wf = 0;
    // The leading 80 marks a negative number, and the digits 123456 follow without a decimal
    // point.
    device->Reply(B({0x80, 0x12, 0x34, 0x56}));
    EXPECT_EQ(ReadWf3BCD(kAddress, kByteAddress, "PV", &wf), 0);
    EXPECT_EQ(wf, -123456);
    device->Reply(B({0x80, 0x12, 0x34}));
    EXPECT_EQ(ReadWf3BCD(kAddress, kByteAddress, "PV", &wf), -101);
    EXPECT_EQ(wf, -123456);
}

TEST_F(TypedExports, ReadDtmrAsksForTheTimeCounter) {
    std::int32_t h = -1, m = -1, s = -1, ms = -1;
    // The first three bytes hold the hours as digits, 12345, so they can go far beyond a day.
    // Minutes and seconds follow, then hundredths: 99 becomes 990 ms.
    device->Reply(B({0x01, 0x23, 0x45, 0x59, 0x58, 0x99, 0x00}));
    EXPECT_EQ(ReadDTMR(kAddress, kByteAddress, &h, &m, &s, &ms), 0);
    EXPECT_EQ(OnlyRequest().hash, 0xE69C);
    EXPECT_EQ(h, 12345);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 58);
    EXPECT_EQ(ms, 990);
    device->Reply(B({0x01, 0x23, 0x45, 0x59, 0x58, 0x99}));
    EXPECT_EQ(ReadDTMR(kAddress, kByteAddress, &h, &m, &s, &ms), -101);
    EXPECT_EQ(h, 12345);
}

TEST_F(TypedExports, ReadRtcGivesTheClockTextOrAnEmptyText) {
    char text[TALISK_IO_CLOCK_TEXT_SIZE];
    // The bytes are plain binary, with month and day counted from zero: 17 is year 23, 04 is May,
    // and 10 is 16, so the 17th. 0D 1E 2D is 13:30:45, and 07 gives the hundredths.
    device->Reply(B({0x17, 0x04, 0x10, 0x0D, 0x1E, 0x2D, 0x07, 0x70}));
    EXPECT_EQ(ReadRTC(kAddress, kByteAddress, text), 0);
    EXPECT_STREQ(text, "2023/05/17/13:30:45.07");
    EXPECT_EQ(OnlyRequest().hash, 0xFA30);

    device->Reply(B({0x0D, 0x00}));
    EXPECT_EQ(ReadRTC(kAddress, kByteAddress, text), -101);
    // A failed clock read empties the text, whereas failed numeric reads keep the old value. A
    // caller can therefore print the buffer after a size error or a timeout.
    EXPECT_STREQ(text, "");

    std::strcpy(text, "old");
    // Two silences are queued for one call, so that a repeated request would go unanswered too.
    device->Silence();
    device->Silence();
    EXPECT_EQ(ReadRTC(kAddress, kByteAddress, text), -102);
    EXPECT_STREQ(text, "");

    bus->ClearEvents();
    // A null text gives -1 here, not the -8 that the numeric reads use for a null output.
    EXPECT_EQ(ReadRTC(kAddress, kByteAddress, nullptr), -1);
    EXPECT_EQ(Writes(), 0);
}

TEST_F(TypedExports, WriteCsetSendsFourBcdDigits) {
    device->Reply(B({0x10, 0x00}));
    EXPECT_EQ(WriteCSET(kAddress, kByteAddress, 1000), 0);
    EXPECT_EQ(OnlyRequest().hash, 0x5E09);
    EXPECT_EQ(OnlyRequest().data, B({0x10, 0x00}));
    EXPECT_FALSE(OnlyRequest().read);
    // The request is sent in full as 09 99. The call fails afterwards because a one-byte answer is
    // too short.
    device->Reply(B({0x09}));
    EXPECT_EQ(WriteCSET(kAddress, kByteAddress, 999), -101);
    EXPECT_EQ(device->Requests().back().data, B({0x09, 0x99}));

    bus->ClearEvents();
    EXPECT_EQ(WriteCSET(kAddress, kByteAddress, 1001), -1);
    EXPECT_EQ(WriteCSET(kAddress, kByteAddress, -1), -1);
    EXPECT_EQ(LastResult(), -1);
    EXPECT_EQ(Writes(), 0);
}

// ---- common rules --------------------------------------------------------------------

TEST_F(TypedExports, BadNamesAreRefusedWithoutStoringTheResult) {
    // A success followed by a timeout leaves -102 as the stored result. That value can be told
    // from both 0 and the -10 returned below, so the later check shows that bad names did not
    // overwrite it.
    device->Reply(B({0x01}));
    std::int32_t value = 0;
    ASSERT_EQ(ReadUInt(kAddress, kByteAddress, "rEAd", &value, -1), 0);
    device->Silence();
    device->Silence();
    ASSERT_EQ(ReadUInt(kAddress, kByteAddress, "rEAd", &value, -1), -102);
    bus->ClearEvents();

    // One character over the longest name that is accepted.
    const std::string tooLong(33, 'a');
    float f = 0.0f;
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, nullptr, &value, -1), -10);
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "", &value, -1), -10);
    EXPECT_EQ(ReadFloat24(kAddress, kByteAddress, tooLong.c_str(), &f, -1), -10);
    EXPECT_EQ(WriteStoredDotS(kAddress, kByteAddress, "", 1.0f, -1), -10);
    EXPECT_EQ(ReadJeBCD(kAddress, kByteAddress, nullptr, &f), -10);
    EXPECT_EQ(LastResult(), -102);
    EXPECT_EQ(Writes(), 0);

    // 32 characters are accepted, even outside the alphabet (sent with hash 0).
    device->Reply(B({0x01}));
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, std::string(32, 'a').c_str(), &value, -1), 0);
    device->Reply(B({0x01}));
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "a*b", &value, -1), 0);
    EXPECT_EQ(device->Requests().back().hash, 0);
}

// Unlike a bad name, a missing output is stored as the last result. In the four-part time counter,
// one null among the pointers is enough for the refusal.
TEST_F(TypedExports, NullOutputsAreRefusedBeforeAnyIo) {
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "PV", nullptr, -1), -8);
    EXPECT_EQ(ReadFloat24(kAddress, kByteAddress, "PV", nullptr, -1), -8);
    EXPECT_EQ(ReadIEEE32(kAddress, kByteAddress, "PV", nullptr, nullptr, -1), -8);
    EXPECT_EQ(ReadStoredDotEx(kAddress, kByteAddress, "PV", nullptr, nullptr, -1), -8);
    EXPECT_EQ(ReadWf3BCD(kAddress, kByteAddress, "PV", nullptr), -8);
    std::int32_t h = 0;
    EXPECT_EQ(ReadDTMR(kAddress, kByteAddress, &h, &h, nullptr, &h), -8);
    EXPECT_EQ(LastResult(), -8);
    EXPECT_EQ(Writes(), 0);
}

TEST_F(TypedExports, ExchangeFailuresPassThroughAndLeaveOutputs) {
    float value = 7.0f;
    device->Silence();
    device->Silence();
    EXPECT_EQ(ReadFloat24(kAddress, kByteAddress, "PV", &value, -1), -102);
    EXPECT_EQ(value, 7.0f);
    // No answer arrived, so there is no device error to report and the code is 0.
    EXPECT_EQ(GetDeviceLastErr(), 0);

    device->ReplyDeviceError(B({40}));
    EXPECT_EQ(ReadFloat24(kAddress, kByteAddress, "PV", &value, -1), -104);
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(GetDeviceLastErr(), 40);
    EXPECT_EQ(LastResult(), -104);

    std::int32_t number = 5;
    // A device error without a code still returns -104, and the missing code is reported as -1.
    device->ReplyDeviceError({});
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "PV", &number, -1), -104);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(GetDeviceLastErr(), -1);
}

TEST_F(TypedExports, WithoutAnOpenSerialPortEveryTypedCallIsRefused) {
    ASSERT_EQ(ClosePort(), 0);
    std::int32_t value = 0;
    float f = 0.0f;
    char text[TALISK_IO_CLOCK_TEXT_SIZE];
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "PV", &value, -1), -2);
    EXPECT_EQ(WriteWord(kAddress, kByteAddress, "PV", 1, -1), -2);
    EXPECT_EQ(ReadFloat24(kAddress, kByteAddress, "PV", &f, -1), -2);
    // This value would give -9 on an open port. Getting -2 shows that the port is checked before
    // the value is encoded.
    EXPECT_EQ(WriteStoredDotS(kAddress, kByteAddress, "PV", 10000.0f, -1), -2);
    EXPECT_EQ(ReadRTC(kAddress, kByteAddress, text), -2);
    EXPECT_EQ(WriteCSET(kAddress, kByteAddress, 5), -2);
    // The name is checked before the port.
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "", &value, -1), -10);

    // A converter port is not a serial port either.
    ASSERT_EQ(LN7_Open(1), 0);
    EXPECT_EQ(ReadUInt(kAddress, kByteAddress, "PV", &value, -1), -2);
    EXPECT_EQ(LN7_Close(), 0);
}

// 1001 needs more than 8 bits, so the recorded address shows that it was not cut to one byte on
// its way into the request.
TEST_F(TypedExports, ElevenBitAddressesReachTheFrame) {
    device->Reply(B({0x2A}));
    std::int32_t value = 0;
    EXPECT_EQ(ReadUInt(1001, 1, "PV", &value, -1), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(OnlyRequest().address, 1001);
}

} // namespace
} // namespace talisk::io::testing
