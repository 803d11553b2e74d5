/*
 * Feeds configuration text to ParseConfig, or a path to LoadConfigFile, and checks either the
 * resulting model or the exact error messages. A result carries a list of errors and an optional
 * config: one complete text is compared with the model part by part, and a table of faulty texts
 * drives a parameterized suite in which the config must be absent and the first error must match
 * word for word. The messages include line numbers, so moving a line inside a test text can change
 * the expected result. Other tests cover disk reads and error order.
 */
#include "codec.h"
#include "sim_config.h"

#include <gtest/gtest.h>

namespace talisk::sim {
namespace {

// The checks below index ports, instruments and parameters by the order of the lines here, so an
// inserted line can shift them. COM2 and COM3 have no port section; the far instrument and the
// converter bring them in.
constexpr const char* kGoodConfig = R"(# plant
port-map = ports.conf

[port COM1]
pace = 9600,E,8,2   # 12 bits a character

[instrument meter]
port = COM1
address = 16
delay = 20
fault = bad-crc times=2
param = rEAd float24 value=123.456
param = PV ieee32 tm=300 shape=sine mid=20 amp=5 period=60 fault=silent
param = r.Cn int2 index=2-4 shape=ramp from=0 to=100 period=10 readonly
param = "VER " text text="V01.0016"
param = EVA storeddot places=1 value=-12.3
param = RTC rtc fields=3 lowest=1

[instrument far]
port = COM2
address = 1001
address-bits = 11
param = PV ieee32 shape=walk start=5 step=1 min=0 max=10 seed=7 fault=exception:0x0D07 delay=500

[converter]
port = COM3
channel = 4
family = zn20-iu
decimals = 2
value = 1 value=12.5
value = 17 invalid
fault = bad-echo times=1
)";

TEST(SimConfig, ReadsEveryPartOfAGoodFile) {
    const auto result = ParseConfig(kGoodConfig, "sim.conf");
    // The streamed part runs only when the assertion fails, so front() is not called on an empty
    // list. Stopping here also keeps the next line from dereferencing an absent config.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    const SimConfig& config = *result.config;
    EXPECT_EQ(config.portMapPath, "ports.conf");

    ASSERT_EQ(config.ports.size(), 3u);
    EXPECT_EQ(config.ports[0].com, 1);
    ASSERT_TRUE(config.ports[0].pacing);
    EXPECT_EQ(config.ports[0].pacing->baud, 9600);
    // One start bit, 8 data bits, one parity bit for E and 2 stop bits make the 12.
    EXPECT_DOUBLE_EQ(config.ports[0].pacing->bitsPerCharacter, 12.0);
    EXPECT_FALSE(config.ports[1].pacing); // COM2 exists only through its instrument

    ASSERT_EQ(config.instruments.size(), 2u);
    const InstrumentSpec& meter = config.instruments[0];
    EXPECT_EQ(meter.label, "meter");
    EXPECT_EQ(meter.address, 16);
    EXPECT_FALSE(meter.elevenBit);
    EXPECT_EQ(meter.delayMs, 20);
    ASSERT_TRUE(meter.fault);
    EXPECT_EQ(meter.fault->kind, FaultKind::BadCrc);
    EXPECT_EQ(meter.fault->times, 2);

    // The index range expands to one parameter per index.
    ASSERT_EQ(meter.parameters.size(), 8u);
    // Parameters keep file order after the expansion: rEAd is 0, PV 1, r.Cn takes 2 to 4 for its
    // indexes 2 to 4, and VER, EVA and RTC follow at 5, 6 and 7.
    const ParameterSpec& read = meter.parameters[0];
    EXPECT_EQ(read.hash, 0x8784);
    EXPECT_EQ(read.encoding, Encoding::Float24);
    EXPECT_EQ(read.shape.kind, ShapeKind::Constant);
    EXPECT_DOUBLE_EQ(read.shape.value, 123.456);

    const ParameterSpec& pv = meter.parameters[1];
    EXPECT_EQ(pv.hash, 0xB8DF);
    EXPECT_EQ(pv.timeMark, 300);
    EXPECT_EQ(pv.shape.kind, ShapeKind::Sine);
    ASSERT_TRUE(pv.fault);
    EXPECT_EQ(pv.fault->kind, FaultKind::Silent);

    for (int i = 0; i < 3; ++i) {
        const ParameterSpec& entry = meter.parameters[2 + static_cast<std::size_t>(i)];
        EXPECT_EQ(entry.hash, 0x2D26);
        EXPECT_EQ(entry.index, 2 + i);
        EXPECT_TRUE(entry.readOnly);
    }
    // Neighbouring entries of one index range get different phases, so their ramps do not show the
    // same value at the same moment.
    EXPECT_NE(meter.parameters[2].shape.phase, meter.parameters[3].shape.phase);

    const ParameterSpec& version = meter.parameters[5];
    // Quotes keep the trailing space in the stored name, yet the hash equals that of the unpadded
    // name: the space at the end does not count towards it.
    EXPECT_EQ(version.name, "VER ");
    EXPECT_EQ(version.hash, io::NameHash("VER"));
    EXPECT_EQ(version.text, "V01.0016");
    EXPECT_EQ(meter.parameters[6].places, 1);
    EXPECT_EQ(meter.parameters[7].clockFields, 3);
    EXPECT_EQ(meter.parameters[7].clockLowest, 1);

    const InstrumentSpec& far = config.instruments[1];
    EXPECT_TRUE(far.elevenBit);
    EXPECT_EQ(far.address, 1001);
    const ParameterSpec& walk = far.parameters[0];
    EXPECT_EQ(walk.shape.kind, ShapeKind::Walk);
    EXPECT_EQ(walk.shape.seed, 7u);
    ASSERT_TRUE(walk.fault);
    EXPECT_EQ(walk.fault->kind, FaultKind::Exception);
    EXPECT_EQ(walk.fault->exceptionKey, 0x0D07);
    EXPECT_EQ(walk.delayMs, 500);

    ASSERT_EQ(config.converters.size(), 1u);
    const ConverterSpec& converter = config.converters[0];
    EXPECT_EQ(converter.com, 3);
    EXPECT_EQ(converter.channel, 4);
    EXPECT_EQ(converter.family, ConverterFamily::Zn20Iu);
    EXPECT_EQ(converter.decimals, 2);
    // Outputs are looked up by the number written in the file, not by position. at() throws for a
    // missing number, which fails the test.
    EXPECT_DOUBLE_EQ(converter.outputs.at(1).shape.value, 12.5);
    EXPECT_TRUE(converter.outputs.at(17).invalid);
    EXPECT_EQ(converter.fault->kind, FaultKind::BadEcho);
}

// Reads a real file from disk, so adding or removing a port in the example means changing the
// count here.
TEST(SimConfig, TheDocumentedExampleLoads) {
    const auto result = LoadConfigFile(TALISK_SIM_EXAMPLE_CONFIG);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    ASSERT_TRUE(result.config);
    EXPECT_EQ(result.config->ports.size(), 3u);
}

// No line was read, so the message has the path but no line number. The count of one shows that
// parsing does not go on with empty text, which would add the complaint about a configuration
// without a port.
TEST(SimConfig, AMissingFileIsNamed) {
    const auto result = LoadConfigFile("/nonexistent/sim.conf");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "/nonexistent/sim.conf: cannot be read");
}

