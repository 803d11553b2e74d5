// The LN7 converter on a fake line: channel switching by DTR pulses, the echoed byte
// exchange, the handshake and checksum of a block, repetition, the family conversions,
// and the open, close and result rules of the exports.

#include "fake_line.h"
#include "library_state.h"
#include "ln7_converter.h"
#include "port_map.h"
#include "talisk_io.h"
#include "typed_device_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <string>

namespace talisk::io::testing {
namespace {

// Runs the LN7 exports against a fake converter attached to the fake bus. A test fills the
// converter with blocks, keyed by size code and command, opens the port, clears the event log,
// calls a read and then compares outputs, bytes received and bus events. Words go into a block low
// byte first, so 0x1FFF is stored as FF 1F. The holder structs turn the long pointer lists of the
// exports into arrays. Event times and pauses come from the bus's own clock, which lets the tests
// demand exact durations.
Bytes WordsToBlock(const std::vector<std::uint16_t>& words) {
    Bytes block;
    for (std::uint16_t w : words) {
        block.push_back(static_cast<std::uint8_t>(w & 0xFF));
        block.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return block;
}

// The modem-line story of the events before the first write: D/R for DTR/RTS with 1
// raised and 0 lowered, S<ms> for a sleep.
std::string ModemStory(const FakeBus& bus) {
    std::string story;
    for (const FakeEvent& e : bus.events) {
        // Stopping at the first write keeps pauses between attempts or blocks out of the story.
        if (e.kind == FakeEventKind::Write) {
            break;
        }
        if (e.kind == FakeEventKind::Dtr || e.kind == FakeEventKind::Rts) {
            story +=
                std::string(e.kind == FakeEventKind::Dtr ? "D" : "R") + (e.raised ? "1 " : "0 ");
        } else if (e.kind == FakeEventKind::Sleep) {
            story += "S" + std::to_string(e.micros / 1000) + " ";
        }
    }
    return story;
}

// Measures on the bus clock how long the library waited before it sent anything. The start must be
// taken after the open. Without a write the result is -1, which matches no expected duration.
std::int64_t MicrosToFirstWrite(const FakeBus& bus, std::int64_t start) {
    for (const FakeEvent& e : bus.events) {
        if (e.kind == FakeEventKind::Write) {
            return e.atMicros - start;
        }
    }
    return -1;
}

// Seven scaled values and the eighth word, which the export returns as an unscaled integer. Tests
// prefill the fields to see whether a failed read leaves them alone.
struct Gl41Outputs {
    std::array<float, 7> v{};
    std::int32_t word8 = 0;

    std::int32_t Read(std::int32_t channel) {
        return LN7_ReadGL41(channel, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8);
    }
};

// GL42 and GL43 both return twelve values but take them from different words of the block, so one
// holder serves both.
struct Twelve {
    std::array<float, 12> v{};
    std::int32_t ReadGL42(std::int32_t channel) {
        return LN7_ReadGL42(channel, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                            &v[9], &v[10], &v[11]);
    }
    std::int32_t ReadGL43(std::int32_t channel) {
        return LN7_ReadGL43(channel, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                            &v[9], &v[10], &v[11]);
    }
};

struct Sixteen {
    std::array<float, 16> v{};
    std::int32_t Read(std::int32_t channel) {
        return LN7_ReadGL44_ZN20_T_and_U(channel, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                         &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13],
                                         &v[14], &v[15]);
    }
};

using Zn20Export = decltype(&LN7_ReadZN20_IU);

// The three ZN20 exports share one signature, so the function to call is passed in. Outputs 0 to 7
// and 8 to 15 come from the two halves of the measurement block, 16 to 23 from the settings block.
struct TwentyFour {
    std::array<float, 24> v{};
    std::int32_t Read(Zn20Export read, std::int32_t channel, std::int32_t speed) {
        return read(channel, speed, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                    &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18],
                    &v[19], &v[20], &v[21], &v[22], &v[23]);
    }
};

// Gives each test a reset library on fake lines with one simulated converter. Tests open the port
// themselves, since several of them check the open itself.
class Ln7Exports : public ::testing::Test {
protected:
    void SetUp() override {
        // Ports, mode and settings left by an earlier test are dropped before the fake lines go
        // in.
        ResetLibraryForTesting();
        bus = InstallFakeLines();
        converter = FakeConverter::Attach(*bus);
    }
    void TearDown() override {
        // Each close function refuses the other kind of port, so both are called and their results
        // ignored. They run while the fake lines are still installed.
        LN7_Close();
        ClosePort();
        RemoveFakeLines();
        ResetLibraryForTesting();
    }

