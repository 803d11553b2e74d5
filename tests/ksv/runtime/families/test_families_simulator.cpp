// Every family routine through the real libtalisk_io.so against talisk-sim on
// pseudo-terminals: the texts each family stores, the busy-port and silent-device
// markers, and a stop requested during a slow multi-channel read.
#include "recording_context.h"

#include "simulator_process.h"

#include <device_access/taliskio.h>
#include <families/connect_device.h>
#include <families/value_text.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ksv::families {
namespace {

using testing::DeviceSetup;
using testing::kDeviceIndex;
using testing::MakeProject;
using testing::RecordingContext;

// The QJ-39 reads 29 parameters at one address.
const char* const kQj39Parameters[] = {
    "in.u1", "in.u2", "in.u3", "in.i1", "in.i2", "in.i3", "In.S1", "In.S2", "In.S3", "In.P1",
    "In.P2", "In.P3", "In.Q1", "In.Q2", "In.Q3", "cos.1", "cos.2", "cos.3", "in.F",  "vB.12",
    "vB.23", "vB.31", "vRM.1", "vRM.2", "vRM.3", "Uk.hi", "Uk.lo", "Ik.hi", "Ik.lo"};

// The tests below expect results worked out from this text, so change addresses and values
// together with them. The gaps matter too: nobody answers on COM1 at 20, 35 or 99. The stop test
// needs 20 empty, the GL-61 case has to get from 34 to 36, and the silent-device test polls 99.
std::string PlantConfig() {
    std::string config = R"(
# COM1: 8-bit addresses, one instrument per address.
[instrument gl66-1]
port = COM1
address = 16
param = rEAd ieee32 tm=1 value=12.3
[instrument gl66-2]
port = COM1
address = 17
param = rEAd ieee32 tm=1 value=-5
[instrument gl66-3 without time mark]
port = COM1
address = 18
param = rEAd ieee32 value=7
[instrument slow]
port = COM1
address = 19
delay = 800
param = rEAd ieee32 tm=1 value=1

[instrument gl61-1]
port = COM1
address = 30
param = rEAd ieee32 tm=1 value=1
[instrument gl61-2]
port = COM1
address = 31
param = rEAd ieee32 tm=1 value=2
[instrument gl61-3]
port = COM1
address = 32
param = rEAd ieee32 tm=1 value=3
[instrument gl61-4]
port = COM1
address = 33
param = rEAd ieee32 tm=1 value=4
[instrument gl61-5]
port = COM1
address = 34
param = rEAd ieee32 tm=1 value=5
[instrument gl61-6]
port = COM1
address = 36
param = rEAd ieee32 tm=1 value=6

[instrument ln7b-1]
port = COM1
address = 40
param = PV ieee32 value=20.5
[instrument ln7b-2]
port = COM1
address = 41
param = PV ieee32 value=21

[instrument gl80 old firmware]
port = COM1
address = 50
param = VER text text=V01.0012
param = PV float24 index=0-1 value=33.5
[instrument gl82 new firmware 1]
port = COM1
address = 52
param = VER text text=V01.0016
param = LuPV float24 value=-1.5
[instrument gl82 new firmware 2]
port = COM1
address = 53
param = LuPV float24 value=2.5
[instrument gl81 V01.0018]
port = COM1
address = 55
param = VER text text=V01.0018
param = LuPV float24 value=44

[instrument gl50 newer]
port = COM1
address = 60
param = VER text text=V01.0017
param = Pv float24 value=150.5
[instrument gl50 older]
port = COM1
address = 61
param = VER text text=V01.0016
param = Pv float24 index=0 value=99

[instrument wf9]
port = COM1
address = 70
param = ceu int2 value=100
param = Ost1 int2 value=1200
param = Ost2 int4 value=800
[instrument wf3]
port = COM1
address = 71
param = dcnt wf3bcd value=20012300
param = dspd wf3bcd value=120
param = DTMR dtmr value=36453.5
[instrument je5]
port = COM1
address = 72
param = dprc jebcd value=50.5
param = dcur jebcd value=12.5
param = dtme jebcd value=99.9
[instrument je5a]
port = COM1
address = 73
param = dprc int2 value=505
param = dcur int2 value=12
param = dtme int2 value=300
[instrument je5b]
port = COM1
address = 74
param = dprc int2 value=505
param = dper int2 value=60
param = dpls int2 value=1000
[instrument nk1]
port = COM1
address = 75
param = r.Cn int2 value=2053

[instrument qj33]
port = COM1
address = 80
param = in.u1 ieee32 value=230
param = in.i1 ieee32 value=5
param = In.S1 ieee32 value=1.2
param = In.P1 ieee32 value=1.1
param = In.Q1 ieee32 value=0.4
param = cos.1 ieee32 value=0.9
param = in.F ieee32 value=50
[instrument bd2]
port = COM1
address = 81
param = in.u1 ieee32 value=230
param = in.i1 ieee32 value=5
param = In.S1 ieee32 value=1.2
param = In.P1 ieee32 value=1.1
param = In.Q1 ieee32 value=0.4
param = cos.1 ieee32 value=0.9
param = in.F ieee32 value=50
param = EVA storeddot places=1 value=100.5
param = EWt storeddot value=42
param = EVAr storeddot places=2 value=7.5
[instrument fl45]
port = COM1
address = 82
param = Rd.fV ieee32 value=1.5
param = Rd.fF ieee32 value=2.5
param = Rd.pF ieee32 value=3.5
[instrument qj31]
port = COM1
address = 83
param = in.u1 ieee32 value=220
param = in.F ieee32 value=49.9
[instrument qj32]
port = COM1
address = 84
param = in.i1 ieee32 value=4.2
param = in.F ieee32 value=50.1

[instrument refuses]
port = COM1
address = 91
param = rEAd ieee32 value=1 fault=device-error:40

# COM2: 11-bit addresses.
[instrument ln7b hd70]
port = COM2
address = 1002
address-bits = 11
param = PV.Pr ieee32 value=101.3
param = PV.Dr ieee32 value=12.5
param = PV.wE ieee32 value=45
param = PV.Hu ieee32 value=0.8

# COM3..COM11: one LN7 converter each.
[converter gl41]
port = COM3
family = gl41
value = 1 value=25
value = 2 value=-10.5
value = 3 value=100
value = 4 invalid
[converter gl42]
port = COM4
family = gl42
value = 1 value=1
value = 2 value=2
value = 3 value=3
[converter gl43]
port = COM5
family = gl43
value = 1 value=11
value = 2 value=12
value = 3 value=13
value = 4 value=14
[converter gl44]
port = COM6
family = gl44
value = 1 value=1
value = 2 value=2
value = 3 value=3
value = 4 value=4
value = 5 value=5
value = 6 value=6
value = 7 value=7
value = 8 value=1500.5
[converter zn20 current and voltage]
port = COM7
family = zn20-iu
value = 1 value=4.5
value = 2 value=20
[converter zn20 thermocouple]
port = COM8
family = zn20-trp
value = 1 value=300
value = 2 value=-5
[converter zn20 resistance]
port = COM9
family = zn20-res
value = 1 value=100.5
[converter hd70]
port = COM10
family = hd70
value = 1 value=100
value = 2 value=-100
value = 3 invalid
value = 4 invalid
[converter silent]
port = COM11
family = gl41
fault = silent
)";
    // The raw string ends with a newline, so this header starts on its own line and closes the
    // silent converter's section. Without a header of its own, the generated parameters would land
    // in that converter.
    config += "[instrument qj39]\nport = COM1\naddress = 85\n";
    // Values follow the table order: in.u1 gets 1, in.u2 gets 2 and Ik.lo gets 29. With no value
    // repeated, a parameter read out of order or twice shows up in the expected text.
    int value = 1;
    for (const char* parameter : kQj39Parameters) {
        config +=
            "param = " + std::string(parameter) + " ieee32 value=" + std::to_string(value++) + "\n";
    }
    return config;
}

