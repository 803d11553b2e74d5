// The raw request TaliskIO, Listen, and the hand-over of a port between threads.

#include "library_fixture.h"

#include <array>
#include <thread>

namespace talisk::io::testing {
namespace {

// Encodes a frame with the address type fixed at 0, the short form; the eleven-bit test passes 1
// to EncodeFrameText itself.
std::string FrameText(std::uint16_t hash, bool request, std::int32_t address,
                      std::vector<std::uint8_t> data) {
    return EncodeFrameText(hash, request, address, 0, data.data(), static_cast<int>(data.size()));
}

using RawRequestTest = FakeLibraryTest;
using ListenTest = FakeLibraryTest;
using HandOverTest = FakeLibraryTest;

TEST_F(RawRequestTest, ReadRequestSendsTheFrameAndReturnsTheAnswerData) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    // The answer must carry the hash of the requested name, here 0x8784 for "rEAd", to be
    // accepted.
    bus->responder = FrameReplies({{FrameText(0x8784, false, 16, {0x42, 0xF6, 0xE9})}});
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    EXPECT_EQ(TaliskIO(16, 0, 1, "rEAd", data.data(), &length), 0);
    // Each letter from G to V stands for four bits, G = 0 to V = 15. HG HG ON OK VK HN is
    // therefore 10 10 87 84 F4 17: address 16, the request flag with no data, the hash and the
    // CRC.
    EXPECT_EQ(bus->WrittenText(), "#HGHGONOKVKHN\r");
    // The length goes both ways: 0 bytes sent, 3 received.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(data[0], 0x42);
    EXPECT_EQ(data[2], 0xE9);
    EXPECT_EQ(LastErrorText(), "Операция завершилась успешно");
}

TEST_F(RawRequestTest, WriteRequestCarriesTheCallersData) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    bus->responder = FrameReplies({{FrameText(0x2D26, false, 3, {})}});
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{0x00, 0x01};
    std::int32_t length = 2;
    EXPECT_EQ(TaliskIO(3, 0, 0, "r.Cn", data.data(), &length), 0);
    // The second byte, GI = 02, has the request flag clear and a data length of 2. The caller's
    // bytes follow the hash as GG GH.
    EXPECT_EQ(bus->WrittenText(), "#GJGIITIMGGGHRMPN\r");
    // An answer without data sets the length to 0, replacing the 2 that was sent.
    EXPECT_EQ(length, 0);
}

TEST_F(RawRequestTest, ArgumentChecks) {
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE + 1> data{};
    std::int32_t length = 0;
    // Name checks come before the port.
    EXPECT_EQ(TaliskIO(1, 0, 1, nullptr, data.data(), &length), -10);
    EXPECT_EQ(TaliskIO(1, 0, 1, "", data.data(), &length), -10);
    EXPECT_EQ(TaliskIO(1, 0, 1, std::string(33, 'A').c_str(), data.data(), &length), -10);
    EXPECT_EQ(TaliskIO(1, 0, 1, "PV", data.data(), &length), -2);

    ASSERT_EQ(OpenDefaultPort(), 0);
    // Drops the events of the open, so that the empty list below proves the refused calls never
    // reached the line.
    bus->ClearEvents();
    EXPECT_EQ(TaliskIO(1, 0, 1, "PV", nullptr, &length), -1);
    EXPECT_EQ(TaliskIO(1, 0, 1, "PV", data.data(), nullptr), -1);
    // The length field of a frame has four bits, so 15 bytes are the most it can declare.
    length = 16;
    EXPECT_EQ(TaliskIO(1, 0, 1, "PV", data.data(), &length), -1);
    length = -1;
    EXPECT_EQ(TaliskIO(1, 0, 1, "PV", data.data(), &length), -1);
    EXPECT_TRUE(bus->events.empty());
    EXPECT_EQ(LastErrorText(), "Неверный аргумент");
    // A name-check failure does not overwrite the last result.
    EXPECT_EQ(TaliskIO(1, 0, 1, "", data.data(), &length), -10);
    EXPECT_EQ(LastErrorText(), "Неверный аргумент");
}

TEST_F(RawRequestTest, NameOutsideTheAlphabetGoesOutWithHashZero) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    // The answer has hash 0 too, since it is compared with the hash that was sent.
    bus->responder = FrameReplies({{FrameText(0, false, 5, {})}});
    EXPECT_EQ(TaliskIO(5, 0, 1, "P*V", data.data(), &length), 0);
    EXPECT_EQ(bus->WrittenText(), FrameText(0, true, 5, {}));
}