    void OpenConverter() {
        // ASSERT_EQ returns only from this helper. If the open fails, the test is marked as failed
        // but its body carries on.
        ASSERT_EQ(LN7_Open(4), 0);
        // Events of the open are dropped so that tests see those of the read alone.
        bus->ClearEvents();
    }
    ConverterPort& Port() {
        // The lookup result is dereferenced unchecked, and the cast relies on the requested kind,
        // so call this only while a converter port is current.
        return static_cast<ConverterPort&>(*CurrentPortOfKind(PortKind::Converter));
    }
    std::int32_t LastResult() { return CurrentHandle()->lastResult; }
    int Writes() { return bus->Count(FakeEventKind::Write); }

    std::shared_ptr<FakeBus> bus;
    // Tests start the device afresh by assigning to *converter. The attached object stays the same
    // while its blocks, faults and received log are cleared.
    std::shared_ptr<FakeConverter> converter;
};

// ---- opening and closing -------------------------------------------------------------

TEST_F(Ln7Exports, OpensAt9600Even8Data2StopWithConverterTimeouts) {
    ASSERT_EQ(SetTimeout(500), 0);
    ASSERT_EQ(LN7_Open(4), 0);
    const auto opens = bus->EventsOf(FakeEventKind::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, LocatePort(4).path);
    const auto configures = bus->EventsOf(FakeEventKind::Configure);
    ASSERT_EQ(configures.size(), 1u);
    EXPECT_EQ(configures[0].settings, (LineSettings{9600, Parity::Even, StopBits::Two, 8}));
    // After an open the channel is unknown, so the first read performs a switch even for channel
    // 0.
    EXPECT_EQ(Port().CurrentChannel(), kLn7UnknownChannel);

    Gl41Outputs out;
    ASSERT_EQ(out.Read(0), 0);
    for (const FakeEvent& read : bus->EventsOf(FakeEventKind::Read)) {
        EXPECT_EQ(read.timeouts, (ReadTimeouts{400, 1, 1300, std::nullopt}));
    }
    // The echo and the answer are read together: 1 + 1 for the handshake, 2 + 17 for a
    // 16-byte block with its checksum.
    const auto reads = bus->EventsOf(FakeEventKind::Read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].want, 2u);
    EXPECT_EQ(reads[1].want, 19u);
}

TEST_F(Ln7Exports, OpenFailuresGiveFiveAndLeaveNothingOpen) {
    bus->openFails = true;
    EXPECT_EQ(LN7_Open(4), -5);
    bus->openFails = false;
    // Here the line opens but cannot be configured. It has to be closed again on the way out,
    // which the count of open lines checks.
    bus->configureFails = true;
    EXPECT_EQ(LN7_Open(4), -5);
    EXPECT_EQ(bus->openLines, 0);
    Gl41Outputs out;
    EXPECT_EQ(out.Read(0), -2);
}

TEST_F(Ln7Exports, ThreadModeAllowsOnePortPerThread) {
    ASSERT_EQ(LN7_Open(4), 0);
    EXPECT_EQ(LN7_Open(5), -4);
    EXPECT_EQ(OpenPort(5, 2, 0, 1, 0, 1), -4);
    EXPECT_EQ(ClosePort(), -2); // a converter port is closed by LN7_Close only
    EXPECT_EQ(LN7_Close(), 0);
    EXPECT_EQ(bus->openLines, 0);
    EXPECT_EQ(LN7_Close(), -2);

    // The refusal works in the other direction too: with a serial port current, LN7_Close and the
    // converter reads return -2.
    ASSERT_EQ(OpenPort(5, 2, 0, 1, 0, 1), 0);
    EXPECT_EQ(LN7_Close(), -2);
    Gl41Outputs out;
    EXPECT_EQ(out.Read(0), -2);
}

