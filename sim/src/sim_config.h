#pragma once

// The simulator's configuration: which COM ports exist, which instruments answer the
// device protocol on them, which LN7 converters serve a port, and which faults to inject.
// The text format is described in sim/README.md; ParseConfig reports every problem as
// "file:line: what is wrong".

#include "value_shape.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talisk::sim {

inline constexpr int kMaxComNumber = 256; // library port numbers 0..255

// How a parameter's value travels in the data field.
enum class Encoding {
    Int1,
    Int2,
    Int3,
    Int4,
    Float24,
    Ieee32,
    StoredDot,
    JeBcd,
    Wf3Bcd,
    Dtmr,
    Rtc,
    Cset,
    Text, // answered last character first, like the firmware version "VER "
};

enum class FaultKind {
    None,
    Silent,       // no answer at all
    DeviceError,  // answer with the device-error hash, error byte optional
    Exception,    // Float24/IEEE32 exception answer carrying a key
    BadCrc,       // the right answer with a broken CRC
    BadHash,      // a well-formed answer carrying another hash
    Garbage,      // bytes that are no frame
    BadEcho,      // converter: the echo differs from what was sent
    BadHandshake, // converter: 0x71 is not answered with 0x55
    BadChecksum,  // converter: the block checksum is wrong
};

struct FaultSpec {
    FaultKind kind = FaultKind::None;
    int errorCode = -1;            // DeviceError: the error byte; -1 = answer without data
    std::int32_t exceptionKey = 0; // Exception: 0..0xFFF
    int times = -1;                // the fault hits only the first `times` requests; -1 = always
};

// Wire-time pacing of one port: each character takes bitsPerCharacter / baud seconds.
struct LinePacing {
    int baud = 9600;
    double bitsPerCharacter = 10.0;

    double characterSeconds() const { return bitsPerCharacter / baud; }
};

struct ParameterSpec {
    std::string name;
    std::uint16_t hash = 0;
    Encoding encoding = Encoding::Int2;
    std::int32_t index = -1;               // -1 = the parameter takes no index
    ShapeSpec shape;                       // numeric encodings
    std::string text;                      // Text
    std::optional<std::uint16_t> timeMark; // Float24/IEEE32: appended 16-bit time mark
    std::optional<int> places;             // StoredDot: fixed decimal places, else automatic
    int clockFields = 7;                   // Rtc: number of fields sent
    int clockLowest = 0;                   // Rtc: index of the least significant field
    bool readOnly = false;
    std::optional<FaultSpec> fault; // overrides the instrument's fault
    std::optional<int> delayMs;     // overrides the instrument's answer delay
    int line = 0;
};

struct InstrumentSpec {
    std::string label;
    int com = 0;
    int address = 0;
    bool elevenBit = false;
    std::optional<FaultSpec> fault;
    int delayMs = 0;
    std::vector<ParameterSpec> parameters;
    int line = 0;
};

enum class ConverterFamily { Gl41, Gl42, Gl43, Gl44, Zn20Iu, Zn20Trp, Zn20Res, Hd70 };

// One reading served by a converter, numbered like the outputs of the family read.
struct ConverterOutput {
    bool invalid = false; // sent as the instrument's "invalid reading" marker
    ShapeSpec shape;
    int line = 0;
};

struct ConverterSpec {
    std::string label;
    int com = 0;
    int channel = 1; // 1..8; a pseudo-terminal carries no DTR pulses, so this is the one served
    ConverterFamily family = ConverterFamily::Gl41;
    int decimals = 1; // ZN-20 current/voltage and thermocouple: decimal places of the readings
    std::map<int, ConverterOutput> outputs; // by output number, from 1
    std::optional<FaultSpec> fault;
    int delayMs = 0;
    int line = 0;
};

struct PortSpec {
    int com = 0;
    std::optional<LinePacing> pacing;
};

struct SimConfig {
    std::string portMapPath;     // may be empty: the command line gives it then
    std::vector<PortSpec> ports; // every port in use, by COM number
    std::vector<InstrumentSpec> instruments;
    std::vector<ConverterSpec> converters;
};

struct ConfigParseResult {
    std::optional<SimConfig> config; // set when there is no error
    std::vector<std::string> errors; // "file:line: message", in line order
};

// Parses configuration text; fileName only labels the messages.
ConfigParseResult ParseConfig(std::string_view text, const std::string& fileName);

// Reads and parses a file; an unreadable file is reported as "file: message".
ConfigParseResult LoadConfigFile(const std::string& path);

// Number of outputs a converter family delivers (8 for GL-41 .. 4 for HD-70).
int ConverterOutputCount(ConverterFamily family);

} // namespace talisk::sim
