// TaliskIO against the scripted fake library: settings codes, open kinds and
// their errors, closing at the end, text reversal, index widths and the call
// order and failure collapsing of the family reads.
#include "fake_talisk_library.h"

#include "device_access/taliskio.h"

#include <gtest/gtest.h>

#include <limits>

namespace ksv {
namespace {

using testing::FakeResponse;
using testing::FakeTalisk;
using Log = std::vector<std::string>;

// The fake is shared by the whole process, so each test starts by clearing it. The library is a
// member and therefore outlives the TaliskIO objects local to a test body, which may still close
// their port when they end.
class TaliskIOTest : public ::testing::Test {
protected:
    void SetUp() override { FakeTalisk::Instance().Reset(); }
    FakeTalisk& Fake() { return FakeTalisk::Instance(); }
    Log CallLog() const { return FakeTalisk::Instance().CallLog(); }
    TaliskLibrary library_{testing::FakeExports()};
};

// One row holds the settings text, the four texts it must split into and the codes that must reach
// the library. Both lists are in the order speed, parity, data bits, stop bits.
struct SettingsCase {
    const char* settings;
    std::array<const char*, 4> fields;
    PortSettingCodes codes;
};

class SettingsTest : public TaliskIOTest, public ::testing::WithParamInterface<SettingsCase> {};

// Each row is checked at three levels: the split texts, the codes made from them and the arguments
// that arrive in the library's OpenPort. An error in between therefore shows at which step it
// arises.
TEST_P(SettingsTest, ParsesAndOpensWithTheCodes) {
    const SettingsCase& c = GetParam();
    const std::array<QString, 4> fields = ParseSettings(QString::fromUtf8(c.settings));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i], QString::fromUtf8(c.fields[i])) << "field " << i;
    }
    EXPECT_EQ(SettingsToCodes(QString::fromUtf8(c.settings)), c.codes);

    TaliskIO io(library_);
    ASSERT_EQ(io.OpenPortWithSettings(3, QString::fromUtf8(c.settings), kConverterDtrKeyed), 0);
    // The closing 2 is the code of the converter kind passed to the open above. It is the same for
    // all rows.
    const std::string expected =
        std::to_string(c.codes.Speed) + "," + std::to_string(c.codes.Parity) + "," +
        std::to_string(c.codes.DataBits) + "," + std::to_string(c.codes.StopBits) + ",2";
    ASSERT_FALSE(Fake().Calls().empty());
    EXPECT_EQ(Fake().Calls()[0].function, "OpenPort");
    EXPECT_EQ(Fake().Calls()[0].address, 2) << "COM3 is library port 2";
    EXPECT_EQ(Fake().Calls()[0].codes, expected);
}

// Blanks are trimmed and letters made upper case. Unknown or absent values fall back to speed 2,
// parity 0, data bits 1 and stop bits 0, so 57600,X,9,3 gives 7, 0, 1, 0. A speed of 1200 gets
// code 2 as well. A text without commas gives four empty fields, so the 2 for a bare 9600 is the
// fallback. With two commas the third field stays empty, and with four the last field takes the
// rest, as in "2,7".
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsTest,
    ::testing::Values(SettingsCase{"9600,E,8,2", {"9600", "E", "8", "2"}, {2, 1, 1, 2}},
                      SettingsCase{"115200,N,8,1", {"115200", "N", "8", "1"}, {8, 0, 1, 0}},
                      SettingsCase{"9600,e,8,2", {"9600", "E", "8", "2"}, {2, 1, 1, 2}},
                      SettingsCase{"1200,E,8,2", {"1200", "E", "8", "2"}, {2, 1, 1, 2}},
                      SettingsCase{"9600,E,7", {"9600", "E", "", ""}, {2, 1, 1, 0}},
                      SettingsCase{
                          " 19200 , o , 7 , 1.5 ", {"19200", "O", "7", "1.5"}, {4, 2, 0, 1}},
                      SettingsCase{"2400,N,7,1", {"2400", "N", "7", "1"}, {0, 0, 0, 0}},
                      SettingsCase{"57600,X,9,3", {"57600", "X", "9", "3"}, {7, 0, 1, 0}},
                      SettingsCase{"9600,N,8,2,7", {"9600", "N", "8", "2,7"}, {2, 0, 1, 0}},
                      SettingsCase{"9600", {"", "", "", ""}, {2, 0, 1, 0}},
                      SettingsCase{"", {"", "", "", ""}, {2, 0, 1, 0}}));

