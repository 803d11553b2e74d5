// The family routines against the scripted fake library: which library calls
// each makes in which order, the texts and raw values it reports, the markers,
// and the pause/stop test between channels.
#include "recording_context.h"

#include <fake_talisk_library.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>

#include <gtest/gtest.h>

namespace ksv::families {
namespace {

using ksv::testing::FakeResponse;
using ksv::testing::FakeTalisk;
using testing::DeviceSetup;
using testing::kDeviceIndex;
using testing::MakeProject;
using testing::RecordingContext;
using Lines = std::vector<std::string>;

// Runs ConnectDevice against the fake library and a recording context. The fake is one shared
// instance, while the context is new for each test. SetUp runs once per test, so a test that loops
// over a table has to reset the fake and clear the journal itself, or calls and effects of earlier
// rows would be compared too.
class ConnectDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    static FakeTalisk& Fake() { return FakeTalisk::Instance(); }

    // Builds a fresh project for the call and returns the run's error text, which is empty when
    // the poll ended normally, even if the device was silent or the port was busy.
    QString Poll(const DeviceSetup& setup) {
        return ConnectDevice(MakeProject(setup), kDeviceIndex, context_, library_);
    }
    Lines Reads() const {
        Lines reads;
        for (const std::string& call : FakeTalisk::Instance().CallLog()) {
            // Keeps the calls that talk to the device and drops timeout, open and close calls. The
            // match is on the start of the entry, so "ReadIEEE32" and "LN7_ReadGL41" both pass.
            if (call.rfind("Read", 0) == 0 || call.rfind("LN7_Read", 0) == 0 ||
                call.rfind("TaliskIO", 0) == 0) {
                reads.push_back(call);
            }
        }
        return reads;
    }
    // The context calls without the status texts.
    Lines Effects() const {
        Lines effects;
        for (const std::string& line : context_.Journal) {
            // Port results are kept outside the journal, so they do not appear here either.
            if (line.rfind("status", 0) != 0) {
                effects.push_back(line);
            }
        }
        return effects;
    }

