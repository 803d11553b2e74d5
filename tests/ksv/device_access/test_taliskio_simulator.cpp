// TaliskIO through the real libtalisk_io.so against talisk-sim: the version text
// comes back in reading order, the library's texts arrive in words, the end of an
// instance frees the thread's port, and a second open is refused without harm.
#include "qstring_printer.h"
#include "simulator_process.h"
#include "temp_dir.h"

#include "device_access/taliskio.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

constexpr char kPlant[] = R"(
[instrument gl80]
port = COM1
address = 16
param = VER text text=V01.0016
param = PV float24 value=21.5
param = Ost1 int2 value=1200
param = dcur int2 value=12
param = dprc int2 value=505
param = dtme int2 value=300 fault=device-error:40
param = PV.Pr ieee32 value=101.5 tm=7
[converter hd70]
port = COM2
family = hd70
value = 1 value=100
value = 2 value=-100
)";

class TaliskIOSimulatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        simulator_ = new talisk::test::SimulatorProcess(kPlant);
        ports_ = new talisk::test::ScopedEnv("TALISK_PORTS", simulator_->portMapPath());
    }
    static void TearDownTestSuite() {
        delete ports_;
        delete simulator_;
    }
    static inline talisk::test::SimulatorProcess* simulator_ = nullptr;
    static inline talisk::test::ScopedEnv* ports_ = nullptr;
};

TEST_F(TaliskIOSimulatorTest, ReadsThroughTheRealLibrary) {
    TaliskIO io;
    ASSERT_EQ(io.OpenPortWithSettings(1, QStringLiteral("9600,E,8,2"), kConverterAutomatic), 0);
    QString version;
    EXPECT_EQ(io.ReadParameter(16, 0, QStringLiteral("VER "), version), 0);
    EXPECT_EQ(version, QStringLiteral("V01.0016"));

    float value = 0.0F;
    EXPECT_EQ(io.ReadFloat24(16, 0, QStringLiteral("PV"), -1, value), 0);
    EXPECT_FLOAT_EQ(value, 21.5F);
    std::int32_t tm = 0;
    EXPECT_EQ(io.ReadIEEE32(16, 0, QStringLiteral("PV.Pr"), -1, value, tm), 0);
    EXPECT_FLOAT_EQ(value, 101.5F);
    EXPECT_EQ(tm, 7);
    std::int32_t number = 0;
    EXPECT_EQ(io.ReadUInt(16, 0, QStringLiteral("Ost1"), -1, number), 0);
    EXPECT_EQ(number, 1200);

    // The device refuses "dtme" (the last of the three): the whole read fails, nothing is written,
    // and the description is the library's text in words.
    std::array<float, 3> valve = {-7.0F, -7.0F, -7.0F};
    EXPECT_EQ(io.ReadJE5A(16, 0, valve), kFamilyReadFailed);
    EXPECT_EQ(valve, (std::array<float, 3>{-7.0F, -7.0F, -7.0F}));
    EXPECT_EQ(io.GetErrorDescription(), QStringLiteral("Не найден дескриптор"));

    EXPECT_EQ(io.ReadFloat24(99, 0, QStringLiteral("PV"), -1, value), -102);
    EXPECT_EQ(io.GetErrorDescription(), QStringLiteral("Устройство не отвечает"));
}

TEST_F(TaliskIOSimulatorTest, TheEndOfAnInstanceFreesTheThreadsPort) {
    for (int round = 0; round < 3; ++round) {
        TaliskIO io;
        ASSERT_EQ(io.OpenPortWithSettings(1, QStringLiteral("9600,N,8,1"), kConverterAutomatic), 0)
            << "round " << round << ": the previous instance left the port open";
    }
    {
        TaliskIO converter;
        ASSERT_EQ(converter.LN_OpenPort(2), 0);
        std::array<float, 4> values{};
        EXPECT_EQ(converter.ReadHD70(1, values), 0);
        EXPECT_FLOAT_EQ(values[0], 100.0F);
        EXPECT_FLOAT_EQ(values[1], -100.0F);
    }
    TaliskIO again;
    EXPECT_EQ(again.LN_OpenPort(2), 0) << "the converter port was closed too";
}

TEST_F(TaliskIOSimulatorTest, SecondOpenIsRefusedAndThePortStaysUsable) {
    TaliskIO io;
    ASSERT_EQ(io.OpenPortWithSettings(1, QStringLiteral("9600,N,8,1"), kConverterAutomatic), 0);
    EXPECT_THROW(io.OpenPortWithSettings(1, QStringLiteral("9600,N,8,1"), 1), DeviceAccessError);
    EXPECT_THROW(io.LN_OpenPort(2), DeviceAccessError);
    float value = 0.0F;
    EXPECT_EQ(io.ReadFloat24(16, 0, QStringLiteral("PV"), -1, value), 0);
    EXPECT_FLOAT_EQ(value, 21.5F);
}

TEST_F(TaliskIOSimulatorTest, PortProbe) {
    EXPECT_TRUE(TaliskIO::CanOpenPort(1));
    EXPECT_TRUE(TaliskIO::CanOpenPort(2));
    EXPECT_FALSE(TaliskIO::CanOpenPort(200)) << "no such port";
    TaliskIO holder;
    ASSERT_EQ(holder.OpenPortWithSettings(1, QStringLiteral("9600,N,8,1"), kConverterAutomatic), 0);
    // The probe runs on this thread, which already has a port: the library refuses a
    // second one, so the probe answers false instead of disturbing the open port.
    EXPECT_FALSE(TaliskIO::CanOpenPort(2));
    float value = 0.0F;
    EXPECT_EQ(holder.ReadFloat24(16, 0, QStringLiteral("PV"), -1, value), 0);
}

// The library's own words on a port that does not open arrive intact (code page 1251 to
// Unicode), with the device path from the port map; a port that opens has nothing to say.
TEST_F(TaliskIOSimulatorTest, PortDiagnosisTellsWhyAPortDidNotOpen) {
    talisk::test::TempDir dir;
    const std::string missing = dir.filePath("ttyUSB7");
    const std::string map =
        dir.writeFile("ports.conf", "COM1=" + simulator_->ptyPath(1) + "\nCOM3=" + missing + "\n");
    talisk::test::ScopedEnv ports("TALISK_PORTS", map);
    {
        TaliskIO io;
        EXPECT_LT(io.OpenPortWithSettings(3, QStringLiteral("9600,E,8,2"), kConverterAutomatic), 0);
        EXPECT_EQ(io.GetPortDiagnosis(),
                  QStringLiteral("COM3 (%1): нет такого устройства").arg(missing.c_str()));
    }
    TaliskIO io;
    ASSERT_EQ(io.OpenPortWithSettings(1, QStringLiteral("9600,E,8,2"), kConverterAutomatic), 0);
    EXPECT_EQ(io.GetPortDiagnosis(), QString());
}

} // namespace
} // namespace ksv
