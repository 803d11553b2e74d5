// The exchange of one SerialPort over a fake line: result codes, retries and their
// pauses, time-outs, read sizes, purges, direction keying and the debug output.

#include "fake_line.h"
#include "library_settings.h"
#include "serial_port.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace talisk::io::testing {
namespace {

constexpr std::uint16_t kReadHash = 0x8784; // "rEAd"

// The default address is the one ExchangeRead asks, so an answer fits the request unless a test
// changes it.
std::string AnswerText(std::uint16_t hash, std::vector<std::uint8_t> data,
                       std::int32_t address = 16) {
    return EncodeFrameText(hash, false, address, 0, data.data(), static_cast<int>(data.size()));
}

// The default speed code 2 is 9600 baud, the basis of the 315 ms and 1440 microsecond values
// below.
SerialSettings Settings(std::int32_t converter, std::int32_t speed = 2) {
    return SettingsFromCodes(speed, 0, 1, 0, converter);
}

class SerialPortTest : public ::testing::Test {
protected:
    // The retry count and the extra time-out are library settings that outlive a port, so they are
    // reset on both sides of a test to keep one test from affecting the next.
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }

    SerialPort& OpenPort(std::int32_t converter = ConverterAutomatic, std::int32_t speed = 2) {
        // The fake line shares the bus with the fixture, so a test can script input and read
        // events while the port owns the line. Assigning a new port destroys the previous one.
        port = std::make_unique<SerialPort>(std::make_unique<FakeLine>(bus));
        EXPECT_TRUE(port->Open(0, Settings(converter, speed)));
        // Forgets the configuring and purging done by the open; the counts in the tests then cover
        // the exchange alone.
        bus->ClearEvents();
        return *port;
    }

    // Builds the "rEAd" request of address 16 and runs the exchange.
    std::int32_t ExchangeRead(std::vector<std::vector<std::string>> replies) {
        // The outer list has one entry for each send, the inner one the pieces in which that
        // answer arrives. An empty inner list, or none left, is a silent device.
        bus->responder = FrameReplies(std::move(replies));
        // Clears what the previous exchange left before the new request is built.
        port->ResetRequest();
        port->BuildRequest(kReadHash, true, 16, 0);
        return port->Exchange();
    }

    // Collects only the pauses between attempts; the pacing of characters is recorded as Wait
    // events and does not appear here.
    std::vector<std::int64_t> Pauses() const {
        std::vector<std::int64_t> pauses;
        for (const auto& e : bus->EventsOf(FakeEventKind::Sleep)) {
            pauses.push_back(e.micros);
        }
        return pauses;
    }

    std::shared_ptr<FakeBus> bus = std::make_shared<FakeBus>();
    std::unique_ptr<SerialPort> port;
};

TEST(SerialSettingsTest, CodesSelectSettingsAndUnknownCodesTakeDefaults) {
    const SerialSettings odd = SettingsFromCodes(8, 2, 0, 2, 0);
    EXPECT_EQ(odd.line.baud, 115200u);
    EXPECT_EQ(odd.line.parity, Parity::Odd);
    EXPECT_EQ(odd.line.dataBits, 7);
    EXPECT_EQ(odd.line.stopBits, StopBits::Two);
    EXPECT_EQ(odd.converterMode, 0);

    // Unknown speed, parity, data and stop codes fall back to 9600, none, 8 and one. The converter
    // mode is passed on unchecked, so 42 stays 42.
    const SerialSettings unknown = SettingsFromCodes(9, 3, 5, 7, 42);
    EXPECT_EQ(unknown.line.baud, 9600u);
    EXPECT_EQ(unknown.line.parity, Parity::None);
    EXPECT_EQ(unknown.line.dataBits, 8);
    EXPECT_EQ(unknown.line.stopBits, StopBits::One);
    EXPECT_EQ(unknown.converterMode, 42);

    EXPECT_EQ(SettingsFromCodes(-1, 1, 1, 1, 1).line.baud, 9600u);
    EXPECT_EQ(SettingsFromCodes(0, 1, 1, 1, 1).line.stopBits, StopBits::OneAndHalf);
}