TEST_F(Ln7Exports, ApiModeUsesTheSlotOfThePortNumber) {
    ASSERT_EQ(SetApiMode(1), 0);
    EXPECT_EQ(LN7_Open(256), -1);
    ASSERT_EQ(LN7_Open(2), 0);
    EXPECT_EQ(LN7_Open(2), -4);
    Gl41Outputs out;
    EXPECT_EQ(out.Read(1), 0);
    EXPECT_EQ(LN7_Close(), 0);
    EXPECT_EQ(out.Read(1), -2);
    EXPECT_EQ(SelectPort(2), 0);
    EXPECT_EQ(out.Read(1), -2); // the slot is empty again
    ASSERT_EQ(SetApiMode(0), 0);
}

// ---- channel selection ---------------------------------------------------------------

TEST_F(Ln7Exports, ChannelThreeGetsThreeDtrPulsesOnceOnly) {
    OpenConverter();
    Gl41Outputs out;
    // Taken after the open, so the duration covers the switch alone.
    const std::int64_t start = bus->now;
    ASSERT_EQ(out.Read(3), 0);
    // Both lines go low for 10 ms, RTS rises, then each pulse takes 20 ms, 10 before DTR rises and
    // 10 while it is high. A final 100 ms lets the converter settle. For channel 3 that is 10 + 60
    // + 100 = 170 ms.
    EXPECT_EQ(ModemStory(*bus), "D0 R0 S10 R1 S10 D1 S10 D0 S10 D1 S10 D0 S10 D1 S10 D0 S100 ");
    EXPECT_EQ(MicrosToFirstWrite(*bus, start), (10 + 20 * 3 + 100) * 1000);
    EXPECT_EQ(Port().CurrentChannel(), 3);
    EXPECT_TRUE(bus->rts); // RTS stays raised after a switch
    EXPECT_FALSE(bus->dtr);

    bus->ClearEvents();
    // The port remembers channel 3, so a second read goes straight to the transaction with no
    // pulses, no line settings and no pauses.
    ASSERT_EQ(out.Read(3), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Dtr), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Rts), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Configure), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Sleep), 0);
}

TEST_F(Ln7Exports, ChannelZeroGetsNoPulseAndChannelSevenSeven) {
    OpenConverter();
    Gl41Outputs out;
    ASSERT_EQ(out.Read(0), 0);
    // Channel 0 keeps the frame of the sequence, 10 ms low and 100 ms at the end, with no pulse in
    // between.
    EXPECT_EQ(ModemStory(*bus), "D0 R0 S10 R1 S100 ");

    bus->ClearEvents();
    const std::int64_t start = bus->now;
    ASSERT_EQ(out.Read(7), 0);
    int raised = 0;
    for (const FakeEvent& e : bus->EventsOf(FakeEventKind::Dtr)) {
        raised += e.raised ? 1 : 0;
    }
    EXPECT_EQ(raised, 7);
    // Seven pulses make 10 + 140 + 100 = 250 ms.
    EXPECT_EQ(MicrosToFirstWrite(*bus, start), (10 + 20 * 7 + 100) * 1000);
}

TEST_F(Ln7Exports, OutOfRangeChannelsAreRefusedWithoutIo) {
    OpenConverter();
    Gl41Outputs out;
    out.v.fill(5.0f);
    // Channels run from 0 to 7. The check comes before any bus traffic and leaves the outputs as
    // they were, but the code is still stored as the port's last result.
    EXPECT_EQ(out.Read(8), -1);
    EXPECT_EQ(out.Read(-1), -1);
    EXPECT_EQ(LastResult(), -1);
    std::array<float, 4> hd{};
    EXPECT_EQ(LN7_ReadHd70(9, 0, &hd[0], &hd[1], &hd[2], &hd[3]), -1);
    EXPECT_TRUE(bus->events.empty());
    EXPECT_EQ(out.v[0], 5.0f);
}

