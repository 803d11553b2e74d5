// The LN7 exports of the real shared library against simulated converters on
// pseudo-terminals. A pseudo-terminal carries no DTR pulses, so each simulated converter
// serves its configured channel whatever channel the library selects.

#include "simulated_plant.h"

#include <gtest/gtest.h>

#include <array>

namespace talisk::io::testing {
namespace {

// Calls the library through its loaded exports, with one simulated converter per port behind it.
// The plant text below sets each converter's family, its values and any fault; the suite starts
// the plant once and all tests share it. Port number n reaches COM(n+1), so LN7_Open(0) talks to
// the first section. Values are numbered from 1 in the order of the export's outputs, so value 1
// arrives in v[0]. A test opens a port, reads, and must close it before opening the next.
constexpr const char* kPlant = R"(
[converter GL-41]
port = COM1
channel = 3
family = gl41
value = 1 value=25
value = 2 value=-0.1
value = 3 value=-200
value = 4 invalid
value = 8 value=17

[converter GL-43]
port = COM2
family = gl43
value = 1 value=1.5
value = 12 value=409.5

[converter GL-44]
port = COM3
family = gl44
value = 1 value=-1
value = 16 value=3276.7

[converter ZN-20 IU]
port = COM4
family = zn20-iu
decimals = 2
value = 1 value=12.34
value = 16 value=-3.5
value = 17 value=100.25
value = 24 invalid

[converter ZN-20 res]
port = COM5
family = zn20-res
value = 9 value=55.5

[converter HD-70]
port = COM6
family = hd70
value = 1 value=100
value = 2 value=-100
value = 3 invalid
value = 4 value=36.5

[converter broken]
port = COM7
family = gl41
fault = bad-checksum
)";

// The plant runs for the whole suite, while ports belong to a single test. The close after each
// test lets the next one open its port; its result is ignored because a test may have closed the
// port already.
class Ln7EndToEnd : public SimulatedPlantTest {
protected:
    static void SetUpTestSuite() { StartPlant(kPlant); }
    void TearDown() override { io_->LN7_Close(); }
};

TEST_F(Ln7EndToEnd, Gl41TenthsInvalidMarkAndCounter) {
    ASSERT_EQ(io_->LN7_Open(0), 0);
    std::array<float, 7> v{};
    std::int32_t word8 = 0;
    for (int repeat = 0; repeat < 2; ++repeat) { // the second read needs no switch
        ASSERT_EQ(io_->LN7_ReadGL41(2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), 0);
        EXPECT_FLOAT_EQ(v[0], 25.0f);
        EXPECT_FLOAT_EQ(v[1], -0.1f);
        EXPECT_FLOAT_EQ(v[2], -200.0f);
        // Value 4 is marked invalid in the plant and must arrive as the library's mark. Value 5 is
        // not listed there and reads as 0.
        EXPECT_EQ(v[3], TALISK_IO_LN7_INVALID);
        EXPECT_EQ(v[4], 0.0f);
        // The eighth value is a plain count, not tenths, so 17 arrives as 17.
        EXPECT_EQ(word8, 17);
    }
    // The port is still open here, so -1 comes from the channel check and not from a missing port.
    EXPECT_EQ(io_->LN7_ReadGL41(8, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), -1);
}

TEST_F(Ln7EndToEnd, Gl43AndGl44) {
    ASSERT_EQ(io_->LN7_Open(1), 0);
    std::array<float, 16> v{};
    ASSERT_EQ(io_->LN7_ReadGL43(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                &v[9], &v[10], &v[11]),
              0);
    EXPECT_FLOAT_EQ(v[0], 1.5f);
    // In tenths this is 4095, the largest positive number that 13 signed bits hold.
    EXPECT_FLOAT_EQ(v[11], 409.5f);
    // A thread holds one port at a time; without this close the next open would return -4.
    ASSERT_EQ(io_->LN7_Close(), 0);

    ASSERT_EQ(io_->LN7_Open(2), 0);
    ASSERT_EQ(io_->LN7_ReadGL44_ZN20_T_and_U(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                             &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13],
                                             &v[14], &v[15]),
              0);
    EXPECT_FLOAT_EQ(v[0], -1.0f);
    // In tenths this is 32767, the top of the signed 16-bit range that this family uses.
    EXPECT_FLOAT_EQ(v[15], 3276.7f);
}

TEST_F(Ln7EndToEnd, Zn20ReadsBothBlocks) {
    std::array<float, 24> v{};
    ASSERT_EQ(io_->LN7_Open(3), 0);
    ASSERT_EQ(io_->LN7_ReadZN20_IU(0, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                   &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15],
                                   &v[16], &v[17], &v[18], &v[19], &v[20], &v[21], &v[22], &v[23]),
              0);
    // With two decimals a step is 0.01, fine enough for 12.34. Values 1 to 16 come from the
    // measurement block and 17 to 24 from the settings block, so the four checks cover both blocks
    // and their ends.
    EXPECT_FLOAT_EQ(v[0], 12.34f);
    EXPECT_FLOAT_EQ(v[15], -3.5f);
    EXPECT_FLOAT_EQ(v[16], 100.25f);
    EXPECT_EQ(v[23], TALISK_IO_LN7_INVALID);
    ASSERT_EQ(io_->LN7_Close(), 0);

    ASSERT_EQ(io_->LN7_Open(4), 0);
    ASSERT_EQ(io_->LN7_ReadZN20_res(0, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15],
                                    &v[16], &v[17], &v[18], &v[19], &v[20], &v[21], &v[22], &v[23]),
              0);
    // Value 9 is the first of the second half of the measurements. This family works in tenths,
    // which 55.5 fits.
    EXPECT_FLOAT_EQ(v[8], 55.5f);
}

TEST_F(Ln7EndToEnd, Hd70) {
    ASSERT_EQ(io_->LN7_Open(5), 0);
    std::array<float, 4> v{};
    // Speed 2 keeps the line at 9600 baud, which a pseudo-terminal accepts.
    ASSERT_EQ(io_->LN7_ReadHd70(0, 2, &v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0], 100.0f);
    EXPECT_EQ(v[1], -100.0f);
    EXPECT_EQ(v[2], TALISK_IO_LN7_INVALID);
    // 100 and -100 must come through exactly, while 36.5 may differ slightly after conversion to
    // the three-byte form.
    EXPECT_NEAR(v[3], 36.5f, 0.01f);
}

TEST_F(Ln7EndToEnd, ChecksumFaultAndPortRules) {
    ASSERT_EQ(io_->LN7_Open(6), 0);
    // The refused second open leaves the first port usable, as the read below shows by reaching
    // the converter and returning its checksum fault.
    EXPECT_EQ(io_->LN7_Open(6), -4);
    std::array<float, 7> v{};
    v.fill(8.0f);
    std::int32_t word8 = 8;
    EXPECT_EQ(io_->LN7_ReadGL41(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), -103);
    // The markers survive because outputs are written only after a block has passed its checksum.
    EXPECT_EQ(v[0], 8.0f);
    EXPECT_EQ(word8, 8);
    EXPECT_EQ(io_->LN7_Close(), 0);
    EXPECT_EQ(io_->LN7_ReadGL41(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), -2);
}

} // namespace
} // namespace talisk::io::testing