// Opening twice is reported by an exception and not by a result code. Both kinds of open give the
// same number, and the description names the method that was called.
TEST_F(TaliskIOTest, SecondOpenRaisesAndKeepsThePortOpen) {
    {
        // The inner block ends the object before the last check, so the close made at its end is
        // in the log.
        TaliskIO io(library_);
        ASSERT_EQ(io.OpenPort(1, 2, 1, 1, 2, kConverterAutomatic), 0);
        // The exception is caught by hand because its number, source and texts are checked, not
        // just its type.
        try {
            io.OpenPort(2, 2, 1, 1, 2, kConverterAutomatic);
            FAIL() << "second open did not raise";
        } catch (const DeviceAccessError& error) {
            EXPECT_EQ(error.Number(), 0x80040309U);
            EXPECT_EQ(error.Source(), QStringLiteral("TaliskIO"));
            EXPECT_EQ(error.Description(), QStringLiteral("Вызов OpenPort для открытого порта"));
        }
        try {
            io.LN_OpenPort(2);
            FAIL() << "converter open on an open port did not raise";
        } catch (const DeviceAccessError& error) {
            EXPECT_EQ(error.Number(), 0x80040309U);
            EXPECT_EQ(error.Description(), QStringLiteral("Вызов LN_OpenPort для открытого порта"));
        }
        // The kind is still that of the first open: 1 stands for OpenPort, 2 for LN_OpenPort and 0
        // for closed.
        EXPECT_EQ(io.OpenKind(), 1);
        EXPECT_EQ(CallLog(), (Log{"OpenPort@0"})) << "no second library open, no close";
    }
    EXPECT_EQ(CallLog(), (Log{"OpenPort@0", "ClosePort@0"})) << "the end closes once";
}

// The combined log shows which close belongs to which open. The second object is closed once by
// hand and once at its end, and each of these closes answers exactly one open.
TEST_F(TaliskIOTest, EachOpenKindIsClosedByItsOwnCall) {
    {
        TaliskIO io(library_);
        // The converter's port numbers are shifted like the COM ports, so 4 arrives as 3.
        ASSERT_EQ(io.LN_OpenPort(4), 0);
        EXPECT_EQ(io.OpenKind(), 2);
    }
    {
        TaliskIO io(library_);
        ASSERT_EQ(io.OpenPort(1, 2, 0, 1, 0, 0), 0);
        io.ClosePort();
        EXPECT_EQ(io.OpenKind(), 0);
        ASSERT_EQ(io.OpenPort(1, 2, 0, 1, 0, 0), 0) << "a closed instance may open again";
    }
    EXPECT_EQ(CallLog(), (Log{"LN7_Open@3", "LN7_Close@0", "OpenPort@0", "ClosePort@0",
                              "OpenPort@0", "ClosePort@0"}));
}

// A negative result leaves the kind at 0. For that reason the second open is tried and not refused
// with an exception, and the end of the object adds no close to the log.
TEST_F(TaliskIOTest, FailedOpensLeaveNothingToClose) {
    Fake().Respond("OpenPort", {-4});
    Fake().Respond("LN7_Open", {-5});
    {
        TaliskIO io(library_);
        EXPECT_EQ(io.OpenPortWithSettings(1, QStringLiteral("9600,E,8,2"), 1), -4);
        EXPECT_EQ(io.OpenKind(), 0);
        // Has to be asked before the next open, since the text explains the most recent result
        // only.
        EXPECT_EQ(io.GetErrorDescription(), QStringLiteral("Устройство занято"));
        EXPECT_EQ(io.LN_OpenPort(1), -5) << "a failed open does not count as open";
        EXPECT_EQ(io.OpenKind(), 0);
    }
    EXPECT_EQ(CallLog(), (Log{"OpenPort@0", "LN7_Open@0"}));
}