TEST_F(Ln7Exports, FamilySettingsAreAppliedAtASwitch) {
    struct Case {
        std::int32_t channel;
        std::int32_t speed;
        Zn20Export zn20; // null: HD-70
        LineSettings expected;
    };
    // Every case uses a channel of its own, because line settings are applied at a switch and a
    // repeated channel would produce no Configure event. The rate is 2400 doubled per speed step;
    // HD-70 uses one stop bit and ZN20 two.
    const std::vector<Case> cases{
        {1, 0, nullptr, {2400, Parity::Even, StopBits::One, 8}},
        {2, 4, nullptr, {38400, Parity::Even, StopBits::One, 8}},
        {3, 1, &LN7_ReadZN20_IU, {4800, Parity::Even, StopBits::Two, 8}},
        {4, 3, &LN7_ReadZN20_res, {19200, Parity::Even, StopBits::Two, 8}},
        {5, 2, &LN7_ReadZN20_trp, {9600, Parity::Even, StopBits::Two, 8}},
    };
    OpenConverter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        bus->ClearEvents();
        if (c.zn20 == nullptr) {
            std::array<float, 4> hd{};
            ASSERT_EQ(LN7_ReadHd70(c.channel, c.speed, &hd[0], &hd[1], &hd[2], &hd[3]), 0);
        } else {
            TwentyFour out;
            ASSERT_EQ(out.Read(c.zn20, c.channel, c.speed), 0);
        }
        const auto configures = bus->EventsOf(FakeEventKind::Configure);
        ASSERT_EQ(configures.size(), 1u);
        EXPECT_EQ(configures[0].settings, c.expected);
    }
    bus->ClearEvents();
    Sixteen gl44;
    // This export has no speed argument and gets 9600 baud with two stop bits.
    ASSERT_EQ(gl44.Read(6), 0);
    ASSERT_EQ(bus->Count(FakeEventKind::Configure), 1);
    EXPECT_EQ(bus->EventsOf(FakeEventKind::Configure)[0].settings,
              (LineSettings{9600, Parity::Even, StopBits::Two, 8}));
}

TEST_F(Ln7Exports, RefusedLineChangesAreRecordedAndTheReadGoesOn) {
    OpenConverter();
    // The faults are armed after the open, since a failing configuration would already make
    // LN7_Open return -5.
    bus->refuseModemLines = true;
    bus->configureFails = true;
    Gl41Outputs out;
    EXPECT_EQ(out.Read(2), 0);
    // The refusal is kept as the port's last OS error only. The read succeeds and channel 2 counts
    // as selected, so a second read would not switch again.
    EXPECT_EQ(Port().LastOsError(), ENOTTY);
    EXPECT_EQ(Port().CurrentChannel(), 2);
}

// ---- transactions --------------------------------------------------------------------

TEST_F(Ln7Exports, BlockTransactionIsHandshakeThenSizeAndCommand) {
    OpenConverter();
    Gl41Outputs out;
    ASSERT_EQ(out.Read(0), 0);
    ASSERT_EQ(converter->received.size(), 2u);
    // The handshake byte travels alone and must be answered before the request follows. In the
    // request, size code 3 asks for 16 bytes and 0xA0 is the command.
    EXPECT_EQ(converter->received[0], Bytes({0x71}));
    EXPECT_EQ(converter->received[1], Bytes({0x03, 0xA0}));
}

TEST_F(Ln7Exports, FaultsGiveTheirCodesAfterAllAttempts) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing and therefore convert to plain function pointers.
        void (*arm)(FakeConverter&);
        std::int32_t result;
    };
    const std::vector<Case> cases{
        {"echo", [](FakeConverter& c) { c.corruptEchoes = 1000; }, -106},
        {"handshake", [](FakeConverter& c) { c.wrongHandshake = true; }, -106},
        {"short", [](FakeConverter& c) { c.shortAnswer = true; }, -106},
        {"checksum", [](FakeConverter& c) { c.wrongChecksum = true; }, -103},
        {"silent", [](FakeConverter& c) { c.silent = true; }, -102},
    };
    OpenConverter();
    Gl41Outputs out;
    ASSERT_EQ(out.Read(0), 0); // select the channel first, so only the transaction remains
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *converter = FakeConverter{};
        // The reset above also removed the blocks. Without this one the faults that strike after
        // the handshake would have no block to act on.
        converter->blocks[{3, 0xA0}] = WordsToBlock({1, 2, 3, 4, 5, 6, 7, 8});
        c.arm(*converter);
        bus->ClearEvents();
        // The marker 9 differs from all values the block could produce, 0.1 to 0.7 and the raw 8,
        // so an output written by a failed read would show.
        out.v.fill(9.0f);
        out.word8 = 9;
        EXPECT_EQ(out.Read(0), c.result);
        EXPECT_EQ(LastResult(), c.result);
        EXPECT_EQ(out.v[0], 9.0f);
        EXPECT_EQ(out.word8, 9);
        // Two attempts (retry count 1), one 10 ms pause between them and none after.
        int handshakes = 0;
        for (const auto& sent : converter->received) {
            // Each attempt begins with a handshake, also when it fails later, so handshakes count
            // attempts.
            handshakes += sent == Bytes({0x71}) ? 1 : 0;
        }
        EXPECT_EQ(handshakes, 2);
        const auto sleeps = bus->EventsOf(FakeEventKind::Sleep);
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].micros, 10000);
    }
}