// One simulator serves the whole suite, while gtest builds a new fixture, and so a new context_,
// for each test. The simulator's stderr text therefore keeps growing from test to test, and a test
// that inspects it must cut off the earlier part.
class FamiliesSimulatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        talisk::test::SimulatorProcess::Options options;
        options.verbose = true; // the trace shows which addresses were asked
        simulator_ = new talisk::test::SimulatorProcess(PlantConfig(), options);
        // The port map path comes from the simulator, so the simulator has to exist first. The
        // variable has to be in place before a test opens a port, because COM1 to COM11 are
        // pseudo-terminals known through that map.
        ports_ = new talisk::test::ScopedEnv("TALISK_PORTS", simulator_->portMapPath());
        // Checked once here, a library that did not load is reported with its own load error, not
        // as a series of wrong texts from the tests.
        ASSERT_TRUE(TaliskLibrary::Default().IsLoaded())
            << TaliskLibrary::Default().LoadError().toStdString();
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the variable holding the simulator's path goes before the
        // simulator itself.
        delete ports_;
        delete simulator_;
        ports_ = nullptr;
        simulator_ = nullptr;
    }

    // Polls the device and returns the LastValues it stored ("<none>" when it stored none).
    std::string Poll(const DeviceSetup& setup) {
        // The context lives through all the cases of a test. Without clearing, a poll that stored
        // nothing would return the text of the case before it.
        context_.Journal.clear();
        const QString error = ConnectDevice(MakeProject(setup), kDeviceIndex, context_);
        // EXPECT is needed here because gtest's ASSERT macros work only in functions returning
        // void. A null and an empty QString compare equal, so either one counts as no error.
        EXPECT_EQ(error, QString()) << error.toStdString();
        const auto stores = context_.Lines("store ");
        // Only the last store counts when there are several. Dropping the six characters of "store
        // " keeps the blanks of the value itself, so "store " followed by one space gives " ".
        return stores.empty() ? "<none>" : stores.back().substr(6);
    }
    // Call it after Poll, which empties the journal and fills it again. Unlike Poll it returns the
    // whole line, prefix included, so the expected texts also cover the word that follows "paint".
    std::string Painted() const {
        const auto paints = context_.Lines("paint ");
        return paints.empty() ? "<none>" : paints.back();
    }

    static inline talisk::test::SimulatorProcess* simulator_ = nullptr;
    static inline talisk::test::ScopedEnv* ports_ = nullptr;
    RecordingContext context_;
};