TEST(SerialSettingsTest, ReadTimeoutBySpeed) {
    const std::pair<std::int32_t, std::uint32_t> table[] = {
        {0, 480}, {1, 370}, {2, 315}, {3, 296}, {4, 287}, {5, 278}, {6, 273}, {7, 269}, {8, 264},
    };
    for (const auto& [code, timeout] : table) {
        EXPECT_EQ(ReadTimeoutMs(SettingsFromCodes(code, 0, 1, 0, 1).line.baud, 0), timeout)
            << "speed code " << code;
    }
    // The extra time is added to the table value, 315 + 500 = 815. A sum below zero, here 315 -
    // 1000, is held at 0, since the result is unsigned and would wrap.
    EXPECT_EQ(ReadTimeoutMs(9600, 500), 815u);
    EXPECT_EQ(ReadTimeoutMs(9600, -1000), 0u);
}

TEST_F(SerialPortTest, OpenAppliesSettingsLowersModemLinesAndPurges) {
    port = std::make_unique<SerialPort>(std::make_unique<FakeLine>(bus));
    ASSERT_TRUE(port->Open(4, SettingsFromCodes(4, 1, 1, 2, 0)));
    // Port numbers count from 0 and names from 1, so port 4 is COM5.
    EXPECT_EQ(port->DeviceName(), "COM5");
    EXPECT_EQ(port->ReadTimeout(), 287u);
    EXPECT_EQ(port->DebugFlags(), 0);

    const auto configure = bus->EventsOf(FakeEventKind::Configure);
    ASSERT_EQ(configure.size(), 1u);
    EXPECT_EQ(configure[0].settings.baud, 19200u);
    EXPECT_EQ(configure[0].settings.parity, Parity::Even);
    EXPECT_EQ(configure[0].settings.stopBits, StopBits::Two);
    EXPECT_FALSE(bus->rts);
    EXPECT_FALSE(bus->dtr);
    EXPECT_EQ(bus->Count(FakeEventKind::Purge), 1);
    // No calibration characters go out.
    EXPECT_TRUE(bus->Written().empty());
}

TEST_F(SerialPortTest, OpenFailuresLeaveTheLineClosed) {
    bus->openFails = true;
    port = std::make_unique<SerialPort>(std::make_unique<FakeLine>(bus));
    EXPECT_FALSE(port->Open(0, Settings(1)));
    EXPECT_FALSE(port->IsOpen());

    bus->openFails = false;
    // Now the line opens but refuses its settings. Open has to close it again, which the count of
    // open lines checks.
    bus->configureFails = true;
    EXPECT_FALSE(port->Open(0, Settings(1)));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(bus->openLines, 0);
}

// A line without usable RTS or DTR still opens and exchanges data; the error is only kept for
// LastModemLineError.
TEST_F(SerialPortTest, RefusedModemLinesAreRecordedNotFatal) {
    bus->refuseModemLines = true;
    SerialPort& p = OpenPort(ConverterRtsKeyed);
    EXPECT_TRUE(p.IsOpen());
    EXPECT_NE(p.LastModemLineError(), 0);
    EXPECT_EQ(ExchangeRead({{AnswerText(kReadHash, {1})}}), 0);
}

TEST_F(SerialPortTest, ExtraTimeoutIsTakenWhenThePortOpens) {
    SetExtraTimeoutMs(500);
    EXPECT_EQ(OpenPort().ReadTimeout(), 815u);
    // Built while the extra time was 500 but opened after it became 0, this port gets 315. The
    // value is taken in Open, not in the constructor, and a later change does not reach an open
    // port.
    SerialPort before(std::make_unique<FakeLine>(bus));
    SetExtraTimeoutMs(0);
    ASSERT_TRUE(before.Open(1, Settings(1)));
    EXPECT_EQ(before.ReadTimeout(), 315u);
    SetExtraTimeoutMs(1000);
    EXPECT_EQ(before.ReadTimeout(), 315u);
}

TEST_F(SerialPortTest, SuccessfulExchangeLeavesAnswerData) {
    OpenPort();
    EXPECT_EQ(ExchangeRead({{AnswerText(kReadHash, {0x42, 0xF6, 0xE9})}}), 0);
    EXPECT_EQ(bus->WrittenText(), "#HGHGONOKVKHN\r");
    EXPECT_EQ(port->Frame().dataLength, 3);
    EXPECT_EQ(port->Frame().data[1], 0xF6);
    // -1 means that an answer came without a device error code; 0 is the value after a reset or
    // when no answer came.
    EXPECT_EQ(port->DeviceErrorCode(), -1);
    EXPECT_EQ(port->LastReceiveStatus(), RxOk);
    EXPECT_TRUE(Pauses().empty());
}

struct OutcomeCase {
    const char* label;
    std::string answer;
    std::int32_t result;
    // True when the outcome is worth another attempt, which shows as a second write.
    bool retried;
    std::int32_t deviceError;
};