// Without an answer neither the data nor the length is written, so the caller can repeat the
// request with the same buffer.
TEST_F(RawRequestTest, TimeoutLeavesTheRequestData) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{9, 8, 7, 6};
    std::int32_t length = 4;
    EXPECT_EQ(TaliskIO(16, 0, 0, "rEAd", data.data(), &length), -102);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[3], 6);
    EXPECT_EQ(LastErrorText(), "Устройство не отвечает");
}

// The raw request does not interpret the data: the hash matches, so the call succeeds and the
// extended error stays 0.
TEST_F(RawRequestTest, ExceptionAnswersComeBackAsData) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    bus->responder = FrameReplies({{FrameText(0x8784, false, 16, {0xFD, 0x07, 0x00})}});
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    EXPECT_EQ(TaliskIO(16, 0, 1, "rEAd", data.data(), &length), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(data[0], 0xFD);
    EXPECT_EQ(GetExtendedLastErr(), 0);
}

TEST_F(RawRequestTest, ElevenBitAddress) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    TaliskIO(1001, 1, 1, "PV", data.data(), &length);
    // Nothing answers, so the request may go out more than once; only the first 14 characters are
    // compared.
    const std::string sent = bus->WrittenText().substr(0, 14);
    EXPECT_EQ(sent, EncodeFrameText(0xB8DF, true, 1001, 1, nullptr, 0));
    // 1001 = 125 x 8 + 1. The upper eight bits are 0x7D, written NT; the lower three, the request
    // flag and a zero length give 0x30, written JG.
    EXPECT_EQ(sent.substr(1, 4), "NTJG"); // byte 0 = 125, byte 1 = 001 1 0000
}

TEST_F(ListenTest, ReportsAnotherMastersRequest) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    bus->input.push_back(FrameText(0x5E09, true, 42, {0x10, 0x00}));
    std::int16_t hash = 0;
    // The outputs start with values that differ from the expected ones, so each match shows that
    // Listen wrote it.
    std::int32_t request = -1;
    std::int32_t address = 0;
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    EXPECT_EQ(Listen(12345, &hash, &request, &address, data.data(), &length), 0);
    // The hash comes back in a signed 16-bit variable, where values from 0x8000 up are negative;
    // the cast restores the unsigned form.
    EXPECT_EQ(static_cast<std::uint16_t>(hash), 0x5E09);
    EXPECT_EQ(request, 1);
    EXPECT_EQ(address, 42);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(data[0], 0x10);
    EXPECT_TRUE(bus->Written().empty());
}

TEST_F(ListenTest, OutcomesAndOptionalOutputs) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    std::string badCrc = FrameText(0x1234, false, 1, {});
    // Index 12 is the last CRC letter, just before the end marker. Exchanging G and H stays inside
    // the alphabet, so the fault found is the CRC and not an illegal character.
    badCrc[12] = badCrc[12] == 'G' ? 'H' : 'G';
    const struct {
        std::string input;
        std::int32_t result;
    } cases[] = {
        {"", -102},
        {FrameText(0, false, 1, {}), 0},
        {FrameText(kDeviceErrorHash, false, 1, {40}), -104},
        {badCrc, -103},
        {"#GGGG\r", -106},
    };
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    for (const auto& c : cases) {
        // Removes what an earlier case may have left unread.
        bus->input.clear();
        if (!c.input.empty()) {
            bus->input.push_back(c.input);
        }
        // Hash, request flag and address may be null, while data and length are required. No hash
        // is expected when listening, so a frame with hash 0 is a success.
        EXPECT_EQ(Listen(0, nullptr, nullptr, nullptr, data.data(), &length), c.result) << c.input;
    }
    bus->ClearEvents();
    EXPECT_EQ(Listen(0, nullptr, nullptr, nullptr, nullptr, &length), -1);
    EXPECT_EQ(Listen(0, nullptr, nullptr, nullptr, data.data(), nullptr), -1);
    EXPECT_TRUE(bus->events.empty());
}