// The answer arrives back to front: the bytes "6100.10V" become "V01.0016". The trailing blank
// belongs to the parameter name and so to the key of the response as well.
TEST_F(TaliskIOTest, ReadParameterReversesTheAnswerText) {
    const std::string answer = "6100.10V";
    Fake().Respond("TaliskIO:VER ", {0, {}, {}, {answer.begin(), answer.end()}});
    TaliskIO io(library_);
    QString version = QStringLiteral("old");
    EXPECT_EQ(io.ReadParameter(16, 0, QStringLiteral("VER "), version), 0);
    EXPECT_EQ(version, QStringLiteral("V01.0016"));
    ASSERT_EQ(Fake().Calls().size(), 1U);
    EXPECT_EQ(Fake().Calls()[0].index, 1) << "read request flag";

    // Replaces the response under the same key, so the same read now fails.
    Fake().Respond("TaliskIO:VER ", {-102});
    EXPECT_EQ(io.ReadParameter(16, 0, QStringLiteral("VER "), version), -102);
    EXPECT_EQ(version, QStringLiteral("V01.0016")) << "a failed read keeps the text";
}

// The indexes are chosen to show their width: 65535 cut to a signed 16-bit number is -1, while
// ReadUInt passes it on as 65535. An index of 3 is the same in both widths.
TEST_F(TaliskIOTest, TypedReadsPassIndexAndReturnTheLibraryResult) {
    Fake().Respond("ReadFloat24", {0, {12.5F}});
    Fake().Respond("ReadStoredDotS", {-101});
    Fake().Respond("ReadUInt", {0, {}, {300}});
    Fake().Respond("ReadIEEE32", {0, {1.5F}, {-1}});
    TaliskIO io(library_);
    float value = 0.0F;
    EXPECT_EQ(io.ReadFloat24(5, 1, QStringLiteral("PV"), 65535, value), 0);
    EXPECT_EQ(value, 12.5F);
    // The method name lacks the final S of the export, and a negative library result comes back
    // unchanged.
    EXPECT_EQ(io.ReadStoredDot(5, 1, QStringLiteral("EVA"), 3, value), -101);
    std::int32_t number = 0;
    EXPECT_EQ(io.ReadUInt(5, 1, QStringLiteral("r.Cn"), 65535, number), 0);
    EXPECT_EQ(number, 300);
    std::int32_t tm = 0;
    EXPECT_EQ(io.ReadIEEE32(5, 1, QStringLiteral("rEAd"), -1, value, tm), 0);
    EXPECT_EQ(tm, -1);
    // The float reads take a 16-bit index, ReadUInt the full 32 bits.
    EXPECT_EQ(CallLog(), (Log{"ReadFloat24 PV@5#-1", "ReadStoredDotS EVA@5#3",
                              "ReadUInt r.Cn@5#65535", "ReadIEEE32 rEAd@5#-1"}));
    EXPECT_EQ(Fake().Calls()[0].addressType, 1);
}

// The program's own constant for a device that does not answer must be found inside the library's
// text, so a change to either wording fails here.
TEST_F(TaliskIOTest, ErrorDescriptionExplainsTheLastCallInWords) {
    Fake().Respond("ReadFloat24", {-102});
    TaliskIO io(library_);
    float value = 0.0F;
    io.ReadFloat24(1, 0, QStringLiteral("PV"), -1, value);
    EXPECT_EQ(io.GetErrorDescription(), QStringLiteral("Устройство не отвечает"));
    EXPECT_TRUE(io.GetErrorDescription().contains(QString::fromUtf16(kDeviceNotAnsweringText)));
    EXPECT_EQ(io.SetTimeout(250), 0);
    EXPECT_EQ(Fake().LastTimeout(), 250);
}