std::string WithBadCrc() {
    std::string text = AnswerText(kReadHash, {1, 2});
    // The last CRC letter stands before the end marker. The replacement is a letter of the
    // alphabet too, so only the CRC is wrong.
    text[text.size() - 2] = text[text.size() - 2] == 'G' ? 'H' : 'G';
    return text;
}

std::string WithBadLength() {
    std::string text = AnswerText(kReadHash, {1, 2});
    // Index 4 is the low half of the second byte, where I = 2 becomes J = 3. The CRC no longer
    // fits either, but the result is -106 and not -103: the length is judged first.
    text[4] = 'J'; // declares 3 bytes
    return text;
}

TEST_F(SerialPortTest, ResultOfEachReceiveOutcome) {
    // A device error is a final answer and is not repeated; every other outcome here is tried
    // again. An error frame without data still gives -104, but with code -1 since there is none to
    // report.
    const OutcomeCase cases[] = {
        {"device error 40", AnswerText(kDeviceErrorHash, {40}), -104, false, 40},
        {"device error, no data", AnswerText(kDeviceErrorHash, {}), -104, false, -1},
        {"other hash", AnswerText(0x1234, {1}), -106, true, -1},
        {"bad crc", WithBadCrc(), -103, true, -1},
        {"bad length", WithBadLength(), -106, true, -1},
        {"no start", "!HGHGONOKVKHN\r", -106, true, -1},
        {"bad character", "#HGHGONOKVKH*\r", -106, true, -1},
        {"odd size", "#HGHGONOKVKH\r", -106, true, -1},
        // 14 characters without an end marker and no data declared: nothing more is
        // asked for, so the answer counts as missing.
        {"no end marker", "#HGHGONOKVKHNG\r", -102, true, 0},
    };
    for (const auto& c : cases) {
        // A new bus for each case starts the write count at zero.
        bus = std::make_shared<FakeBus>();
        OpenPort();
        // The same answer is given to both attempts, so the result is that of the case and not of
        // a silent second try.
        EXPECT_EQ(ExchangeRead({{c.answer}, {c.answer}}), c.result) << c.label;
        EXPECT_EQ(bus->Count(FakeEventKind::Write), c.retried ? 2 : 1) << c.label;
        EXPECT_EQ(port->DeviceErrorCode(), c.deviceError) << c.label;
    }
}

TEST_F(SerialPortTest, SilentDeviceAt9600CostsTwoReadsAndThirtyMsOfPauses) {
    OpenPort();
    EXPECT_EQ(ExchangeRead({}), -102);
    EXPECT_EQ(port->DeviceErrorCode(), 0);
    const auto reads = bus->EventsOf(FakeEventKind::Read);
    ASSERT_EQ(reads.size(), 2u);
    for (const auto& r : reads) {
        EXPECT_EQ(r.want, 14u);
        // The whole read may take 315 ms plus 1 ms for each of the 14 characters, 329 ms, which is
        // where the total below comes from.
        EXPECT_EQ(r.timeouts, (ReadTimeouts{20, 1, 315, '\r'}));
    }
    // Each failed attempt is followed by a pause, the last one included, and the n-th pause is n x
    // 10 ms.
    EXPECT_EQ(Pauses(), (std::vector<std::int64_t>{10000, 20000}));
    // Two reads of 329 ms and 10 + 20 ms of pauses make 688000 microseconds on the fake clock.
    EXPECT_EQ(bus->now, 2 * 329000 + 30000);
}

TEST_F(SerialPortTest, RetryCountSetsAttemptsAndPausesGrow) {
    OpenPort();
    ASSERT_TRUE(SetRetryCount(0));
    EXPECT_EQ(ExchangeRead({}), -102);
    EXPECT_EQ(bus->Count(FakeEventKind::Write), 1);
    EXPECT_EQ(Pauses(), (std::vector<std::int64_t>{10000}));

    bus->ClearEvents();
    // The retry count is read at each exchange, so unlike the extra time-out it affects a port
    // already open. Three retries mean four attempts.
    ASSERT_TRUE(SetRetryCount(3));
    EXPECT_EQ(ExchangeRead({}), -102);
    EXPECT_EQ(bus->Count(FakeEventKind::Write), 4);
    EXPECT_EQ(Pauses(), (std::vector<std::int64_t>{10000, 20000, 30000, 40000}));
}