TEST_F(ListenTest, OneAttemptAndNoLastResult) {
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    EXPECT_EQ(Listen(0, nullptr, nullptr, nullptr, data.data(), &length), -2);
    ASSERT_EQ(OpenDefaultPort(), 0);
    // Listen ignores the retry count: despite the 5 there is a single read and no pause.
    ASSERT_EQ(SetMaxRetriesGlobal(5), 0);
    bus->ClearEvents();
    EXPECT_EQ(Listen(0, nullptr, nullptr, nullptr, data.data(), &length), -102);
    EXPECT_EQ(bus->Count(FakeEventKind::Read), 1); // a silent first read ends it
    EXPECT_EQ(bus->Count(FakeEventKind::Sleep), 0);
    // Listen returned -102, yet the last result is still that of the calls before it.
    EXPECT_EQ(LastErrorText(), "Операция завершилась успешно");
    EXPECT_EQ(length, 0);
}

TEST_F(HandOverTest, PortMovesToAnotherThread) {
    ASSERT_EQ(OpenDefaultPort(), 0);
    bus->responder = FrameReplies({{FrameText(0x8784, false, 16, {1})}});
    // The hand-over detaches the port from this thread. From here the thread counts as having
    // none: a read gives -2 and a second hand-over gives 0.
    const std::int32_t handle = RS485FromThread();
    ASSERT_NE(handle, 0);
    std::int32_t value = 0;
    EXPECT_EQ(ReadUInt(16, 0, "rEAd", &value, -1), -2);
    EXPECT_EQ(RS485FromThread(), 0); // nothing left to give

    // Both results start at 1, so the zeros below can only come from the receiving thread.
    std::int32_t attached = 1;
    std::int32_t readResult = 1;
    std::int32_t readValue = 0;
    std::thread receiver([&] {
        attached = RS485ToThread(handle);
        readResult = ReadUInt(16, 0, "rEAd", &readValue, -1);
    });
    receiver.join();
    EXPECT_EQ(attached, 0);
    EXPECT_EQ(readResult, 0);
    EXPECT_EQ(readValue, 1);
    // The receiving thread's end closed it.
    EXPECT_EQ(bus->openLines, 0);
}

// A thread's end closes the port it owns. A port already handed out belongs to no thread, so it
// stays open and its handle remains valid until someone takes it.
TEST_F(HandOverTest, GivingThreadsEndLeavesThePortOpen) {
    std::int32_t handle = 0;
    std::thread giver([&] {
        if (OpenDefaultPort() == 0) {
            handle = RS485FromThread();
        }
    });
    giver.join();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(bus->openLines, 1);
    EXPECT_EQ(RS485ToThread(handle), 0);
    // Used as a probe: the call gives 0 when the thread has a port and -2 when it has none.
    EXPECT_EQ(SetDbgIndication(0), 0);
    EXPECT_EQ(ClosePort(), 0);
    EXPECT_EQ(bus->openLines, 0);
}

TEST_F(HandOverTest, RefusedTakeOvers) {
    ASSERT_EQ(OpenDefaultPort(0), 0);
    const std::int32_t handle = RS485FromThread();
    ASSERT_EQ(OpenDefaultPort(1), 0);
    // The refusal does not use up the handle; the same one is accepted further down.
    EXPECT_EQ(RS485ToThread(handle), -1); // this thread has a port
    EXPECT_EQ(ClosePort(), 0);
    // Handle 0 is accepted but attaches nothing, as the -2 of the next call shows.
    EXPECT_EQ(RS485ToThread(0), 0);
    EXPECT_EQ(SetDbgIndication(0), -2);
    EXPECT_EQ(RS485ToThread(handle + 1000), -1); // never handed out
    EXPECT_EQ(RS485ToThread(handle), 0);
    // Once attached it cannot be attached again elsewhere.
    std::int32_t second = 0;
    std::thread other([&] { second = RS485ToThread(handle); });
    other.join();
    EXPECT_EQ(second, -1);
}

TEST_F(HandOverTest, ApiModeRefusesBoth) {
    ASSERT_EQ(SetApiMode(1), 0);
    ASSERT_EQ(OpenDefaultPort(0), 0);
    // In this mode the hand-over returns 0 and changes nothing, so the port stays with its thread.
    EXPECT_EQ(RS485FromThread(), 0);
    EXPECT_EQ(SetDbgIndication(0), 0); // still this thread's port
    EXPECT_EQ(RS485ToThread(1), -6);
}

} // namespace
} // namespace talisk::io::testing
