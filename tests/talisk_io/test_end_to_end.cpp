// The shared library against the simulator: port map, a raw request, a typed read, device
// errors, silence, a wrong CRC, exclusive ports. Each case runs with the library on the
// pseudo-terminals themselves and through ser2net in front of them, over raw TCP and over
// RFC 2217: the exchange must not tell them apart.

#include "cp1251.h"
#include "simulated_plant.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <thread>

namespace talisk::io::testing {
namespace {

// COM1 holds two instruments, told apart by address, and has nothing at 99, which the silence case
// relies on. Faults belong to single parameters: PV is configured with the value 1 but answers
// with an exception, while rEAd on the same meter works. Address 1001 does not fit in 8 bits (at
// most 255), hence the 11-bit setting.
constexpr const char* kPlant = R"(
[instrument float meter]
port = COM1
address = 16
param = rEAd float24 value=123.456
param = PV float24 value=1 fault=exception:0x0D07

[instrument corrupt]
port = COM1
address = 20
param = rEAd float24 value=1 fault=bad-crc

[instrument eleven-bit]
port = COM2
address = 1001
address-bits = 11
param = in.u1 ieee32 value=230.5
)";

struct OnPseudoTerminals {
    static std::optional<talisk::test::ServedAs> Served() { return std::nullopt; }
};
struct OverRawTcp {
    static std::optional<talisk::test::ServedAs> Served() { return talisk::test::ServedAs::RawTcp; }
};
struct OverRfc2217 {
    static std::optional<talisk::test::ServedAs> Served() {
        return talisk::test::ServedAs::Rfc2217;
    }
};

// The plant starts once per transport and the cases of that suite share it, so TearDown gives the
// port back after each case, also when a failed ASSERT has left the body early.
template <typename Transport> class EndToEndTest : public SimulatedPlantTest {
protected:
    static void SetUpTestSuite() { StartPlant(kPlant, Transport::Served()); }
    void TearDown() override { io_->ClosePort(); }

    // Port 0 = COM1 with the devices' usual "9600,E,8,2", automatic direction.
    static std::int32_t OpenCom(std::int32_t port) { return io_->OpenPort(port, 2, 1, 1, 2, 1); }
};

using Transports = ::testing::Types<OnPseudoTerminals, OverRawTcp, OverRfc2217>;
TYPED_TEST_SUITE(EndToEndTest, Transports);

TYPED_TEST(EndToEndTest, RawRequestReachesTheInstrument) {
    ASSERT_EQ(this->OpenCom(0), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    // float24 keeps the top three bytes of an IEEE single: 123.456 is 42 F6 E9 79, the 79 is
    // dropped, and 42 F6 E9 00 reads as 123.455078. The value read therefore differs from the
    // configured one.
    ASSERT_EQ(this->io_->TaliskIO(16, 0, 1, "rEAd", data.data(), &length), 0);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(data[0], 0x42);
    EXPECT_EQ(data[1], 0xF6);
    EXPECT_EQ(data[2], 0xE9);
    float value = 0;
    // Success here is 3, equal to the length passed in, not the 0 that the open and request calls
    // give.
    EXPECT_EQ(this->io_->GetBufferFloat24(data.data(), length, &value), 3);
    EXPECT_FLOAT_EQ(value, 123.455078f);
}

TYPED_TEST(EndToEndTest, TypedReadAndElevenBitAddress) {
    ASSERT_EQ(this->OpenCom(0), 0);
    float value = 0;
    EXPECT_EQ(this->io_->ReadFloat24(16, 0, "rEAd", &value, -1), 0);
    EXPECT_FLOAT_EQ(value, 123.455078f);
    ASSERT_EQ(this->io_->ClosePort(), 0);

    ASSERT_EQ(this->OpenCom(1), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    // The second argument goes with the address form: 1 for the 11-bit address here, 0 for address
    // 16. An ieee32 value comes back in four bytes.
    EXPECT_EQ(this->io_->TaliskIO(1001, 1, 1, "in.u1", data.data(), &length), 0);
    EXPECT_EQ(length, 4);
}

TYPED_TEST(EndToEndTest, DeviceErrorAnswer) {
    ASSERT_EQ(this->OpenCom(0), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    // The plant configures no such parameter, so the instrument answers with an error: -104
    // reports that, and the device's own code, 40, is fetched separately.
    EXPECT_EQ(this->io_->TaliskIO(16, 0, 1, "nOnE", data.data(), &length), -104);
    EXPECT_EQ(this->io_->GetDeviceLastErr(), 40);
    EXPECT_EQ(this->io_->LastErrorBytes(), Utf8ToCp1251("Не найден дескриптор"));
}

TYPED_TEST(EndToEndTest, ExceptionAnswer) {
    ASSERT_EQ(this->OpenCom(0), 0);
    float value = 0;
    EXPECT_EQ(this->io_->ReadFloat24(16, 0, "PV", &value, -1), -105);
    EXPECT_EQ(this->io_->GetExtendedLastErr(), 0x0D07);
}

TYPED_TEST(EndToEndTest, SilenceIsNoAnswer) {
    // No retries, so the case does not wait through repeated silences.
    ASSERT_EQ(this->io_->SetMaxRetriesGlobal(0), 0);
    ASSERT_EQ(this->OpenCom(0), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    EXPECT_EQ(this->io_->TaliskIO(99, 0, 1, "rEAd", data.data(), &length), -102);
    EXPECT_EQ(this->io_->LastErrorBytes(), Utf8ToCp1251("Устройство не отвечает"));
    EXPECT_EQ(this->io_->GetDeviceLastErr(), 0);
}

TYPED_TEST(EndToEndTest, WrongCrc) {
    ASSERT_EQ(this->OpenCom(0), 0);
    std::array<std::uint8_t, TALISK_IO_DATA_BUFFER_SIZE> data{};
    std::int32_t length = 0;
    EXPECT_EQ(this->io_->TaliskIO(20, 0, 1, "rEAd", data.data(), &length), -103);
    EXPECT_EQ(this->io_->LastErrorBytes(),
              Utf8ToCp1251("Неверная контрольная сумма в принятом пакете"));
}

TYPED_TEST(EndToEndTest, PortIsExclusiveAndFreedAtThreadEnd) {
    // Starts at 1, so a 0 can come only from the open call. The thread just stores the result, and
    // it is checked here after the join.
    std::int32_t firstOpen = 1;
    std::thread owner([&] { firstOpen = this->OpenCom(0); });
    owner.join();
    // The owner's end closed the port, so it can be opened again.
    ASSERT_EQ(firstOpen, 0);
    ASSERT_EQ(this->OpenCom(0), 0);
    std::int32_t secondOpen = 0;
    // The main thread still holds COM1 while the rival tries to open it.
    std::thread rival([&] { secondOpen = this->OpenCom(0); });
    rival.join();
    EXPECT_EQ(secondOpen, -1);
}

TYPED_TEST(EndToEndTest, MissingPortFailsToOpen) {
    EXPECT_EQ(this->OpenCom(200), -1); // COM201 is not in the map: /dev/ttyS200
    // The same failure has two codes: -1 before this call, -5 in API mode 1.
    ASSERT_EQ(this->io_->SetApiMode(1), 0);
    EXPECT_EQ(this->OpenCom(200), -5);
}

} // namespace
} // namespace talisk::io::testing