TEST_F(SerialPortTest, RetryResendsTheSameTextAndStopsAtSuccess) {
    OpenPort();
    // The first answer has a foreign hash and costs one pause of 10 ms; the good second one ends
    // the exchange without a further pause.
    EXPECT_EQ(ExchangeRead({{AnswerText(0x1111, {})}, {AnswerText(kReadHash, {7})}}), 0);
    const auto writes = bus->EventsOf(FakeEventKind::Write);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, writes[1].bytes);
    EXPECT_EQ(Pauses(), (std::vector<std::int64_t>{10000}));
    EXPECT_EQ(port->Frame().data[0], 7);
}

TEST_F(SerialPortTest, EverySendDiscardsTheBuffersFirst) {
    OpenPort();
    // Characters left from earlier traffic would be taken for the start of the answer, so they
    // must be gone before the request goes out.
    bus->input.push_back("stale characters");
    EXPECT_EQ(ExchangeRead({{}, {AnswerText(kReadHash, {})}}), 0);
    // One purge before each of the two sends.
    EXPECT_EQ(bus->Count(FakeEventKind::Purge), 2);
    EXPECT_EQ(bus->events.front().kind, FakeEventKind::Purge);
}

// The shortest frame has 14 characters: the marker, 12 letters and the end. Once these are in, the
// length field says what is missing, here 3 bytes as 6 letters.
TEST_F(SerialPortTest, LongAnswerIsReadAsFourteenThenTheRest) {
    OpenPort();
    EXPECT_EQ(ExchangeRead({{AnswerText(kReadHash, {1, 2, 3})}}), 0);
    const auto reads = bus->EventsOf(FakeEventKind::Read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].want, 14u);
    EXPECT_EQ(reads[0].bytes.size(), 14u);
    EXPECT_EQ(reads[1].want, 6u);
    EXPECT_EQ(reads[1].bytes.size(), 6u);
}

// The length letter is at index 4, so after 4 characters the data size is unknown and just 14 - 4
// = 10 are asked for. That leaves the 20-character answer incomplete, and it counts as missing.
TEST_F(SerialPortTest, ShortFirstReadAsksOnlyForTheRestOfFourteen) {
    OpenPort();
    ASSERT_TRUE(SetRetryCount(0));
    const std::string answer = AnswerText(kReadHash, {1, 2, 3});
    EXPECT_EQ(ExchangeRead({{answer.substr(0, 4), answer.substr(4)}}), -102);
    const auto reads = bus->EventsOf(FakeEventKind::Read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].bytes.size(), 4u);
    EXPECT_EQ(reads[1].want, 10u);
}

// One character more brings in the length letter, so the second read can cover the rest of the
// frame and the exchange succeeds.
TEST_F(SerialPortTest, FiveCharacterFirstReadAddsTheDataLength) {
    OpenPort();
    const std::string answer = AnswerText(kReadHash, {1, 2, 3});
    EXPECT_EQ(ExchangeRead({{answer.substr(0, 5), answer.substr(5)}}), 0);
    const auto reads = bus->EventsOf(FakeEventKind::Read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].want, 15u); // 14 - 5 + 2 x 3
}

// With automatic direction the text goes out in one write, without pacing or a lead delay.
TEST_F(SerialPortTest, AutomaticDirectionTouchesNoModemLine) {
    OpenPort(ConverterAutomatic);
    EXPECT_EQ(ExchangeRead({{AnswerText(kReadHash, {})}}), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Rts), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Dtr), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Write), 1);
    EXPECT_EQ(bus->Count(FakeEventKind::Wait), 0);
}

struct KeyingCase {
    // The modem line expected to be keyed in this mode; with both flags false the text is still
    // paced but no line is raised.
    std::int32_t mode;
    bool rts;
    bool dtr;
};