TEST_F(Ln7Exports, RepetitionFollowsTheRetryCount) {
    OpenConverter();
    Gl41Outputs out;
    ASSERT_EQ(out.Read(0), 0);

    // One bad echo costs the first attempt. With the starting retry count of 1 there is one more,
    // and the caller sees success.
    converter->corruptEchoes = 1; // the first attempt fails, the second succeeds
    bus->ClearEvents();
    EXPECT_EQ(out.Read(0), 0);

    ASSERT_EQ(SetMaxRetriesGlobal(3), 0);
    converter->silent = true;
    bus->ClearEvents();
    EXPECT_EQ(out.Read(0), -102);
    std::vector<std::int64_t> pauses;
    for (const FakeEvent& e : bus->EventsOf(FakeEventKind::Sleep)) {
        pauses.push_back(e.micros / 1000);
    }
    // The pause grows by 10 ms per repetition. A count of 3 gives four attempts with three pauses
    // between them.
    EXPECT_EQ(pauses, (std::vector<std::int64_t>{10, 20, 30}));

    ASSERT_EQ(SetMaxRetriesGlobal(0), 0);
    bus->ClearEvents();
    EXPECT_EQ(out.Read(0), -102);
    // With a count of 0 a single attempt is made. It stops at the unanswered handshake, so one
    // write is all that is sent.
    EXPECT_EQ(bus->Count(FakeEventKind::Write), 1);
    EXPECT_EQ(bus->Count(FakeEventKind::Sleep), 0);
}

// ---- families ------------------------------------------------------------------------

TEST_F(Ln7Exports, Gl41ConvertsTenthsAndKeepsWordEightRaw) {
    // Words are tenths in 13-bit two's complement: 0x00FA is 250 and gives 25.0, 0x1FFF is -1 and
    // gives -0.1, 0x1830 is -2000 and gives -200.0. The pattern 0x1800 would be -204.8 but gives
    // the mark -300 instead, as does 0xAAAA.
    converter->blocks[{3, 0xA0}] =
        WordsToBlock({0x00FA, 0x1FFF, 0x1830, 0x1800, 0xAAAA, 0x0000, 0x0FFF, 0xBEEF});
    OpenConverter();
    Gl41Outputs out;
    ASSERT_EQ(out.Read(1), 0);
    EXPECT_EQ(out.v[0], 25.0f);
    EXPECT_FLOAT_EQ(out.v[1], -0.1f);
    EXPECT_EQ(out.v[2], -200.0f);
    EXPECT_EQ(out.v[3], -300.0f);
    EXPECT_EQ(out.v[4], -300.0f);
    EXPECT_EQ(out.v[5], 0.0f);
    EXPECT_FLOAT_EQ(out.v[6], 409.5f);
    EXPECT_EQ(out.word8, 0xBEEF);
}