    TaliskLibrary library_{ksv::testing::FakeExports()};
    RecordingContext context_;
};

// The base setup for most tests, which then change the type. What is not set here comes from
// DeviceSetup: COM1, base address 16, address length 8 and correction factor 1.0.
DeviceSetup Gl66(int channels = 3) {
    DeviceSetup setup;
    setup.Typ = QStringLiteral("GL66");
    setup.MaxChannel = channels;
    setup.Timeout = 150;
    return setup;
}

TEST_F(ConnectDeviceTest, PerChannelDeviceReadsEachAddressAndReportsInOrder) {
    // A response holds the result code, the float values and the integer values, here the time
    // mark. The key may end in the address, so the three channels at 16, 17 and 18 can answer
    // differently.
    Fake().Respond("ReadIEEE32:rEAd@16", {0, {12.3F}, {300}});
    Fake().Respond("ReadIEEE32:rEAd@17", {0, {-5.0F}, {300}});
    Fake().Respond("ReadIEEE32:rEAd@18", {0, {1234.56F}, {300}});
    EXPECT_EQ(Poll(Gl66()), QString());
    // The library counts ports from zero: COM1 is opened as 0. The timeout is set before the port
    // is opened.
    EXPECT_EQ(Fake().CallLog(),
              (Lines{"SetTimeout@150", "OpenPort@0", "ReadIEEE32 rEAd@16#-1",
                     "ReadIEEE32 rEAd@17#-1", "ReadIEEE32 rEAd@18#-1", "ClosePort@0"}));
    // The second call is the open; these are the codes that the settings text "9600,E,8,2" was
    // turned into.
    EXPECT_EQ(Fake().Calls()[1].codes, "2,1,1,2,1");
    // The order matters: the values are logged and painted first, then the status text is
    // restored, and the stored text comes last. 1234.56 appears as 1234, so the fraction is cut
    // off and not rounded up.
    EXPECT_EQ(
        context_.Journal,
        (Lines{"status Опрос: GL-66 (канал 1)", "status Опрос: GL-66 (канал 2)",
               "status Опрос: GL-66 (канал 3)", "sbros 12.3 |-5.0 |1234|",
               "paint GL_66 12.3 |-5.0 |1234|", "status Опрос: GL-66", "store 12.3 |-5.0 |1234|"}));
    // The raw values keep the fraction that the text loses.
    EXPECT_EQ(context_.LastRaw, (std::vector<float>{12.3F, -5.0F, 1234.56F}));
    // The pause test runs once per channel.
    EXPECT_EQ(context_.KeepPollingCalls, 3);
    EXPECT_EQ(context_.PortResults, (Lines{"COM1 opened"}));
}

TEST_F(ConnectDeviceTest, ChannelWithoutTimeMarkOrWithAnErrorShowsDashes) {
    // The key without an address answers for channel 1; the two longer keys below take precedence
    // for their own addresses.
    Fake().Respond("ReadIEEE32", {0, {7.0F}, {1}});
    Fake().Respond("ReadIEEE32:rEAd@17", {0, {99.0F}, {-1}}); // no time mark
    // An error such as -105 costs one channel its value and lets the poll go on, unlike -102 in
    // the next test.
    Fake().Respond("ReadIEEE32:rEAd@18", {-105});
    EXPECT_EQ(Poll(Gl66()), QString());
    EXPECT_EQ(Effects(), (Lines{"sbros 7.0  |----|----|", "paint GL_66 7.0  |----|----|",
                                "store 7.0  |----|----|"}));
    // A channel shown as dashes leaves 0 in the raw values, so the positions still match the
    // channels.
    EXPECT_EQ(context_.LastRaw, (std::vector<float>{7.0F, 0.0F, 0.0F}));
}

TEST_F(ConnectDeviceTest, DeviceThatStopsAnsweringDropsTheRestOfThePoll) {
    Fake().Respond("ReadIEEE32", {0, {7.0F}, {1}});
    // -102 means that the device is silent. It comes at the third of five channels, so addresses
    // 19 and 20 are not read.
    Fake().Respond("ReadIEEE32:rEAd@18", {-102});
    EXPECT_EQ(Poll(Gl66(5)), QString());
    EXPECT_EQ(Reads(),
              (Lines{"ReadIEEE32 rEAd@16#-1", "ReadIEEE32 rEAd@17#-1", "ReadIEEE32 rEAd@18#-1"}));
    // The two good readings are thrown away as well: the single space that marks silence is
    // painted and stored in place of the whole text.
    EXPECT_EQ(Effects(), (Lines{"paint off  ", "store  "})) << "no Sbros_66, no values";
    EXPECT_EQ(context_.Status, QStringLiteral("Опрос: GL-66")) << "status restored";
    EXPECT_EQ(Fake().CallLog().back(), "ClosePort@0");
}

// The busy mark stays as it is; the run is told the library's reason beside it.
TEST_F(ConnectDeviceTest, PortThatCannotBeOpenedShowsTheBusyMark) {
    Fake().Respond("OpenPort", {-1});
    Fake().Respond("LN7_Open", {-5});
    const char* types[] = {"GL66",         "XQ-6", "GL-61", "LN7B - GL44", "GL-80", "QJ39", "GL50",
                           "LN7B - HD-70", "JE-5", "JE-5A", "WF-3",        "WF-9",  "NK-1", "ZN20"};
    for (const char* typ : types) {
        SCOPED_TRACE(typ);
        context_.Journal.clear();
        context_.PortResults.clear();
        Fake().Reset();
        // Reset() drops the prepared responses, so they are set again after it. Both ways of
        // opening fail, which makes the outcome independent of the one a type uses.
        Fake().Respond("OpenPort", {-1});
        Fake().Respond("LN7_Open", {-5});
        Fake().SetPortDiagnosis("COM2 (/dev/ttyUSB1): нет такого устройства");
        DeviceSetup setup = Gl66();
        setup.Typ = QString::fromLatin1(typ);
        setup.NumPort = 2;
        EXPECT_EQ(Poll(setup), QString());
        // A busy port is marked with "X", a silent device with a space, so the two can be told
        // apart in the stored text.
        EXPECT_EQ(Effects(), (Lines{"paint off X", "store X"}));
        // The report uses the project's port number, counted from one, and passes on the library's
        // diagnosis unchanged.
        EXPECT_EQ(context_.PortResults,
                  (Lines{"COM2 failed COM2 (/dev/ttyUSB1): нет такого устройства"}));
        EXPECT_TRUE(Reads().empty());
        EXPECT_EQ(Fake().CallLog().back().rfind("ClosePort", 0), std::string::npos)
            << "nothing to close";
    }
}

TEST_F(ConnectDeviceTest, PauseDuringAChannelReadTakesEffectAtTheNextChannel) {
    Fake().Respond("ReadIEEE32", {0, {7.0F}, {1}});
    // The operator presses Pause while channel 2 is being read.
    Fake().OnCall = [this](const ksv::testing::FakeCall& call) {
        // Clearing the flag inside the call imitates a pause that arrives in the middle of a read.
        // That read is still completed, and the test before channel 3 is the first to see the
        // flag.
        if (call.function == "ReadIEEE32" && call.address == 17) {
            context_.Keep = false;
        }
    };
    EXPECT_EQ(Poll(Gl66(8)), QString());
    EXPECT_EQ(Reads(), (Lines{"ReadIEEE32 rEAd@16#-1", "ReadIEEE32 rEAd@17#-1"}));
    // A poll that was broken off must not replace the last complete values with a partial text.
    EXPECT_TRUE(Effects().empty()) << "LastValues kept, nothing logged or drawn";
    // The status for channel 3 is set before the pause test, so it is already showing although
    // address 18 was not read.
    EXPECT_EQ(context_.Status, QStringLiteral("Опрос: GL-66 (канал 3)"))
        << "the status is not restored";
    EXPECT_EQ(Fake().CallLog().back(), "ClosePort@0") << "the port is closed anyway";
}

TEST_F(ConnectDeviceTest, StopDuringASilentReadEndsWithTheSilentMark) {
    // The silent channel ends the poll by itself; the stop is seen by the run loop next.
    Fake().Respond("ReadIEEE32", {-102});
    Fake().OnCall = [this](const ksv::testing::FakeCall& call) {
        // The flag falls during the first read, but its -102 leaves the channel loop before the
        // flag is tested again. The silent mark is therefore stored, whereas a pause during a good
        // read stores nothing.
        if (call.function == "ReadIEEE32") {
            context_.Keep = false;
        }
    };
    EXPECT_EQ(Poll(Gl66(8)), QString());
    EXPECT_EQ(Reads().size(), 1U);
    EXPECT_EQ(Effects(), (Lines{"paint off  ", "store  "}));
}

TEST_F(ConnectDeviceTest, CorrectionFactorShowsInTheTextNotInTheRawValues) {
    Fake().Respond("ReadIEEE32", {0, {3.3F}, {1}});
    DeviceSetup setup = Gl66(1);
    // The factor arrives as text. 3.3 times 2 is stored as 6.6, while the raw value stays 3.3.
    setup.Corrector = QStringLiteral("2");
    Poll(setup);
    EXPECT_EQ(Effects().back(), "store 6.6  |");
    EXPECT_EQ(context_.LastRaw, (std::vector<float>{3.3F}));
}

TEST_F(ConnectDeviceTest, AddressingOfThePerChannelFamilies) {
    struct Case {
        const char* typ;
        int channels;
        std::int32_t addrLen;
        Lines reads;
        const char* store;
    };
    // The address is the base plus the channel index, except that index 5 is moved from 21 to 22.
    // On a seven-channel GL63 index 6 also gives 22, so that address is expected twice.
    const Case cases[] = {
        // The sixth channel of a GL-61 sits at Addr + 6.
        {"GL-61",
         6,
         8,
         {"ReadIEEE32 rEAd@16#-1", "ReadIEEE32 rEAd@17#-1", "ReadIEEE32 rEAd@18#-1",
          "ReadIEEE32 rEAd@19#-1", "ReadIEEE32 rEAd@20#-1", "ReadIEEE32 rEAd@22#-1"},
         "store 1.0  |1.0  |1.0  |1.0  |1.0  |1.0  |"},
        {"GL63",
         7,
         8,
         {"ReadIEEE32 rEAd@16#-1", "ReadIEEE32 rEAd@17#-1", "ReadIEEE32 rEAd@18#-1",
          "ReadIEEE32 rEAd@19#-1", "ReadIEEE32 rEAd@20#-1", "ReadIEEE32 rEAd@22#-1",
          "ReadIEEE32 rEAd@22#-1"},
         "store 1.0  |1.0  |1.0  |1.0  |1.0  |1.0  |1.0  |"},
        // XQ-6 and LN7B do not test the time mark (the fake gives none).
        {"XQ-6", 2, 11, {"ReadIEEE32 rEAd@16#-1", "ReadIEEE32 rEAd@17#-1"}, "store 1.0  |1.0  |"},
        {"LN7B - GL43",
         2,
         8,
         {"ReadIEEE32 rEAd@16#-1", "ReadIEEE32 rEAd@17#-1"},
         "store 1.0  |1.0  |"},
        {"LN7B - GL41", 1, 8, {"ReadIEEE32 rEAd@16#-1"}, "store 1.0  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        Fake().Reset();
        Fake().Respond("ReadIEEE32", {0, {1.0F}});
        context_.Journal.clear();
        DeviceSetup setup = Gl66(c.channels);
        setup.Typ = QString::fromLatin1(c.typ);
        setup.AddrLen = c.addrLen;
        Poll(setup);
        EXPECT_EQ(Reads(), c.reads);
        // Calls 0 and 1 are the timeout and the open, so call 2 is the first read. An address
        // length of 11 must reach the library as type 1, and 8 as type 0.
        EXPECT_EQ(Fake().Calls()[2].addressType, c.addrLen == 11 ? 1 : 0);
        EXPECT_EQ(Effects().back(), c.store);
    }
}

TEST_F(ConnectDeviceTest, SingleChannelLn7bDrawsTheSingleDisplay) {
    Fake().Respond("ReadIEEE32", {0, {25.0F}});
    DeviceSetup setup = Gl66(1);
    setup.Typ = QStringLiteral("LN7B - GL41");
    Poll(setup);
    // This one-channel type stores its value without the closing "|" and uses Paint50. It is a
    // property of the family: a one-channel GL66 keeps the "|".
    EXPECT_EQ(Effects(), (Lines{"sbros 25.0 ", "paint 50 25.0 ", "store 25.0 "}));
}

TEST_F(ConnectDeviceTest, Gl80FamilyFollowsTheFirmwareVersion) {
    // Read backwards this is "V01.0013", and the next one is "V01.0018".
    const std::string v13 = "3100.10V"; // sent last character first
    const std::string v18 = "8100.10V";
    struct Case {
        const char* typ;
        int channels;
        std::vector<std::uint8_t> version; // empty: the version read fails
        Lines reads;
        const char* painter;
    };
    // The version decides how a channel is addressed. If it cannot be read, channels are told
    // apart by address (16, 17) with index -1; with version 13 the address stays at 16 and the
    // index runs 0, 1. With version 18 the GL-81 swaps the configured command for "LuPV", while
    // the GL-83 keeps it. The version is requested before each channel, at the base address even
    // when the value is read at 17.
    const Case cases[] = {
        {"GL-80",
         2,
         {},
         {"TaliskIO VER @16", "ReadFloat24 PV  @16#-1", "TaliskIO VER @16",
          "ReadFloat24 PV  @17#-1"},
         "paint GL_66 "},
        {"GL-82",
         2,
         {v13.begin(), v13.end()},
         {"TaliskIO VER @16", "ReadFloat24 PV  @16#0", "TaliskIO VER @16", "ReadFloat24 PV  @16#1"},
         "paint GL_66 "},
        {"GL-81",
         1,
         {v18.begin(), v18.end()},
         {"TaliskIO VER @16", "ReadFloat24 LuPV@16#-1"},
         "paint 50 "},
        {"GL-83",
         1,
         {v18.begin(), v18.end()},
         {"TaliskIO VER @16", "ReadFloat24 PV  @16#-1"},
         "paint 50 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        Fake().Reset();
        context_.Journal.clear();
        // The failing version read returns -102, yet the poll goes on: silence counts here only
        // when the value itself is read.
        Fake().Respond("TaliskIO:VER ",
                       c.version.empty() ? FakeResponse(-102) : FakeResponse(0, {}, {}, c.version));
        Fake().Respond("ReadFloat24", {0, {21.5F}});
        DeviceSetup setup = Gl66(c.channels);
        setup.Typ = QString::fromLatin1(c.typ);
        setup.Command = QStringLiteral("PV  ");
        Poll(setup);
        EXPECT_EQ(Reads(), c.reads);
        const Lines paints = context_.Lines("paint");
        ASSERT_EQ(paints.size(), 1U);
        EXPECT_EQ(paints[0].rfind(c.painter, 0), 0U) << paints[0];
        // A single channel is painted with Paint50 but still stored with its "|", unlike the
        // one-channel LN7B types.
        EXPECT_EQ(Effects().back(), c.channels == 1 ? "store 21.5 |" : "store 21.5 |21.5 |");
    }
}

TEST_F(ConnectDeviceTest, Gl80KeepsTheLastGoodVersionOfThePoll) {
    const std::string v13 = "3100.10V";
    int versionReads = 0;
    Fake().Respond("TaliskIO:VER ", {0, {}, {}, {v13.begin(), v13.end()}});
    Fake().OnCall = [&versionReads](const ksv::testing::FakeCall& call) {
        // The counter rises only for version reads, because && skips it for other calls. At the
        // second one the response is switched to a failure.
        if (call.function == "TaliskIO" && ++versionReads == 2) {
            FakeTalisk::Instance().Respond("TaliskIO:VER ", FakeResponse(-102));
        }
    };
    Fake().Respond("ReadFloat24", {0, {1.0F}});
    DeviceSetup setup = Gl66(2);
    setup.Typ = QStringLiteral("GL-84");
    setup.Command = QStringLiteral("PV");
    Poll(setup);
    // The second channel is still read at 16 with index 1. Had the failure wiped out the version,
    // the read would have gone to 17 with index -1, as in the first row of the previous test.
    EXPECT_EQ(Reads(), (Lines{"TaliskIO VER @16", "ReadFloat24 PV@16#0", "TaliskIO VER @16",
                              "ReadFloat24 PV@16#1"}));
}

TEST_F(ConnectDeviceTest, Gl50ChoosesItsIndexByVersionAndShowsOneValue) {
    struct Case {
        std::string version;
        const char* read;
    };
    // Backwards these are "V01.0017" and "V01.0016". Version 17 needs index -1; version 16 and an
    // unreadable version both use 0.
    const Case cases[] = {{"7100.10V", "ReadFloat24 Pv  @16#-1"},
                          {"6100.10V", "ReadFloat24 Pv  @16#0"},
                          {"", "ReadFloat24 Pv  @16#0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Fake().Reset();
        context_.Journal.clear();
        Fake().Respond("TaliskIO:VER ",
                       c.version.empty()
                           ? FakeResponse(-106)
                           : FakeResponse(0, {}, {}, {c.version.begin(), c.version.end()}));
        Fake().Respond("ReadFloat24", {0, {-7.25F}});
        DeviceSetup setup = Gl66(1);
        setup.Typ = QStringLiteral("GL-50 v.02");
        setup.Command = QStringLiteral("Pv  ");
        Poll(setup);
        EXPECT_EQ(Reads(), (Lines{"TaliskIO VER @16", c.read}));
        // There is one value and no "|" after it. -7.25 is expected as -7.2.
        EXPECT_EQ(Effects(), (Lines{"sbros -7.2 ", "paint 50 -7.2 ", "store -7.2 "}));
        // The counter is not cleared between rows, so this covers the rows so far. With no channel
        // loop there is no pause test.
        EXPECT_EQ(context_.KeepPollingCalls, 0);
    }
    // The fake is not reset here, so the version read of the last row still fails. A failed value
    // read then gives dashes, also without "|".
    Fake().Respond("ReadFloat24", {-105});
    context_.Journal.clear();
    DeviceSetup setup = Gl66(1);
    setup.Typ = QStringLiteral("GL50");
    Poll(setup);
    EXPECT_EQ(Effects(), (Lines{"sbros ----", "paint 50 ----", "store ----"}));
}

TEST_F(ConnectDeviceTest, Ieee32FamiliesWalkTheirParameterLists) {
    Fake().Respond("ReadIEEE32", {0, {230.0F}});
    Fake().Respond("ReadStoredDotS", {0, {12.5F}});
    DeviceSetup setup = Gl66(10);
    setup.Typ = QStringLiteral("BD2");
    Poll(setup);
    // The first seven values are read as IEEE32 and the last three with ReadStoredDotS. All ten
    // come from address 16, since the parameter name selects the value and not the address.
    EXPECT_EQ(Reads(),
              (Lines{"ReadIEEE32 in.u1@16#-1", "ReadIEEE32 in.i1@16#-1", "ReadIEEE32 In.S1@16#-1",
                     "ReadIEEE32 In.P1@16#-1", "ReadIEEE32 In.Q1@16#-1", "ReadIEEE32 cos.1@16#-1",
                     "ReadIEEE32 in.F@16#-1", "ReadStoredDotS EVA@16#-1",
                     "ReadStoredDotS EWt@16#-1", "ReadStoredDotS EVAr@16#-1"}));
    EXPECT_EQ(context_.LastRaw.size(), 11U) << "N + 1 raw entries";
    // Index 9 is the tenth value, the last of the stored ones, so values from both read functions
    // land in one list.
    EXPECT_EQ(context_.LastRaw[9], 12.5F);
    EXPECT_EQ(context_.Lines("status").size(), 2U) << "one channel shown, then restored";

    // FL-46: twelve values, three per address, channels 1..4 in the status text.
    Fake().Reset();
    Fake().Respond("ReadIEEE32", {0, {1.0F}});
    context_.Journal.clear();
    setup = Gl66(12);
    setup.Typ = QStringLiteral("FL46");
    Poll(setup);
    const Lines reads = Reads();
    ASSERT_EQ(reads.size(), 12U);
    // The address grows by one after three values: index 4 gives 16 + 4 / 3 = 17, and index 11
    // gives 19.
    EXPECT_EQ(reads[0], "ReadIEEE32 Rd.fV@16#-1");
    EXPECT_EQ(reads[4], "ReadIEEE32 Rd.fF@17#-1");
    EXPECT_EQ(reads[11], "ReadIEEE32 Rd.pF@19#-1");
    const Lines statuses = context_.Lines("status");
    // Twelve channel texts plus the restored one. The number shown runs from 1 to 4 and starts
    // again, so index 4 shows channel 1 although it is read at the second address.
    ASSERT_EQ(statuses.size(), 13U);
    EXPECT_EQ(statuses[3], "status Опрос: GL-66 (канал 4)");
    EXPECT_EQ(statuses[4], "status Опрос: GL-66 (канал 1)");
}

TEST_F(ConnectDeviceTest, Ieee32FamilyWithFewerValuesThanParametersStillShowsAChannel) {
    Fake().Respond("ReadIEEE32", {0, {1.0F}});
    // One value is fewer than the parameter list holds. The walk stops at the value count, and the
    // channel text must still be set.
    DeviceSetup setup = Gl66(1);
    setup.Typ = QStringLiteral("QJ39");
    Poll(setup);
    EXPECT_EQ(Reads(), (Lines{"ReadIEEE32 in.u1@16#-1"}));
    EXPECT_EQ(context_.Lines("status").front(), "status Опрос: GL-66 (канал 1)");
}

TEST_F(ConnectDeviceTest, ConverterFamiliesReadInBulk) {
    struct Case {
        const char* typ;
        int channels;
        const char* call;
    };
    // These types fetch their channels with one library call, named after the type; GL44 and ZN20
    // share theirs. The "@2" is converter channel 3 counted from zero.
    const Case cases[] = {{"GL44", 8, "LN7_ReadGL44_ZN20_T_and_U@2"},
                          {"ZN20", 8, "LN7_ReadGL44_ZN20_T_and_U@2"},
                          {"GL41", 4, "LN7_ReadGL41@2"},
                          {"GL42", 3, "LN7_ReadGL42@2"},
                          {"GL43", 4, "LN7_ReadGL43@2"},
                          {"ZN20A", 8, "LN7_ReadZN20_IU@2"},
                          {"ZN20B", 8, "LN7_ReadZN20_trp@2"},
                          {"ZN20C", 8, "LN7_ReadZN20_res@2"},
                          {"HD-70", 4, "LN7_ReadHd70@2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        Fake().Reset();
        context_.Journal.clear();
        // Responses are registered by function name, so the address part of the log entry is cut
        // off: "LN7_ReadGL41@2" becomes "LN7_ReadGL41". The 24 values are more than any row has
        // channels, so a routine that took them all would fail the size check below.
        Fake().Respond(c.call == std::string("LN7_ReadHd70@2")
                           ? "LN7_ReadHd70"
                           : std::string(c.call).substr(0, std::string(c.call).find('@')),
                       {0, std::vector<float>(24, 25.0F)});
        DeviceSetup setup;
        setup.Typ = QString::fromLatin1(c.typ);
        setup.Interface = QStringLiteral("LN7");
        setup.MaxChannel = c.channels;
        setup.Channel = 3;
        setup.NumPort = 4;
        setup.Timeout = 40;
        EXPECT_EQ(Poll(setup), QString());
        // The converter has its own open and close calls in place of OpenPort and ClosePort. COM4
        // is passed as 3.
        EXPECT_EQ(Fake().CallLog(), (Lines{"SetTimeout@40", "LN7_Open@3", c.call, "LN7_Close@0"}));
        QString expected;
        for (int i = 0; i < c.channels; ++i) {
            expected += QStringLiteral("25.0 |");
        }
        EXPECT_EQ(Effects().back(), "store " + expected.toStdString());
        EXPECT_EQ(context_.LastRaw.size(), static_cast<std::size_t>(c.channels));
        // A bulk read has no gap between channels where a pause could take effect.
        EXPECT_EQ(context_.KeepPollingCalls, 0);
    }
}

TEST_F(ConnectDeviceTest, ConverterInvalidReadingsAndFailures) {
    // The call succeeds, but its values are still judged one by one: -300 is shown as dashes with
    // a raw 0. -0.05 is shown as 0.0 without a minus sign and keeps its raw value, and 1234.5
    // loses its fraction.
    Fake().Respond("LN7_ReadGL41", {0, {25.0F, -300.0F, -0.05F, 1234.5F}});
    DeviceSetup setup;
    setup.Typ = QStringLiteral("GL41");
    setup.Interface = QStringLiteral("LN7");
    setup.MaxChannel = 4;
    setup.Channel = 1;
    Poll(setup);
    EXPECT_EQ(Effects(),
              (Lines{"sbros 25.0 |----|0.0  |1234|", "paint GL_66 25.0 |----|0.0  |1234|",
                     "store 25.0 |----|0.0  |1234|"}));
    EXPECT_EQ(context_.LastRaw, (std::vector<float>{25.0F, 0.0F, -0.05F, 1234.5F}));

    context_.Journal.clear();
    // An error other than silence affects the whole block: four dashes and four raw zeros, still
    // logged and painted.
    Fake().Respond("LN7_ReadGL41", {-106});
    Poll(setup);
    EXPECT_EQ(Effects().back(), "store ----|----|----|----|");
    EXPECT_EQ(context_.LastRaw, (std::vector<float>(4, 0.0F)));

    context_.Journal.clear();
    // -102 leads to the silent mark here too, with nothing logged.
    Fake().Respond("LN7_ReadGL41", {-102});
    Poll(setup);
    EXPECT_EQ(Effects(), (Lines{"paint off  ", "store  "}));
}

TEST_F(ConnectDeviceTest, FixedLayoutFamiliesTable) {
    struct Case {
        // A type may fill several rows, one with good answers and others with a failing parameter.
        const char* typ;
        // The part of a key after the colon names the parameter, so one failing read can be placed
        // among good ones.
        std::vector<std::pair<std::string, FakeResponse>> responses;
        Lines reads;
        Lines effects;
        std::vector<float> raw;
    };
    // The factor is 2. JE-5 doubles 12.5 and 4 but leaves the time 30.5 alone; JE-5A turns 123
    // into 12.3 raw and 24.6 shown. WF-9 and WF-3 ignore the factor. In a WF-3 counter the leading
    // digit gives the decimals, so 20012300 is 123.00; its time 5, 7, 33 becomes 5 * 3600 + 7 * 60
    // + 33 = 18453 raw. NK-1 spreads bits: 0x0805 has bits 0, 2 and 11 set. One failed parameter
    // turns the whole WF-9, JE-5B or WF-3 row into dashes, though the other parameters are still
    // read.
    const Case cases[] = {
        {"WF-9",
         {{"ReadUInt:ceu", {0, {}, {123456}}},
          {"ReadUInt:Ost1", {0, {}, {12345678}}},
          {"ReadUInt:Ost2", {0, {}, {0}}}},
         {"ReadUInt ceu@16#-1", "ReadUInt Ost1@16#-1", "ReadUInt Ost2@16#-1"},
         {"sbros 123456|1.234568E+07|0", "paint WF3 123456|1.234568E+07|0",
          "store 123456|1.234568E+07|0"},
         {123456.0F, 12345678.0F, 0.0F}},
        {"WF-9",
         {{"ReadUInt:Ost1", {-105}}},
         {"ReadUInt ceu@16#-1", "ReadUInt Ost1@16#-1", "ReadUInt Ost2@16#-1"},
         {"sbros ----|----|----", "paint WF3 ----|----|----", "store ----|----|----"},
         {0.0F, 0.0F, 0.0F}},
        {"JE-5",
         {{"ReadJeBCD:dprc", {0, {12.5F}}},
          {"ReadJeBCD:dcur", {0, {4.0F}}},
          {"ReadJeBCD:dtme", {0, {30.5F}}}},
         {"ReadJeBCD dprc@16", "ReadJeBCD dcur@16", "ReadJeBCD dtme@16"},
         {"sbros 25|8|30.5", "paint JE5 25|8|30.5", "store 25|8|30.5"},
         {12.5F, 4.0F, 30.5F}},
        {"JE-5A",
         {{"ReadUInt", {0, {}, {123}}}},
         {"ReadUInt dprc@16#-1", "ReadUInt dcur@16#-1", "ReadUInt dtme@16#-1"},
         {"sbros 24.6 |246 |24.6 ", "paint JE5 24.6 |246 |24.6 ", "store 24.6 |246 |24.6 "},
         {12.3F, 123.0F, 12.3F}},
        {"JE-5B",
         {{"ReadUInt", {0, {}, {50}}}},
         {"ReadUInt dprc@16#-1", "ReadUInt dper@16#-1", "ReadUInt dpls@16#-1"},
         {"sbros 10.0 |100 |100 ", "paint JE5 10.0 |100 |100 ", "store 10.0 |100 |100 "},
         {5.0F, 50.0F, 50.0F}},
        {"JE-5B",
         {{"ReadUInt:dpls", {-101}}},
         {"ReadUInt dprc@16#-1", "ReadUInt dper@16#-1", "ReadUInt dpls@16#-1"},
         {"sbros ----|----|----", "paint JE5 ----|----|----", "store ----|----|----"},
         {0.0F, 0.0F, 0.0F}},
        {"WF-3",
         {{"ReadWf3BCD:dcnt", {0, {}, {2 * 10000000 + 12300}}},
          {"ReadWf3BCD:dspd", {0, {}, {10000000 + 5}}},
          {"ReadDTMR", {0, {}, {5, 7, 33, 120}}}},
         {"ReadWf3BCD dcnt@16", "ReadWf3BCD dspd@16", "ReadDTMR@16"},
         {"sbros 123.00|0.5| 5.07.33.12", "paint WF3 123.00|0.5| 5.07.33.12",
          "store 123.00|0.5| 5.07.33.12"},
         {123.0F, 0.5F, 18453.0F}},
        {"WF-3",
         {{"ReadDTMR", {-103}}},
         {"ReadWf3BCD dcnt@16", "ReadWf3BCD dspd@16", "ReadDTMR@16"},
         {"sbros --------|--------|--------", "paint WF3 --------|--------|--------",
          "store --------|--------|--------"},
         {0.0F, 0.0F, 0.0F}},
        {"LN7B - HD-70",
         {{"ReadIEEE32:PV.Pr", {0, {1.5F}}},
          {"ReadIEEE32:PV.Dr", {0, {1e17F}}},
          {"ReadIEEE32:PV.wE", {0, {-20.0F}}},
          {"ReadIEEE32:PV.Hu", {0, {6000.0F}}}},
         {"ReadIEEE32 PV.Pr@16#-1", "ReadIEEE32 PV.Dr@16#-1", "ReadIEEE32 PV.wE@16#-1",
          "ReadIEEE32 PV.Hu@16#-1"},
         {"sbros 3.0  | . . . .|-40 | . . . .", "paint GL_66 3.0  | . . . .|-40 | . . . .",
          "store 3.0  | . . . .|-40 | . . . ."},
         {1.5F, 1e17F, -20.0F, 6000.0F}},
        {"NK-1",
         {{"ReadUInt", {0, {}, {0x0805}}}},
         {"ReadUInt r.Cn@16#-1"},
         {"sbros 1|0|1|0|0|0|0|0|0|0|0|1|", "paint NK", "store 1|0|1|0|0|0|0|0|0|0|0|1|"},
         {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"NK-1",
         {{"ReadUInt", {-106}}},
         {"ReadUInt r.Cn@16#-1"},
         {"sbros ----|----|----|----|----|----|----|----|----|----|----|----|", "paint NK",
          "store ----|----|----|----|----|----|----|----|----|----|----|----|"},
         std::vector<float>(12, 0.0F)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ + std::string(" ") + c.effects.front());
        Fake().Reset();
        context_.Journal.clear();
        for (const auto& [key, response] : c.responses) {
            Fake().Respond(key, response);
        }
        // The three channels given here have no influence: the HD-70 row still reads four
        // parameters, and NK-1 reports twelve values.
        DeviceSetup setup = Gl66(3);
        setup.Typ = QString::fromLatin1(c.typ);
        // Among these rows only NK-1 reads the configured command; the others use fixed parameter
        // names.
        setup.Command = QStringLiteral("r.Cn");
        setup.Corrector = QStringLiteral("2.0");
        EXPECT_EQ(Poll(setup), QString());
        EXPECT_EQ(Reads(), c.reads);
        EXPECT_EQ(Effects(), c.effects);
        // Raw values are free of the factor and of display limits: HD-70 shows 1e17 and 6000 as
        // dots but passes both on unchanged.
        EXPECT_EQ(context_.LastRaw, c.raw);
        EXPECT_TRUE(context_.Lines("status").empty()) << "fixed layouts leave the status alone";
        EXPECT_EQ(context_.KeepPollingCalls, 0);
    }
}

TEST_F(ConnectDeviceTest, SilentFixedLayoutDevicesStoreTheSilentMark) {
    const char* types[] = {"WF-9", "JE-5",         "JE-5A", "JE-5B",
                           "WF-3", "LN7B - HD-70", "NK-1",  "GL50"};
    for (const char* typ : types) {
        SCOPED_TRACE(typ);
        Fake().Reset();
        context_.Journal.clear();
        // The types use different read functions, so each of these is made silent and the table
        // needs no column for it.
        Fake().Respond("ReadUInt", {-102});
        Fake().Respond("ReadJeBCD", {-102});
        Fake().Respond("ReadWf3BCD", {-102});
        Fake().Respond("ReadDTMR", {-102});
        Fake().Respond("ReadIEEE32", {-102});
        Fake().Respond("ReadFloat24", {-102});
        DeviceSetup setup = Gl66(3);
        setup.Typ = QString::fromLatin1(typ);
        Poll(setup);
        // Silence replaces the whole layout with a single space, and nothing is logged. The same
        // mark serves the channel families, so readers of the stored text need one test.
        EXPECT_EQ(Effects(), (Lines{"paint off  ", "store  "}));
    }
}

TEST_F(ConnectDeviceTest, UnknownTypeKeyEndsTheRunWithoutTouchingTheLine) {
    DeviceSetup setup = Gl66();
    setup.Typ = QStringLiteral("GL-99");
    // An unknown type is an error of the run, not a state of the device, so it is returned and not
    // painted or stored.
    EXPECT_EQ(Poll(setup), QStringLiteral("ConnectDevice: неизвестный тип прибора."));
    // The type is checked before the timeout is set, the first library call of a normal poll.
    EXPECT_TRUE(Fake().Calls().empty());
    EXPECT_TRUE(context_.Journal.empty());
    EXPECT_FALSE(IsPolledDeviceType(QStringLiteral("gl66"))) << "keys are case-sensitive";
}

TEST_F(ConnectDeviceTest, IndexThatIsNotADeviceIsAnError) {
    const ProjectModel model = MakeProject(Gl66());
    // Objects are counted from one: 1 is the interface record, 2 the device, and 3 lies past the
    // end. Both bad indexes must be refused before any library call.
    EXPECT_FALSE(ConnectDevice(model, 1, context_, library_).isEmpty()) << "an interface";
    EXPECT_FALSE(ConnectDevice(model, 3, context_, library_).isEmpty()) << "past the end";
    EXPECT_TRUE(Fake().Calls().empty());
}

TEST_F(ConnectDeviceTest, MissingLibraryIsReturnedAsTheRunsError) {
    // Load() hands back an object even though the file does not exist; the failure comes out as
    // the returned text of the first poll.
    const TaliskLibrary missing =
        TaliskLibrary::Load({QStringLiteral("/nonexistent/libtalisk_io.so")});
    const QString error = ConnectDevice(MakeProject(Gl66()), kDeviceIndex, context_, missing);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось загрузить библиотеку")))
        << error.toStdString();
    // The stored values are left as they were, with neither a busy nor a silent mark.
    EXPECT_TRUE(context_.Lines("store").empty());
}

TEST_F(ConnectDeviceTest, EveryCatalogueTypeHasARoutine) {
    const DeviceCatalogue catalogue;
    int types = 0;
    for (int slot = 1; slot <= catalogue.lastSlot(); ++slot) {
        // Slots without a type are gaps in the catalogue and are skipped.
        if (!catalogue[slot].Typ.isEmpty()) {
            ++types;
            EXPECT_TRUE(IsPolledDeviceType(catalogue[slot].Typ))
                << catalogue[slot].Typ.toStdString();
        }
    }
    // The exact count keeps the loop from passing on an empty catalogue. It has to be changed
    // together with the catalogue when a type is added, and the new type needs a routine.
    EXPECT_EQ(types, 48);
    // These names are checked directly and do not enter the count.
    for (const char* typ : {"LN7B - GL91", "LN7B - GL93", "LN7B - GL94"}) {
        EXPECT_TRUE(IsPolledDeviceType(QString::fromLatin1(typ))) << typ;
    }
}

} // namespace
} // namespace ksv::families