// ---- family reads ----

TEST_F(TaliskIOTest, ConverterReadsTakeTheKindsExportAndItsLeadingOutputs) {
    // The last field says how many leading outputs of the export are handed on. The exports
    // deliver more than that: 7, 12, 12 and 16 floats.
    struct Case {
        int kind;
        const char* exportName;
        std::size_t used;
    };
    const Case cases[] = {{0, "LN7_ReadGL41", 4},
                          {1, "LN7_ReadGL42", 3},
                          {2, "LN7_ReadGL43", 4},
                          {3, "LN7_ReadGL44_ZN20_T_and_U", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        FakeTalisk::Instance().Reset();
        // The values 1 to 16 equal their positions, so an output taken from the wrong place is
        // noticed.
        std::vector<float> outputs;
        for (int i = 0; i < 16; ++i) {
            outputs.push_back(static_cast<float>(i + 1));
        }
        Fake().Respond(c.exportName, {0, outputs});
        TaliskIO io(library_);
        std::array<float, 8> values{};
        // The value -7 is not among the scripted ones, so wherever it remains nothing was written.
        values.fill(-7.0F);
        EXPECT_EQ(io.ReadGL4x(3, c.kind, values), 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // For kind 1 this expects 1, 2, 3 and then five times -7.
            EXPECT_EQ(values[i], i < c.used ? static_cast<float>(i + 1) : -7.0F) << i;
        }
        ASSERT_EQ(Fake().Calls().size(), 1U);
        EXPECT_EQ(Fake().Calls()[0].function, c.exportName);
        EXPECT_EQ(Fake().Calls()[0].address, 2) << "channel 3 is converter channel 2";

        // The library's own code, -102, is not passed on: every failure of a family read becomes
        // kFamilyReadFailed, and the values stay untouched.
        Fake().Respond(c.exportName, {-102});
        values.fill(-7.0F);
        EXPECT_EQ(io.ReadGL4x(3, c.kind, values), kFamilyReadFailed);
        EXPECT_EQ(values[0], -7.0F);
    }
}

// An unknown kind returns 0 just like a successful read. The caller can tell the difference only
// by the unchanged values, and the library is not called at all.
TEST_F(TaliskIOTest, UnknownConverterKindsReadNothing) {
    TaliskIO io(library_);
    std::array<float, 8> values{};
    values.fill(-7.0F);
    EXPECT_EQ(io.ReadGL4x(1, 5, values), 0);
    EXPECT_EQ(io.ReadZN20SH4(1, 3, values), 0);
    EXPECT_EQ(io.ReadZN20SH4(1, -1, values), 0);
    EXPECT_TRUE(Fake().Calls().empty());
    EXPECT_EQ(values[0], -7.0F);
}

// Kind 3 would hand on eight values, but the span covers four. Element 3 is therefore written and
// element 4, which lies behind the span, keeps its -7.
TEST_F(TaliskIOTest, ConverterReadsNeverWritePastTheCallersArray) {
    Fake().Respond("LN7_ReadGL44_ZN20_T_and_U", {0, std::vector<float>(16, 5.0F)});
    TaliskIO io(library_);
    std::array<float, 6> storage{};
    storage.fill(-7.0F);
    EXPECT_EQ(io.ReadGL4x(1, 3, std::span<float>(storage).first(4)), 0);
    EXPECT_EQ(storage[3], 5.0F);
    EXPECT_EQ(storage[4], -7.0F);
}

// The kinds 0, 1 and 2 select the IU, trp and res exports. Ten values are scripted for trp, but
// only the first eight fit the caller's array.
TEST_F(TaliskIOTest, Zn20AndHd70ReadsUseSpeedCode2) {
    Fake().Respond("LN7_ReadZN20_trp", {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    Fake().Respond("LN7_ReadHd70", {0, {100.0F, -100.0F, 5.0F, -300.0F}});
    TaliskIO io(library_);
    std::array<float, 8> zn20{};
    EXPECT_EQ(io.ReadZN20SH4(8, 0, zn20), 0);
    EXPECT_EQ(io.ReadZN20SH4(8, 1, zn20), 0);
    EXPECT_EQ(zn20[7], 8.0F);
    EXPECT_EQ(io.ReadZN20SH4(8, 2, zn20), 0);
    std::array<float, 4> hd70{};
    EXPECT_EQ(io.ReadHD70(1, hd70), 0);
    EXPECT_EQ(hd70, (std::array<float, 4>{100.0F, -100.0F, 5.0F, -300.0F}));
    EXPECT_EQ(CallLog(), (Log{"LN7_ReadZN20_IU@7", "LN7_ReadZN20_trp@7", "LN7_ReadZN20_res@7",
                              "LN7_ReadHd70@0"}));
    // The log leaves out the speed of converter reads, so it is checked in the recorded calls
    // themselves.
    for (const auto& call : Fake().Calls()) {
        EXPECT_EQ(call.index, 2) << call.function;
    }
}

// All four families share one pattern: three reads are made whatever the first one returns, and
// any failure turns the whole result into kFamilyReadFailed.
TEST_F(TaliskIOTest, ValveReadsAttemptEveryCallAndCollapseFailures) {
    struct Case {
        const char* name;
        std::function<std::int32_t(TaliskIO&, std::array<float, 3>&)> read;
        Log calls;
    };
    // The lambdas give methods with different names one common signature. The expected logs also
    // fix the order of the parameters, and those of JE5 carry no index because ReadJeBCD takes
    // none.
    const Case cases[] = {{"JE5",
                           [](TaliskIO& io, auto& v) { return io.ReadJE5(9, 1, v); },
                           {"ReadJeBCD dprc@9", "ReadJeBCD dcur@9", "ReadJeBCD dtme@9"}},
                          {"JE5A",
                           [](TaliskIO& io, auto& v) { return io.ReadJE5A(9, 1, v); },
                           {"ReadUInt dprc@9#-1", "ReadUInt dcur@9#-1", "ReadUInt dtme@9#-1"}},
                          {"JE5B",
                           [](TaliskIO& io, auto& v) { return io.ReadJE5B(9, 1, v); },
                           {"ReadUInt dprc@9#-1", "ReadUInt dper@9#-1", "ReadUInt dpls@9#-1"}},
                          {"WF9",
                           [](TaliskIO& io, auto& v) { return io.ReadWF9(9, 1, v); },
                           {"ReadUInt ceu@9#-1", "ReadUInt Ost1@9#-1", "ReadUInt Ost2@9#-1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTalisk::Instance().Reset();
        // The plain export names answer the later reads, while the more specific keys below make
        // the first read of each family fail.
        Fake().Respond("ReadUInt", {0, {}, {123}});
        Fake().Respond("ReadJeBCD", {0, {12.3F}});
        // The first call fails: the others are still made.
        Fake().Respond("ReadUInt:dprc", {-102});
        Fake().Respond("ReadUInt:ceu", {-102});
        Fake().Respond("ReadJeBCD:dprc", {-102});
        TaliskIO io(library_);
        std::array<float, 3> values = {-7.0F, -7.0F, -7.0F};
        EXPECT_EQ(c.read(io, values), kFamilyReadFailed);
        EXPECT_EQ(CallLog(), c.calls);
        // Only the first value is checked, because the families differ in what they do with the
        // values that were read successfully.
        EXPECT_EQ(values[0], -7.0F);
    }
}

// The values are written only when all three reads have succeeded, so a caller never sees new
// values mixed with old ones.
TEST_F(TaliskIOTest, Je5AWritesNothingWhenOneReadFails) {
    Fake().Respond("ReadUInt:dprc", {0, {}, {123}});
    Fake().Respond("ReadUInt:dcur", {-102});
    Fake().Respond("ReadUInt:dtme", {0, {}, {67}});
    TaliskIO io(library_);
    std::array<float, 3> values = {-7.0F, -7.0F, -7.0F};
    EXPECT_EQ(io.ReadJE5A(1, 0, values), kFamilyReadFailed);
    EXPECT_EQ(values, (std::array<float, 3>{-7.0F, -7.0F, -7.0F}));

    // Only the failing read is given a new response. The first and third numbers are tenths, 123
    // becoming 12.3 and 67 becoming 6.7, while the second is taken as it is.
    Fake().Respond("ReadUInt:dcur", {0, {}, {45}});
    EXPECT_EQ(io.ReadJE5A(1, 0, values), 0);
    EXPECT_FLOAT_EQ(values[0], 12.3F);
    EXPECT_FLOAT_EQ(values[1], 45.0F);
    EXPECT_FLOAT_EQ(values[2], 6.7F);
}

// The library delivers signed 32-bit numbers, so a large counter arrives negative. Read as
// unsigned, -1 is 4294967295. WF9 hands on its first value unscaled, while JE5B divides it by ten,
// giving 429496729.5. A float cannot hold these numbers exactly, hence the comparison with
// tolerance.
TEST_F(TaliskIOTest, CounterReadsAreUnsigned) {
    Fake().Respond("ReadUInt", {0, {}, {-1}}); // 0xFFFFFFFF on the wire
    TaliskIO io(library_);
    std::array<float, 3> values{};
    EXPECT_EQ(io.ReadWF9(1, 0, values), 0);
    EXPECT_FLOAT_EQ(values[0], 4294967295.0F);
    EXPECT_EQ(io.ReadJE5B(1, 0, values), 0);
    EXPECT_FLOAT_EQ(values[0], 429496729.5F);
}

// In contrast to JE5A, each value is written as soon as its own read succeeds. The failed dspd
// leaves its -7 in element 1, the time still fills elements 2 to 5, and the result reports the
// failure all the same.
TEST_F(TaliskIOTest, PartialFamilyReadsKeepWhatSucceeded) {
    Fake().Respond("ReadWf3BCD:dcnt", {0, {}, {20012300}});
    Fake().Respond("ReadWf3BCD:dspd", {-105});
    Fake().Respond("ReadDTMR", {0, {}, {5, 7, 33, 120}});
    // The key with the name fails just PV.Dr, and the other three reads fall back to the general
    // ReadIEEE32 response.
    Fake().Respond("ReadIEEE32:PV.Dr", {-101});
    Fake().Respond("ReadIEEE32", {0, {1.5F}, {300}});
    TaliskIO io(library_);
    std::array<std::int32_t, 6> counter = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(io.ReadWF3(4, 0, counter), kFamilyReadFailed);
    EXPECT_EQ(counter, (std::array<std::int32_t, 6>{20012300, -7, 5, 7, 33, 120}));
    std::array<float, 4> hd70 = {-7.0F, -7.0F, -7.0F, -7.0F};
    EXPECT_EQ(io.ReadHD70_LN7B(4, 0, hd70), kFamilyReadFailed);
    EXPECT_EQ(hd70, (std::array<float, 4>{1.5F, -7.0F, 1.5F, 1.5F}));
    // The log proves that the reads after a failed one are still made, in both families.
    EXPECT_EQ(CallLog(),
              (Log{"ReadWf3BCD dcnt@4", "ReadWf3BCD dspd@4", "ReadDTMR@4", "ReadIEEE32 PV.Pr@4#-1",
                   "ReadIEEE32 PV.Dr@4#-1", "ReadIEEE32 PV.wE@4#-1", "ReadIEEE32 PV.Hu@4#-1"}));
}

// ---- binding ----

TEST(TaliskLibraryTest, MissingLibraryRaisesAClearErrorAtTheFirstCall) {
    // Loading does not throw. The failure is kept in the object, and the exception comes only when
    // a function of the library is needed.
    const TaliskLibrary missing =
        TaliskLibrary::Load({QStringLiteral("/nonexistent/folder/libtalisk_io.so")});
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_TRUE(missing.LoadError().contains(QStringLiteral("libtalisk_io.so")));
    TaliskIO io(missing);
    try {
        io.OpenPortWithSettings(1, QStringLiteral("9600,E,8,2"), 1);
        FAIL() << "no error raised";
    } catch (const DeviceAccessError& error) {
        EXPECT_EQ(error.Number(), kErrorLibraryNotLoaded);
        EXPECT_TRUE(error.Description().startsWith(QStringLiteral("Не удалось загрузить")));
    }
    EXPECT_EQ(io.OpenKind(), 0);
    // The check for a usable port turns the missing library into a plain false, so its callers
    // need no exception handling for this case.
    EXPECT_FALSE(TaliskIO::CanOpenPort(1, missing));
}

// All other entries are present, so the exception comes from looking at the single entry that the
// read needs. The text names both the library and the function.
TEST(TaliskLibraryTest, MissingExportRaisesNamingIt) {
    TaliskExports exports = testing::FakeExports();
    exports.ReadJeBCD = nullptr;
    const TaliskLibrary library(exports);
    TaliskIO io(library);
    std::array<float, 3> values{};
    try {
        io.ReadJE5(1, 0, values);
        FAIL() << "no error raised";
    } catch (const DeviceAccessError& error) {
        EXPECT_EQ(error.Number(), kErrorLibraryFunctionMissing);
        EXPECT_EQ(error.Description(), QStringLiteral("В библиотеке %1 нет функции ReadJeBCD")
                                           .arg(QLatin1String(kTaliskLibraryFileName)));
    }
}

// The diagnosis is an extension: a library without it explains nothing more, and the
// program goes on.
TEST(TaliskLibraryTest, PortDiagnosisIsOptional) {
    // This test does not use the fixture and has to clear the shared fake itself.
    testing::FakeTalisk::Instance().Reset();
    testing::FakeTalisk::Instance().SetPortDiagnosis("COM2 (/dev/ttyUSB1): нет такого устройства");
    TaliskExports exports = testing::FakeExports();
    {
        const TaliskLibrary library(exports);
        TaliskIO io(library);
        EXPECT_EQ(io.GetPortDiagnosis(),
                  QStringLiteral("COM2 (/dev/ttyUSB1): нет такого устройства"));
    }
    // The first library was built from the complete table, so the change affects only the one
    // built next. The text is still set in the fake, which makes the empty answer the effect of
    // the missing entry.
    exports.GetPortDiagnosis = nullptr;
    const TaliskLibrary older(exports);
    TaliskIO io(older);
    EXPECT_EQ(io.GetPortDiagnosis(), QString());
    // Removes the text again, so that tests running later in the same process do not find it.
    testing::FakeTalisk::Instance().Reset();
}

// Loading succeeds for any shared library, so a successful load says nothing about its functions.
// The gap shows only when one of them is called.
TEST(TaliskLibraryTest, ALibraryWithoutTheExportsReportsThemMissing) {
    // libc loads but exports none of the device functions.
    const TaliskLibrary other = TaliskLibrary::Load({QStringLiteral("libc.so.6")});
    ASSERT_TRUE(other.IsLoaded());
    TaliskIO io(other);
    EXPECT_THROW(io.SetTimeout(0), DeviceAccessError);
}

// A successful open is closed again before the call returns, while a failed one has nothing to
// close. The 0 after ClosePort is no port number, since that export takes no argument.
TEST_F(TaliskIOTest, CanOpenPortOpensAndClosesAtOnce) {
    EXPECT_TRUE(TaliskIO::CanOpenPort(2, library_));
    Fake().Respond("OpenPort", {-1});
    EXPECT_FALSE(TaliskIO::CanOpenPort(3, library_));
    EXPECT_EQ(CallLog(), (Log{"OpenPort@1", "ClosePort@0", "OpenPort@2"}));
}

} // namespace
} // namespace ksv