TEST_F(Ln7Exports, Gl42AndGl43PickTheirWords) {
    std::vector<std::uint16_t> words;
    for (std::uint16_t i = 0; i < 16; ++i) {
        words.push_back(static_cast<std::uint16_t>((i + 1) * 10)); // word i reads i + 1
    }
    converter->blocks[{4, 0xA0}] = WordsToBlock(words);
    OpenConverter();

    Twelve gl42;
    ASSERT_EQ(gl42.ReadGL42(0), 0);
    EXPECT_EQ(converter->received.back(), Bytes({0x04, 0xA0}));
    // Because word i reads as i + 1, the expected values name the words taken. GL42 uses the first
    // eleven and the thirteenth, skipping the twelfth; GL43 uses the first four and the last
    // eight.
    const std::array<float, 12> expected42{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
    EXPECT_EQ(gl42.v, expected42);

    Twelve gl43;
    ASSERT_EQ(gl43.ReadGL43(0), 0);
    const std::array<float, 12> expected43{1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(gl43.v, expected43);
}

TEST_F(Ln7Exports, Gl44ScalesSixteenWordsByTen) {
    std::vector<std::uint16_t> words;
    for (std::uint16_t i = 0; i < 16; ++i) {
        words.push_back(static_cast<std::uint16_t>((i + 1) * 10));
    }
    // Here the sign spans all 16 bits: 0xFFF6 is -10 and gives -1.0. 0xF800 would be -204.8 but is
    // turned into the mark -300.
    words[3] = 0xFFF6;
    words[9] = 0xF800;
    converter->blocks[{4, 0xA0}] = WordsToBlock(words);
    OpenConverter();
    Sixteen out;
    ASSERT_EQ(out.Read(0), 0);
    for (std::size_t i = 0; i < 16; ++i) {
        const float expected = i == 3 ? -1.0f : i == 9 ? -300.0f : static_cast<float>(i + 1);
        EXPECT_EQ(out.v[i], expected) << i;
    }
}

TEST_F(Ln7Exports, Hd70ReadsFourValuesWithoutHandshake) {
    // Three bytes per value. The first two groups differ only in the top bit of the last byte,
    // 0x10 against 0x90, which makes 100 into -100. The last two groups both come out as -300.
    converter->hd70 = {0x64, 0x00, 0x10, 0x64, 0x00, 0x90, 0x00, 0x19, 0x10, 0x12, 0x34, 0x3F};
    OpenConverter();
    std::array<float, 4> v{};
    ASSERT_EQ(LN7_ReadHd70(0, 2, &v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v, (std::array<float, 4>{100.0f, -100.0f, -300.0f, -300.0f}));
    ASSERT_EQ(converter->received.size(), 1u);
    // The single request byte is all that is sent; the answer follows without a handshake or a
    // size code.
    EXPECT_EQ(converter->received[0], Bytes({0x55}));

    converter->silent = true;
    bus->ClearEvents();
    v.fill(1.0f);
    EXPECT_EQ(LN7_ReadHd70(0, 2, &v[0], &v[1], &v[2], &v[3]), -102);
    EXPECT_EQ(v[0], 1.0f);
    // One byte per attempt and one repetition give two writes.
    EXPECT_EQ(Writes(), 2);
}

// One ZN20 export with the size code it must use for the settings block and the rule that turns a
// channel's code byte into its divisor.
struct Zn20Case {
    const char* name;
    Zn20Export read;
    std::uint8_t settingSizeCode;
    // Divisor of channel k from its code byte.
    float (*divisor)(std::uint8_t code);
};

TEST_F(Ln7Exports, Zn20ReadsSettingsThenPausesThenMeasurements) {
    // IU divides by 10 to the power 5 - code: code 5 gives 1, code 3 gives 100, code 0 gives
    // 100000. trp divides by 10 for codes 4 and 32 and by 1 otherwise. res uses 10 whatever the
    // code, and its size code 3 covers just the 16 bytes of setting words.
    const std::vector<Zn20Case> cases{
        {"IU", &LN7_ReadZN20_IU, 4,
         [](std::uint8_t code) { return static_cast<float>(std::pow(10.0, 5 - code)); }},
        {"trp", &LN7_ReadZN20_trp, 4,
         [](std::uint8_t code) { return code == 4 || code == 32 ? 10.0f : 1.0f; }},
        {"res", &LN7_ReadZN20_res, 3, [](std::uint8_t) { return 10.0f; }},
    };
    // Codes per channel k, stored pairwise swapped at bytes 16..23.
    const std::array<std::uint8_t, 8> codes{5, 4, 3, 2, 32, 1, 0, 4};
    std::vector<std::uint16_t> settingWords{1000, 2000, 0xFFF6, 400, 500, 600, 700, 800};
    Bytes settings = WordsToBlock(settingWords);
    settings.resize(32, 0);
    for (std::size_t k = 0; k < 8; ++k) {
        // k ^ 1 swaps neighbours: the code of channel 0 lies at byte 17, that of channel 1 at byte
        // 16.
        settings[16 + (k ^ 1)] = codes[k];
    }
    std::vector<std::uint16_t> measurementWords;
    for (std::uint16_t i = 0; i < 16; ++i) {
        measurementWords.push_back(static_cast<std::uint16_t>(100 * (i + 1)));
    }
    const Bytes measurements = WordsToBlock(measurementWords);

    OpenConverter();
    std::int32_t channel = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *converter = FakeConverter{};
        converter->blocks[{c.settingSizeCode, 0xC0}] = settings;
        converter->blocks[{4, 0xA0}] = measurements;
        bus->ClearEvents();
        TwentyFour out;
        // Moving to the next channel forces a switch, so each family runs with its own line
        // settings.
        ASSERT_EQ(out.Read(c.read, channel++, 2), 0);

        // Handshake, settings request, handshake, measurement request: each block is a full
        // transaction.
        ASSERT_EQ(converter->received.size(), 4u);
        EXPECT_EQ(converter->received[1], Bytes({c.settingSizeCode, 0xC0}));
        EXPECT_EQ(converter->received[3], Bytes({0x04, 0xA0}));
        // The 600 ms pause lies between the two blocks.
        bool paused = false;
        int writesSeen = 0;
        for (const FakeEvent& e : bus->events) {
            writesSeen += e.kind == FakeEventKind::Write ? 1 : 0;
            if (e.kind == FakeEventKind::Sleep && e.micros == 600000) {
                // At the pause exactly two writes must have gone out, the handshake and the
                // request of the settings block.
                paused = writesSeen == 2;
            }
        }
        EXPECT_TRUE(paused);

        for (std::size_t k = 0; k < 8; ++k) {
            // One divisor serves three outputs of a channel. For IU, channel 1 has code 4 and
            // divisor 10: measurement words 200 and 1000 give 20 and 100, setting word 2000 gives
            // 200. The expectation calls Scaled16 as well, so this checks which word meets which
            // divisor, not the scaling itself.
            const float divisor = c.divisor(codes[k]);
            EXPECT_FLOAT_EQ(out.v[k], Scaled16(measurementWords[k], divisor)) << k;
            EXPECT_FLOAT_EQ(out.v[8 + k], Scaled16(measurementWords[8 + k], divisor)) << k;
            EXPECT_FLOAT_EQ(out.v[16 + k], Scaled16(settingWords[k], divisor)) << k;
        }
    }
}

TEST_F(Ln7Exports, Zn20FailureInTheFirstBlockSkipsTheSecond) {
    OpenConverter();
    converter->wrongChecksum = true;
    TwentyFour out;
    out.v.fill(3.0f);
    EXPECT_EQ(out.Read(&LN7_ReadZN20_IU, 0, 2), -103);
    for (const auto& sent : converter->received) {
        // Without the settings there are no divisors, so the measurement block must never be
        // requested.
        EXPECT_NE(sent, Bytes({0x04, 0xA0}));
    }
    EXPECT_EQ(out.v[16], 3.0f);
}

TEST_F(Ln7Exports, NullOutputsAreRefusedBeforeAnyIo) {
    OpenConverter();
    std::array<float, 16> v{};
    // Every pointer is checked before the channel switch. One null refuses the whole call with -8,
    // which is also kept as the last result.
    EXPECT_EQ(LN7_ReadGL41(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], nullptr), -8);
    EXPECT_EQ(LN7_ReadHd70(0, 0, &v[0], nullptr, &v[2], &v[3]), -8);
    EXPECT_EQ(LastResult(), -8);
    EXPECT_TRUE(bus->events.empty());
}

TEST(Ln7Speed, BaudDoublesPerStep) {
    EXPECT_EQ(Ln7BaudOfSpeed(0), 2400u);
    EXPECT_EQ(Ln7BaudOfSpeed(1), 4800u);
    EXPECT_EQ(Ln7BaudOfSpeed(2), 9600u);
    EXPECT_EQ(Ln7BaudOfSpeed(3), 19200u);
    EXPECT_EQ(Ln7BaudOfSpeed(4), 38400u);
    // Speeds far outside the table give 0 in both directions instead of a meaningless rate.
    EXPECT_EQ(Ln7BaudOfSpeed(-4), 0u);
    EXPECT_EQ(Ln7BaudOfSpeed(1000), 0u);
}

} // namespace
} // namespace talisk::io::testing