struct BadConfig {
    const char* text;
    const char* message; // the first error, in full
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadConfig. Without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const BadConfig& config, std::ostream* out) {
    *out << config.message;
}

class SimConfigErrors : public testing::TestWithParam<BadConfig> {};

// Only the first error is compared; a text may cause more. The comparison is exact, so a reworded
// message or a changed list of expected keys needs the matching row updated.
TEST_P(SimConfigErrors, NameFileLineAndProblem) {
    const auto result = ParseConfig(GetParam().text, "sim.conf");
    EXPECT_FALSE(result.config);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors.front(), GetParam().message);
}

#define INSTRUMENT "[instrument]\nport = COM1\naddress = 16\n"

// A problem in one key is reported at that key's line, a missing key at the section header, and so
// is address 300, whose limit depends on address-bits. Range checks look at the extremes of a
// shape: the storeddot sine has mid=0, but amp=20000 takes it past 9999. PV and pv clash because
// their hashes are equal. Instruments are compared by the address bytes they put on the line:
// 11-bit address 1000 is 8 times 125 and produces the same bytes as 8-bit address 125.
INSTANTIATE_TEST_SUITE_P(
    Table, SimConfigErrors,
    testing::Values(
        BadConfig{"", "sim.conf:1: the configuration defines no port"},
        BadConfig{"colour = red\n",
                  "sim.conf:1: unknown key 'colour' before the first section (expected "
                  "port-map)"},
        BadConfig{"[widget]\n",
                  "sim.conf:1: unknown section 'widget' (expected port, instrument or converter)"},
        BadConfig{"[port COM0]\n",
                  "sim.conf:1: a port section is written [port COMn] with n from 1 to 256"},
        BadConfig{"[port COM1\n", "sim.conf:1: a section header must end with ']'"},
        BadConfig{"[port COM1]\npace = 9600,X,8,1\n",
                  "sim.conf:2: pace: parity must be N, E or O, got 'X'"},
        BadConfig{"[port COM1]\n[port COM1]\n",
                  "sim.conf:2: COM1 already has a port section at line 1"},
        BadConfig{"[instrument]\nport = COM1\n",
                  "sim.conf:1: instrument 'instrument at line 1' needs 'address = n'"},
        BadConfig{"[instrument]\nport = COM1\naddress = 300\n",
                  "sim.conf:1: address 300 does not fit 8 bits (0..255)"},
        BadConfig{INSTRUMENT "address = 17\n",
                  "sim.conf:4: 'address' is given twice in this section"},
        BadConfig{INSTRUMENT "speed = 9600\n",
                  "sim.conf:4: unknown key 'speed' in an instrument section (expected port, "
                  "address, address-bits, fault, delay, param)"},
        BadConfig{INSTRUMENT "param = PV\n",
                  "sim.conf:4: param needs a name and an encoding, e.g. 'param = PV ieee32 "
                  "value=20'"},
        BadConfig{INSTRUMENT "param = PV float32 value=1\n",
                  "sim.conf:4: param PV: unknown encoding 'float32' (expected int1..int4, "
                  "float24, ieee32, storeddot, jebcd, wf3bcd, dtmr, rtc, cset, text)"},
        BadConfig{INSTRUMENT "param = P..V ieee32\n",
                  "sim.conf:4: param P..V: not a parameter name (up to 32 of 0-9 A-Z a-z - _ / "
                  "and '.' after a character, spaces only at the end)"},
        BadConfig{INSTRUMENT "param = PV ieee32 value=abc\n",
                  "sim.conf:4: param PV: value must be a number, got 'abc'"},
        BadConfig{INSTRUMENT "param = PV ieee32 shape=sine mid=1 amp=2\n",
                  "sim.conf:4: param PV: shape sine needs period="},
        BadConfig{INSTRUMENT "param = PV ieee32 from=1\n",
                  "sim.conf:4: param PV: 'from' needs shape=const|ramp|sine|walk|count"},
        BadConfig{INSTRUMENT "param = PV ieee32 shape=walk start=20 step=1 min=0 max=10\n",
                  "sim.conf:4: param PV: a walk needs min <= start <= max"},
        BadConfig{INSTRUMENT "param = PV int1 value=300\n",
                  "sim.conf:4: param PV: the values leave the range of the integer width"},
        BadConfig{INSTRUMENT "param = PV storeddot shape=sine mid=0 amp=20000 period=5\n",
                  "sim.conf:4: param PV: the values leave the range of storeddot (9999 with "
                  "its decimal places)"},
        BadConfig{INSTRUMENT "param = PV jebcd value=-1\n",
                  "sim.conf:4: param PV: the values leave the range of jebcd (0 .. 999.9)"},
        BadConfig{INSTRUMENT "param = PV int2 tm=5\n",
                  "sim.conf:4: param PV: 'tm' does not apply to this encoding"},
        BadConfig{INSTRUMENT "param = PV int2 fault=exception:5\n",
                  "sim.conf:4: param PV: exception answers exist only for float24 and ieee32"},
        BadConfig{INSTRUMENT "param = PV ieee32 fault=explode\n",
                  "sim.conf:4: unknown fault 'explode' (expected none, silent, "
                  "device-error[:code], exception:key, bad-crc, bad-hash, garbage, bad-echo, "
                  "bad-handshake, bad-checksum)"},
        BadConfig{INSTRUMENT "param = PV ieee32 fault=exception:0x1000\n",
                  "sim.conf:4: exception needs a key from 0 to 0xFFF, e.g. exception:0x0D07"},
        BadConfig{INSTRUMENT "param = PV ieee32 times=2\n",
                  "sim.conf:4: param PV: times needs a fault"},
        BadConfig{INSTRUMENT "param = VER text text=0123456789ABCDEF\n",
                  "sim.conf:4: param VER: the answer would carry 16 data bytes, a frame holds "
                  "at most 15"},
        BadConfig{INSTRUMENT "param = VER text text=\"V01\n",
                  "sim.conf:4: a double quote is not closed"},
        BadConfig{INSTRUMENT "param = PV ieee32\nparam = pv ieee32\n",
                  "sim.conf:5: param pv: the same hash and index as param PV at line 4"},
        BadConfig{INSTRUMENT "fault = bad-echo\n",
                  "sim.conf:4: fault 'bad-echo' belongs to a converter"},
        BadConfig{INSTRUMENT "[instrument]\nport = COM1\naddress = 16\n",
                  "sim.conf:4: instrument 'instrument at line 4' answers the same frames as "
                  "'instrument at line 1' at line 1 (same address bytes on COM1)"},
        BadConfig{"[instrument a]\nport = COM1\naddress = 125\n"
                  "[instrument b]\nport = COM1\naddress = 1000\naddress-bits = 11\n",
                  "sim.conf:4: instrument 'b' answers the same frames as 'a' at line 1 (same "
                  "address bytes on COM1)"},
        BadConfig{"[converter c]\nport = COM1\nfamily = gl41\n" INSTRUMENT,
                  "sim.conf:4: COM1 is served by converter 'c'; instruments need another port"},
        BadConfig{"[converter]\nport = COM3\nfamily = gl99\n",
                  "sim.conf:3: unknown family 'gl99' (expected gl41, gl42, gl43, gl44, zn20-iu, "
                  "zn20-trp, zn20-res, hd70)"},
        BadConfig{"[converter]\nport = COM3\nfamily = gl41\nvalue = 9 value=1\n",
                  "sim.conf:4: value needs an output number from 1 to 8 first, e.g. 'value = 1 "
                  "shape=sine mid=20 amp=5 period=60'"},
        BadConfig{"[converter]\nport = COM3\nfamily = gl41\nvalue = 1 value=500\n",
                  "sim.conf:4: value 1 leaves the range -200 .. 409.5 the instrument can "
                  "report"},
        BadConfig{"[converter]\nport = COM3\nfamily = gl41\nfault = bad-crc\n",
                  "sim.conf:4: a converter takes the faults silent, bad-echo, bad-handshake "
                  "and bad-checksum, not 'bad-crc'"},
        BadConfig{"[converter]\nport = COM3\nfamily = gl41\ndecimals = 2\n",
                  "sim.conf:4: decimals applies only to zn20-iu and zn20-trp"}));

TEST(SimConfig, ReportsEveryErrorInLineOrder) {
    const auto result = ParseConfig("[port COM0]\n[instrument]\nport = COM9999\n", "x.conf");
    // An invalid port is not reported a second time as a missing one.
    ASSERT_EQ(result.errors.size(), 3u);
    EXPECT_EQ(result.errors[0], "x.conf:1: a port section is written [port COMn] with n from 1 "
                                "to 256");
    EXPECT_EQ(result.errors[1], "x.conf:2: instrument 'instrument at line 2' needs 'address = n'");
    EXPECT_EQ(result.errors[2], "x.conf:3: port must be COM1 .. COM256, got 'COM9999'");
}

} // namespace
} // namespace talisk::sim