TEST_F(SerialPortTest, KeyedConvertersRaiseTheLinePaceAndReleaseAfterDrain) {
    const KeyingCase cases[] = {{0, true, false}, {2, false, true}, {5, false, false}};
    for (const auto& c : cases) {
        bus = std::make_shared<FakeBus>();
        OpenPort(c.mode);
        ASSERT_EQ(ExchangeRead({{AnswerText(kReadHash, {})}}), 0) << c.mode;

        // Up to the first read: purge, key on, lead wait, 14 x (char, wait), drain, key off.
        std::vector<FakeEvent> send;
        // Keeps the events of the send alone, so that the walk below can check their exact order.
        for (const auto& e : bus->events) {
            if (e.kind == FakeEventKind::Read) {
                break;
            }
            send.push_back(e);
        }
        std::size_t i = 0;
        ASSERT_EQ(send[i++].kind, FakeEventKind::Purge);
        const auto keyKind = c.rts ? FakeEventKind::Rts : FakeEventKind::Dtr;
        if (c.rts || c.dtr) {
            ASSERT_EQ(send[i].kind, keyKind) << c.mode;
            EXPECT_TRUE(send[i++].raised);
        }
        // The lead delay comes after the line is raised and before the first character, giving the
        // converter time to switch to sending.
        ASSERT_EQ(send[i].kind, FakeEventKind::Wait);
        EXPECT_EQ(send[i++].micros, kLeadDelayMicros);
        for (int ch = 0; ch < 14; ++ch) {
            ASSERT_EQ(send[i].kind, FakeEventKind::Write);
            EXPECT_EQ(send[i++].bytes.size(), 1u);
            ASSERT_EQ(send[i].kind, FakeEventKind::Wait);
            EXPECT_EQ(send[i++].micros, 1440);
        }
        // The line may be released only when the last character has left; dropping it earlier
        // would cut off the end of the request.
        ASSERT_EQ(send[i++].kind, FakeEventKind::Drain);
        if (c.rts || c.dtr) {
            ASSERT_EQ(send[i].kind, keyKind);
            EXPECT_FALSE(send[i++].raised);
        }
        // All events must have been used up, so an extra one in the send fails the test as well.
        EXPECT_EQ(i, send.size()) << c.mode;
        EXPECT_EQ(bus->WrittenText(), "#HGHGONOKVKHN\r");
        // The other modem line is left alone throughout.
        EXPECT_EQ(bus->Count(c.rts ? FakeEventKind::Dtr : FakeEventKind::Rts), 0) << c.mode;
    }
}

TEST_F(SerialPortTest, CharacterPacingFollowsTheBaud) {
    EXPECT_EQ(CharacterDelayMicros(9600), 1440);
    // 115200 is 12 times 9600, and the delay shrinks by the same factor: 1440 / 12 = 120.
    EXPECT_EQ(CharacterDelayMicros(115200), 120);
    OpenPort(ConverterDtrKeyed, 8);
    ASSERT_EQ(ExchangeRead({{AnswerText(kReadHash, {})}}), 0);
    const auto waits = bus->EventsOf(FakeEventKind::Wait);
    // One lead delay and 14 characters. The lead comes first, so index 1 is the first character's
    // wait.
    ASSERT_EQ(waits.size(), 15u);
    EXPECT_EQ(waits[1].micros, 120);
}

TEST_F(SerialPortTest, DriverKeyedRtsSendsTheTextInOneWrite) {
    // Set before the open, because that is when the port asks the driver to key RTS and passes it
    // the lead delay.
    bus->driverRtsKeying = true;
    // The port is built here because the fixture's OpenPort would clear the keying event this test
    // looks for.
    port = std::make_unique<SerialPort>(std::make_unique<FakeLine>(bus));
    ASSERT_TRUE(port->Open(0, Settings(ConverterRtsKeyed)));
    const auto keying = bus->EventsOf(FakeEventKind::DriverKeying);
    ASSERT_EQ(keying.size(), 1u);
    EXPECT_EQ(keying[0].micros, kLeadDelayMicros);
    bus->ClearEvents();
    EXPECT_EQ(ExchangeRead({{AnswerText(kReadHash, {})}}), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Rts), 0);
    EXPECT_EQ(bus->Count(FakeEventKind::Write), 1);
}