// The port number stays at the default of DeviceSetup, so a device on another line must set
// NumPort afterwards, as the HD-70 case does with 2. addr is the first channel's address; whether
// further channels use the next addresses or other parameters at the same one depends on the
// family.
DeviceSetup Serial(const char* typ, std::int32_t addr, int channels, const char* command) {
    DeviceSetup setup;
    setup.Typ = QString::fromLatin1(typ);
    setup.Addr = addr;
    setup.MaxChannel = channels;
    setup.Command = QString::fromLatin1(command);
    setup.Settings = QStringLiteral("9600,N,8,1");
    setup.InterfaceMode = kConverterAutomatic;
    return setup;
}

// Converter devices are told apart by port, not by address, and have no parameter name, hence the
// cleared command. Reading starts at channel 1 and channels gives how many texts are expected,
// even where the plant defines fewer values.
DeviceSetup Converter(const char* typ, int port, int channels) {
    DeviceSetup setup;
    setup.Typ = QString::fromLatin1(typ);
    setup.Interface = QStringLiteral("LN7");
    setup.NumPort = port;
    setup.Channel = 1;
    setup.MaxChannel = channels;
    setup.Command.clear();
    return setup;
}

// Each case checks two texts, because they can differ: GL-81 stores "44.0 |" but paints "44.0 "
// without the bar, and NK-1 paints no value at all.
TEST_F(FamiliesSimulatorTest, SerialFamiliesStoreTheirTexts) {
    struct Case {
        DeviceSetup setup;
        const char* lastValues;
        const char* painted;
    };
    // The instrument at 18 answers without a time mark, so GL66 shows dashes for its third
    // channel. XQ-6 polls the same three addresses and must accept that answer as 7.0.
    DeviceSetup gl66 = Serial("GL66", 16, 3, "rEAd");
    gl66.InterfaceMode = kConverterRtsKeyed; // keyed transmitter: paced characters
    // Commands shorter than four characters are padded with spaces: "PV  " reads the parameter the
    // plant calls PV.
    DeviceSetup ln7bSingle = Serial("LN7B - GL41", 40, 1, "PV  ");
    DeviceSetup hd70 = Serial("LN7B - HD-70", 1002, 4, "PV.Pr");
    hd70.NumPort = 2;
    // Address 1002 does not fit in 8 bits, so the length must be set along with it. All four
    // channels are at this one address and differ in parameter: PV.Pr, PV.Dr, PV.wE and PV.Hu.
    hd70.AddrLen = 11;
    DeviceSetup corrected = Serial("GL-67", 17, 1, "rEAd");
    // The factor is applied before formatting: -5 x 2.0 gives -10, shown as "-10 " with no
    // decimal.
    corrected.Corrector = QStringLiteral("2.0");
    // The command is not always what gets read: GL-81 is set up with PV, but at version V01.0018
    // the plant offers only LuPV. Some texts are derived: NK-1's 2053 is 2048 + 4 + 1, so
    // positions 1, 3 and 12 show 1; WF-3's 36453.5 seconds are 10 h 7 min 33.5 s; JE-5A's 505 is
    // shown as 50.5, in tenths.
    const Case cases[] = {
        {gl66, "12.3 |-5.0 |----|", "paint GL_66 12.3 |-5.0 |----|"},
        {corrected, "-10 |", "paint GL_66 -10 |"},
        {Serial("XQ-6", 16, 3, "rEAd"), "12.3 |-5.0 |7.0  |", "paint GL_66 12.3 |-5.0 |7.0  |"},
        {Serial("GL-61", 30, 6, "rEAd"), "1.0  |2.0  |3.0  |4.0  |5.0  |6.0  |",
         "paint GL_66 1.0  |2.0  |3.0  |4.0  |5.0  |6.0  |"},
        {Serial("LN7B - GL44", 40, 2, "PV  "), "20.5 |21.0 |", "paint GL_66 20.5 |21.0 |"},
        {ln7bSingle, "20.5 ", "paint 50 20.5 "},
        {Serial("GL-80", 50, 2, "PV  "), "33.5 |33.5 |", "paint GL_66 33.5 |33.5 |"},
        {Serial("GL-82", 52, 2, "LuPV"), "-1.5 |2.5  |", "paint GL_66 -1.5 |2.5  |"},
        {Serial("GL-81", 55, 1, "PV  "), "44.0 |", "paint 50 44.0 "},
        {Serial("GL50", 60, 1, "Pv  "), "150.5", "paint 50 150.5"},
        {Serial("GL-50 v.02", 61, 1, "Pv  "), "99.0 ", "paint 50 99.0 "},
        {Serial("WF-9", 70, 3, "Dcnt"), "100|1200|800", "paint WF3 100|1200|800"},
        {Serial("WF-3", 71, 3, "Dcnt"), "123.00|120|10.07.33.50",
         "paint WF3 123.00|120|10.07.33.50"},
        {Serial("JE-5", 72, 3, "Dprc"), "50.5|12.5|99.9", "paint JE5 50.5|12.5|99.9"},
        {Serial("JE-5A", 73, 3, "Dprc"), "50.5 |12.0 |30.0 ", "paint JE5 50.5 |12.0 |30.0 "},
        {Serial("JE-5B", 74, 6, "Dprc"), "50.5 |60.0 |1000", "paint JE5 50.5 |60.0 |1000"},
        {Serial("NK-1", 75, 12, "r.Cn"), "1|0|1|0|0|0|0|0|0|0|0|1|", "paint NK"},
        {Serial("QJ33", 80, 7, "in.u1"), "230 |5.0  |1.2  |1.1  |0.4  |0.9  |50.0 |",
         "paint GL_66 230 |5.0  |1.2  |1.1  |0.4  |0.9  |50.0 |"},
        {Serial("BD2", 81, 10, "in.u1"),
         "230 |5.0  |1.2  |1.1  |0.4  |0.9  |50.0 |100.5|42.0 |7.5  |",
         "paint GL_66 230 |5.0  |1.2  |1.1  |0.4  |0.9  |50.0 |100.5|42.0 |7.5  |"},
        {Serial("FL45", 82, 3, "Rd.fV"), "1.5  |2.5  |3.5  |", "paint GL_66 1.5  |2.5  |3.5  |"},
        {Serial("QJ31", 83, 2, "in.u1"), "220 |49.9 |", "paint GL_66 220 |49.9 |"},
        {Serial("QJ32", 84, 2, "in.i1"), "4.2  |50.1 |", "paint GL_66 4.2  |50.1 |"},
        {hd70, "101.3|12.5 |45.0 |0.8  ", "paint GL_66 101.3|12.5 |45.0 |0.8  "},
        // A device that refuses the parameter is not silent: its channel shows dashes.
        {Serial("GL65", 91, 1, "rEAd"), "----|", "paint GL_66 ----|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.Typ.toStdString());
        // Poll must come before Painted, which only reads the journal this poll leaves behind.
        EXPECT_EQ(Poll(c.setup), c.lastValues);
        EXPECT_EQ(Painted(), c.painted);
    }
}

// The expected text is built with the formatter under its own tests elsewhere, so this test is
// about the order and number of parameters. The bound 29 must follow the length of
// kQj39Parameters.
TEST_F(FamiliesSimulatorTest, Qj39ReadsItsTwentyNineParameters) {
    std::string expected;
    for (int value = 1; value <= 29; ++value) {
        expected += BytToString(static_cast<float>(value), 1.0).toStdString() + "|";
    }
    EXPECT_EQ(Poll(Serial("QJ39", 85, 29, "in.u1")), expected);
}

TEST_F(FamiliesSimulatorTest, ConverterFamiliesStoreTheirTexts) {
    struct Case {
        DeviceSetup setup;
        const char* lastValues;
    };
    // A value marked invalid in the plant shows dashes, but a channel the plant does not define
    // shows 0.0: ZN20A has two values and six zeros after them. Plain ZN20 is polled on the GL44
    // converter's port and must give the same eight texts.
    const Case cases[] = {
        {Converter("GL41", 3, 4), "25.0 |-10.5|100 |----|"},
        {Converter("GL42", 4, 3), "1.0  |2.0  |3.0  |"},
        {Converter("GL43", 5, 4), "11.0 |12.0 |13.0 |14.0 |"},
        {Converter("GL44", 6, 8), "1.0  |2.0  |3.0  |4.0  |5.0  |6.0  |7.0  |1500|"},
        {Converter("ZN20", 6, 8), "1.0  |2.0  |3.0  |4.0  |5.0  |6.0  |7.0  |1500|"},
        {Converter("ZN20A", 7, 8), "4.5  |20.0 |0.0  |0.0  |0.0  |0.0  |0.0  |0.0  |"},
        {Converter("ZN20B", 8, 8), "300 |-5.0 |0.0  |0.0  |0.0  |0.0  |0.0  |0.0  |"},
        {Converter("ZN20C", 9, 8), "100.5|0.0  |0.0  |0.0  |0.0  |0.0  |0.0  |0.0  |"},
        {Converter("HD-70", 10, 4), "100 |-100|----|----|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.Typ.toStdString());
        EXPECT_EQ(Poll(c.setup), c.lastValues);
        EXPECT_EQ(Painted(), "paint GL_66 " + std::string(c.lastValues));
    }
}

TEST_F(FamiliesSimulatorTest, SilentDevicesStoreABlank) {
    // Three serial families ask address 99, where nobody is, and one converter is configured to
    // stay silent. The result is a single blank for the whole device, not dashes per channel as
    // for the instrument at 91 that answers with an error.
    const DeviceSetup cases[] = {Serial("GL66", 99, 8, "rEAd"), Serial("WF-9", 99, 3, "Dcnt"),
                                 Serial("GL-80", 99, 2, "PV  "), Converter("GL41", 11, 4)};
    for (const DeviceSetup& setup : cases) {
        SCOPED_TRACE(setup.Typ.toStdString());
        EXPECT_EQ(Poll(setup), " ");
        EXPECT_EQ(Painted(), "paint off  ");
        EXPECT_TRUE(context_.Lines("sbros").empty());
    }
}

TEST_F(FamiliesSimulatorTest, PortThatCannotBeOpenedStoresX) {
    // COM1 held by another thread's open port (the library opens lines exclusively).
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // Starts non-zero so that only a real success reported by the holder can pass the check for 0.
    std::int32_t holderResult = 1;
    std::thread holder([&] {
        TaliskIO io;
        const std::int32_t result =
            io.OpenPortWithSettings(1, QStringLiteral("9600,N,8,1"), kConverterAutomatic);
        // The lock is taken only after the port is open, so held can't be seen as true before the
        // outcome is known. The wait below gives the mutex back, which lets the test thread go on
        // while io keeps the port.
        std::unique_lock lock(mutex);
        holderResult = result;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        // The flag is tested as well as the signal, so a notification sent before this wait began
        // is not lost and a spurious wake-up does no harm.
        changed.wait(lock, [&] { return held; });
    }
    ASSERT_EQ(holderResult, 0);
    EXPECT_EQ(Poll(Serial("GL66", 16, 3, "rEAd")), "X");
    EXPECT_EQ(Painted(), "paint off X");
    EXPECT_EQ(Poll(Serial("WF-9", 70, 3, "Dcnt")), "X");
    EXPECT_FALSE(TaliskIO::CanOpenPort(1));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    // The holder's io is destroyed when its function ends, so only after the join is the port sure
    // to be closed and the next check meaningful.
    holder.join();
    EXPECT_TRUE(TaliskIO::CanOpenPort(1)) << "the holder's end closed the port";

    // A port the port map does not know and no device file behind it.
    DeviceSetup absent = Converter("GL41", 40, 4);
    EXPECT_EQ(Poll(absent), "X");
    EXPECT_FALSE(TaliskIO::CanOpenPort(40));
}

// Lets a test thread wait until the routine has been allowed to read a channel.
class ObservedContext : public RecordingContext {
public:
    bool KeepPolling() override {
        // The answer is fetched before the count is published. A thread woken by the second answer
        // may then clear Keep without changing that answer, so channel 2 is still read and only
        // the third question gets a no.
        const bool keep = RecordingContext::KeepPolling();
        std::lock_guard lock(mutex_);
        answered_ = KeepPollingCalls;
        changed_.notify_all();
        return keep;
    }
    void WaitForKeepPollingAnswers(int count) {
        std::unique_lock lock(mutex_);
        // Uses at least, not equal: polling may have moved on before the waiter gets to run.
        changed_.wait(lock, [&] { return answered_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int answered_ = 0;
};

TEST_F(FamiliesSimulatorTest, StopDuringASlowChannelTakesEffectAtTheNextChannel) {
    // Channels at 18 (fast), 19 (answers after 800 ms), 20 (nobody: would be silent).
    // The interface's extra time-out keeps the slow answer within the read time-out.
    DeviceSetup setup = Serial("XQ-6", 18, 3, "rEAd");
    // Must exceed the 800 ms delay of the instrument at 19, or channel 2 would time out before its
    // answer came.
    setup.Timeout = 1000;
    ObservedContext context;
    // Earlier tests also poll address 18, so only text added after this point proves what this
    // poll asked.
    const std::string before = simulator_->stderrText();
    // The operator presses Stop from another thread once channel 2 is being read.
    std::thread operatorThread([&context] {
        // The second answer comes just before channel 2 is read, and that read lasts 800 ms. Keep
        // is cleared inside this window, well before the third question.
        context.WaitForKeepPollingAnswers(2);
        context.Keep = false;
    });
    const QString error = ConnectDevice(MakeProject(setup), kDeviceIndex, context);
    operatorThread.join();
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(context.Lines("store").empty()) << "LastValues stays as it was";
    EXPECT_TRUE(context.Lines("sbros").empty());
    EXPECT_TRUE(context.Lines("paint").empty());
    // The status already names channel 3, though it was not read: it is set before the question
    // that ends the poll. XQ-6 appears here under the GL-66 name.
    EXPECT_EQ(context.Status, QStringLiteral("Опрос: GL-66 (канал 3)")) << "not restored";
    // Channel 1 (address 18 = 0x12, frame text "#HIHG...") was asked, the third channel
    // (address 20 = 0x14, "#HKHG...") never was; and the port is free again.
    const std::string trace = simulator_->stderrText().substr(before.size());
    EXPECT_NE(trace.find("#HIHG"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("#HKHG"), std::string::npos) << trace;
    EXPECT_TRUE(TaliskIO::CanOpenPort(1));
    EXPECT_EQ(context.KeepPollingCalls, 3) << "asked before channels 1, 2 and 3";
    // Address 19 is 0x13, and the frame writes each hex digit as a letter counted from G: 1 is H
    // and 3 is J.
    EXPECT_NE(trace.find("#HJHG"), std::string::npos) << "channel 2 was read to its end";
}

} // namespace
} // namespace ksv::families