// Debug texts go to a memory stream instead of standard output.
class DebugOutput {
public:
    // The stream keeps the addresses of both members and updates them on a flush or close, so the
    // object must stay where it was created.
    DebugOutput() { stream_ = open_memstream(&buffer_, &size_); }
    ~DebugOutput() {
        // The order matters: closing writes to the buffer a last time, and after that freeing it
        // is up to the caller.
        std::fclose(stream_);
        std::free(buffer_);
    }
    std::FILE* Stream() { return stream_; }
    std::string Text() {
        // Without the flush the pointer and the size may lag behind what was printed.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_ = nullptr;
};

TEST_F(SerialPortTest, DebugOutputOfASuccessfulExchange) {
    DebugOutput out;
    OpenPort();
    port->SetDebugOutput(out.Stream());
    port->SetDebugFlags(0x3F);
    const std::string answer = AnswerText(kReadHash, {0x05});
    ASSERT_EQ(ExchangeRead({{answer}}), 0);
    // The texts follow the exchange: sent bytes, sent frame, raw and cut-out answer, received
    // bytes, status. An end marker is printed as \x0D, and a blank line closes the attempt.
    const std::string expected = "send data  10 10 87 84 F4 17\n"
                                 "send frame #HGHGONOKVKHN\\x0D\n"
                                 "recv raw   " +
                                 answer.substr(0, answer.size() - 1) + "\\x0D\n" + "recv frame " +
                                 answer.substr(0, answer.size() - 1) +
                                 "\\x0D\n"
                                 "recv data  10 01 87 84 05 " +
                                 [&] {
                                     char crc[8];
                                     const auto& f = port->Frame().frame;
                                     // With one data byte the frame is address, flags and length,
                                     // two hash bytes and the data, so the CRC is at indexes 5 and
                                     // 6. It is taken from the received frame instead of being
                                     // worked out here.
                                     std::snprintf(crc, sizeof crc, "%02X %02X", f[5], f[6]);
                                     return std::string(crc);
                                 }() +
                                 "\n"
                                 "SHOW_RVCED_DATA not supported\n"
                                 "recv ok\n"
                                 "\n";
    EXPECT_EQ(out.Text(), expected);
}

TEST_F(SerialPortTest, DebugStatusTexts) {
    std::string badChar = AnswerText(kReadHash, {});
    // A lower-case z has code 7A and is outside the alphabet. Positions count from 0 at the start
    // marker.
    badChar[5] = 'z';
    // In the CRC case the last letter N = 7 was changed to G = 0, so 10 is declared where 17 is
    // due. A device error has no status text, which leaves just the blank line.
    const struct {
        std::string answer;
        std::string status;
    } cases[] = {
        {AnswerText(0x1234, {}), "local id mismatch: send (8784) recv (1234)\n"},
        {"#HGHGONOKVKHG\r", "wrong crc: declared (F410) must be (F417)\n"},
        {WithBadLength(), "wrong data field size: declared (3) must be (2)\n"},
        {"#HGHGONOK\r", "invalid frame size or end of frame marker (0x0D) is missed\n"},
        {"HGHGONOKVKHN\r", "begin of frame marker (#) is missed\n"},
        {badChar, "illegal character 7A at frame position 5\n"},
        {AnswerText(kDeviceErrorHash, {3}), ""},
    };
    // One attempt only, or each status would be printed twice.
    ASSERT_TRUE(SetRetryCount(0));
    for (const auto& c : cases) {
        DebugOutput out;
        bus = std::make_shared<FakeBus>();
        OpenPort();
        port->SetDebugOutput(out.Stream());
        port->SetDebugFlags(DebugStatus);
        ExchangeRead({{c.answer}});
        EXPECT_EQ(out.Text(), c.status + "\n") << c.answer;
    }
}

TEST_F(SerialPortTest, DebugTextOfATimeout) {
    DebugOutput out;
    OpenPort();
    port->SetDebugOutput(out.Stream());
    port->SetDebugFlags(DebugStatus);
    ASSERT_TRUE(SetRetryCount(0));
    ExchangeRead({});
    EXPECT_EQ(out.Text(), "recv timed out\n\n");
}

// The stream alone prints nothing; the flags, 0 after an open, decide what is written.
TEST_F(SerialPortTest, NoDebugFlagsNoOutput) {
    DebugOutput out;
    OpenPort();
    port->SetDebugOutput(out.Stream());
    ExchangeRead({});
    EXPECT_EQ(out.Text(), "");
}

TEST_F(SerialPortTest, ResetRequestClearsFieldsAndTextOnlyWithDebugFlags) {
    OpenPort();
    ASSERT_EQ(ExchangeRead({{AnswerText(kDeviceErrorHash, {9})}}), -104);
    port->SetExtendedErrorKey(5);
    port->ResetRequest();
    EXPECT_EQ(port->DeviceErrorCode(), 0);
    EXPECT_EQ(port->ExtendedErrorKey(), 0);
    EXPECT_EQ(port->Frame().dataLength, 0);
    EXPECT_EQ(port->Frame().recvCount, 0);
    // The count is 0 while the old text is still in the buffer, so the text means something only
    // up to recvCount.
    EXPECT_EQ(port->Frame().recvText[0], '#'); // kept without debug flags

    // With a flag set the reset also wipes the text, so debug output cannot show characters of an
    // earlier answer.
    port->SetDebugFlags(DebugStatus);
    port->ResetRequest();
    EXPECT_EQ(port->Frame().recvText[0], 0);
}

} // namespace
} // namespace talisk::io::testing
