/*
 * Turns the text of a simulator configuration into a SimConfig, or into a list of messages with
 * file name and line number. ConfigParser reads line by line: startSection() resets a working
 * spec, handleKey() fills it, and finishSection() checks it as a whole and adds it to config_.
 * Errors are collected and do not end the parse, so one run can report several. crossCheck()
 * compares ports and addresses across sections and runs only when nothing has failed before it. A
 * caller gets a config only when the error list is empty.
 */
#include "sim_config.h"

#include "codec.h"
#include "config_words.h"
#include "ln7_layout.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace talisk::sim {

namespace {

// Ten minutes, the longest delay parseDelay() accepts.
constexpr int kMaxDelayMs = 600000;
// The most indices one param line may cover; each becomes a ParameterSpec of its own.
constexpr int kMaxIndexRange = 256;

struct EncodingInfo {
    std::string_view name;
    Encoding encoding;
    int valueBytes; // bytes of the value in an answer (Text: its length)
};

// Maps the encoding word of a param line to its Encoding and its size. checkParameter() uses the
// size for the frame limit and for the range of the integers; for text and rtc it works the size
// out again from the attributes. A new entry also needs its rules there, and its name in the
// message of parseParameter().
constexpr EncodingInfo kEncodings[] = {
    {"int1", Encoding::Int1, 1},
    {"int2", Encoding::Int2, 2},
    {"int3", Encoding::Int3, 3},
    {"int4", Encoding::Int4, 4},
    {"float24", Encoding::Float24, 3},
    {"ieee32", Encoding::Ieee32, 4},
    {"storeddot", Encoding::StoredDot, 3},
    {"jebcd", Encoding::JeBcd, 3},
    {"wf3bcd", Encoding::Wf3Bcd, 4},
    {"dtmr", Encoding::Dtmr, 7},
    {"rtc", Encoding::Rtc, 8},
    {"cset", Encoding::Cset, 2},
    {"text", Encoding::Text, 0},
};

struct FamilyInfo {
    std::string_view name;
    ConverterFamily family;
    int outputs;
};

// The number is the highest output a value line may name for that family. The unknown-family
// message in handleKey() lists the names by hand and has to follow this table.
constexpr FamilyInfo kFamilies[] = {
    {"gl41", ConverterFamily::Gl41, 8},         {"gl42", ConverterFamily::Gl42, 12},
    {"gl43", ConverterFamily::Gl43, 12},        {"gl44", ConverterFamily::Gl44, 16},
    {"zn20-iu", ConverterFamily::Zn20Iu, 24},   {"zn20-trp", ConverterFamily::Zn20Trp, 24},
    {"zn20-res", ConverterFamily::Zn20Res, 24}, {"hd70", ConverterFamily::Hd70, 4},
};

// The attributes of all shapes together. parseShape() uses the set to tell an attribute of another
// shape, which is an error, from one such as index or delay, which belongs to the parameter. The
// views point at string literals, so they stay valid for the whole run.
const std::set<std::string_view> kShapeAttributes = {"shape", "value",    "from",  "to",   "period",
                                                     "mid",   "amp",      "start", "step", "min",
                                                     "max",   "interval", "rate",  "seed"};

// Words of the form key=value, plus bare flags, after the positional words.
struct Attributes {
    // In the order written; splitAttributes() keeps the keys unique.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;

    // Null means the key was not given, which differs from a key with an empty value. The pointer
    // reaches into values, so it holds only while this object lives and gets no further pairs.
    const std::string* find(std::string_view key) const {
        for (const auto& [k, v] : values)
            if (k == key)
                return &v;
        return nullptr;
    }
    bool hasFlag(std::string_view flag) const {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }
};

enum class Section { Top, Port, Instrument, Converter };

// Holds the state of one parse. parse() does not reset the line count, the errors or config_, so
// an object serves for a single text.
class ConfigParser {
public:
    explicit ConfigParser(std::string fileName) : fileName_(std::move(fileName)) {}

    ConfigParseResult parse(std::string_view text);

private:
    // Records a message and lets the parse go on; one entry is enough to keep parse() from
    // returning a config. The line need not be the current one: checks at the end of a section
    // name its header.
    void error(int line, const std::string& message) {
        errors_.emplace_back(line, fileName_ + ":" + std::to_string(line) + ": " + message);
    }

    void startSection(const std::string& header);
    void handleKey(const std::string& key, const std::string& value);
    void finishSection();

    std::optional<Attributes> splitAttributes(const std::vector<std::string>& words,
                                              std::size_t first);
    std::optional<ShapeSpec> parseShape(const Attributes& attributes, const std::string& what);
    std::optional<FaultSpec> parseFault(const std::string& text, const std::string* times);
    std::optional<int> parseDelay(const std::string& text);
    std::optional<int> parseCom(const std::string& text);
    void parseParameter(const std::string& value);
    void checkParameter(ParameterSpec& parameter, const Attributes& attributes,
                        const std::string& what);
    void parseConverterOutput(const std::string& value);
    void parsePacing(const std::string& value);
    void crossCheck();

    std::string fileName_;
    std::vector<std::pair<int, std::string>> errors_; // by line, for sorting
    // Counts from 1 and is raised before a line is looked at, so errors found in that line can use
    // it directly. After the loop it is the number of the last line.
    int line_ = 0;
    SimConfig config_;
    Section section_ = Section::Top;
    // Line of the current header, for errors that show only at the section's end.
    int sectionLine_ = 0;
    // False after a bad header: handleKey() and finishSection() then do nothing, so one mistake
    // gives one message. It starts true so that keys before the first section are read.
    bool sectionValid_ = true;
    // Keys met in the current section, whether their values were good or not.
    std::set<std::string> keysSeen_;
    // This spec and the two below are working copies: startSection() resets the one it needs and
    // finishSection() copies it into config_.
    PortSpec port_;
    InstrumentSpec instrument_;
    ConverterSpec converter_;
    bool converterFamilySet_ = false;
    // Kept apart from the spec because 0 is a valid address and cannot stand for "not set".
    bool instrumentAddressSet_ = false;
    std::optional<std::string> pendingTimes_;
    // COM number to the line of its port section, to find and report a second one.
    std::map<int, int> portSectionLines_;
};

ConfigParseResult ConfigParser::parse(std::string_view text) {
    std::size_t position = 0;
    while (position <= text.size()) {
        auto end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        ++line_;
        const auto stripped = StripComment(text.substr(position, end - position));
        position = end + 1;
        if (!stripped) {
            error(line_, "a double quote is not closed");
            continue;
        }
        const std::string content = Trim(*stripped);
        if (content.empty())
            continue;
        if (content.front() == '[') {
            if (content.back() != ']') {
                error(line_, "a section header must end with ']'");
                continue;
            }
            // The old section must be checked and stored first, since startSection() resets the
            // state it is kept in.
            finishSection();
            // The content starts with '[' and ends with ']', so it has at least two characters and
            // size() - 2 cannot wrap. A lone '[' has failed the test above.
            startSection(Trim(std::string_view(content).substr(1, content.size() - 2)));
            continue;
        }
        // The first '=' ends the key, so the value may hold more of them: 'param = PV ieee32
        // value=20' has the key param, and 'value=20' stays in the value.
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            error(line_, "expected 'key = value' or a [section], got '" + content + "'");
            continue;
        }
        const std::string key = Trim(std::string_view(content).substr(0, equals));
        const std::string value = Trim(std::string_view(content).substr(equals + 1));
        if (key.empty()) {
            error(line_, "a key is missing before '='");
            continue;
        }
        handleKey(key, value);
    }
    // No header follows the last section, so it is finished here.
    finishSection();
    // After an error some sections may not have been stored, and a comparison across sections
    // could mislead. crossCheck() can add errors itself, which is why the list is tested again
    // before config_ is moved out.
    if (errors_.empty())
        crossCheck();

    ConfigParseResult result;
    if (errors_.empty())
        result.config = std::move(config_);
    // Section checks run at the section's end; report in line order all the same.
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, message] : errors_)
        result.errors.push_back(std::move(message));
    return result;
}

// Splits the header into a kind and a label: 'instrument oven left' gives the kind instrument and
// the label 'oven left'. The shared state and the spec of the new section are reset, so nothing
// carries over from an earlier one. A header without a label gets one made from its line number,
// so that messages can still name the section.
void ConfigParser::startSection(const std::string& header) {
    const auto words = SplitWords(header);
    section_ = Section::Top;
    sectionLine_ = line_;
    sectionValid_ = true;
    keysSeen_.clear();
    const std::string kind = words.empty() ? std::string() : words[0];
    std::string label;
    for (std::size_t i = 1; i < words.size(); ++i)
        label += (i > 1 ? " " : "") + words[i];
    if (kind == "port") {
        section_ = Section::Port;
        port_ = PortSpec{};
        // Exactly two words are needed, so '[port]' and '[port COM3 x]' both end in the error
        // below.
        const auto com = words.size() == 2 ? ParseComName(words[1]) : std::nullopt;
        if (!com) {
            error(line_, "a port section is written [port COMn] with n from 1 to 256");
            sectionValid_ = false;
            return;
        }
        port_.com = *com;
    } else if (kind == "instrument") {
        section_ = Section::Instrument;
        instrument_ = InstrumentSpec{};
        instrument_.label = label.empty() ? "instrument at line " + std::to_string(line_) : label;
        instrument_.line = line_;
        instrumentAddressSet_ = false;
    } else if (kind == "converter") {
        section_ = Section::Converter;
        converter_ = ConverterSpec{};
        converter_.label = label.empty() ? "converter at line " + std::to_string(line_) : label;
        converter_.line = line_;
        converterFamilySet_ = false;
    } else {
        error(line_, "unknown section '" + kind + "' (expected port, instrument or converter)");
        sectionValid_ = false;
        section_ = Section::Port; // swallow its keys without further messages
    }
}

// Checks what only the whole section can show, then stores the spec. It runs at the next header
// and at the end of the text, so its errors can come after those of later lines; parse() sorts
// them.
void ConfigParser::finishSection() {
    if (!sectionValid_)
        return;
    switch (section_) {
    case Section::Top:
        return;
    case Section::Port:
        if (const auto it = portSectionLines_.find(port_.com); it != portSectionLines_.end()) {
            error(sectionLine_, "COM" + std::to_string(port_.com) +
                                    " already has a port section at line " +
                                    std::to_string(it->second));
            return;
        }
        portSectionLines_[port_.com] = sectionLine_;
        config_.ports.push_back(port_);
        return;
    case Section::Instrument:
        // com is 0 until a valid port has been read. A port key with a bad value is in keysSeen_
        // and was reported at its own line, so only a missing key gives a message here. The
        // address and a converter's family are handled the same way.
        if (instrument_.com == 0 && !keysSeen_.count("port"))
            error(sectionLine_, "instrument '" + instrument_.label + "' needs 'port = COMn'");
        if (!instrumentAddressSet_ && !keysSeen_.count("address"))
            error(sectionLine_, "instrument '" + instrument_.label + "' needs 'address = n'");
        if (instrument_.com != 0 && instrumentAddressSet_) {
            // The width is checked here and not in handleKey() because address-bits may follow
            // address. Address 300 passes the 0..2047 test there and fits 11 bits, but is refused
            // here when the width is 8.
            const int limit = instrument_.elevenBit ? 2047 : 255;
            if (instrument_.address > limit)
                error(sectionLine_, "address " + std::to_string(instrument_.address) +
                                        " does not fit " + (instrument_.elevenBit ? "11" : "8") +
                                        " bits (0.." + std::to_string(limit) + ")");
            else
                config_.instruments.push_back(instrument_);
        }
        return;
    case Section::Converter:
        if (converter_.com == 0 && !keysSeen_.count("port"))
            error(sectionLine_, "converter '" + converter_.label + "' needs 'port = COMn'");
        if (!converterFamilySet_ && !keysSeen_.count("family"))
            error(sectionLine_, "converter '" + converter_.label + "' needs 'family = ...'");
        // Without a family there is no slot to check the outputs against.
        if (converter_.com == 0 || !converterFamilySet_)
            return;
        for (const auto& [number, output] : converter_.outputs) {
            // The range depends on decimals, which may come after the value lines, so it can be
            // checked only now. Outputs marked invalid have no shape and are skipped. The first
            // output outside its range ends the check, and the converter is not stored.
            const Ln7Slot slot = Ln7SlotOf(converter_.family, converter_.decimals, number);
            if (!output.invalid && (output.shape.lowest() < Ln7SlotLowest(slot) ||
                                    output.shape.highest() > Ln7SlotHighest(slot))) {
                error(output.line, "value " + std::to_string(number) + " leaves the range " +
                                       FormatNumber(Ln7SlotLowest(slot)) + " .. " +
                                       FormatNumber(Ln7SlotHighest(slot)) +
                                       " the instrument can report");
                return;
            }
        }
        config_.converters.push_back(converter_);
        return;
    }
}

// Takes one key and its value and acts by the current section. Errors are recorded and reading
// goes on, so later keys of the same section are still checked.
void ConfigParser::handleKey(const std::string& key, const std::string& value) {
    if (!sectionValid_)
        return;
    // param and value may repeat because each such line describes another entry. Any other key
    // counts as seen before its value is checked, and finishSection() relies on that.
    const bool repeatable = key == "param" || key == "value";
    if (!repeatable && !keysSeen_.insert(key).second) {
        error(line_, "'" + key + "' is given twice in this section");
        return;
    }
    switch (section_) {
    case Section::Top:
        if (key == "port-map") {
            if (value.empty())
                error(line_, "port-map needs a file path");
            config_.portMapPath = value;
        } else {
            error(line_, "unknown key '" + key + "' before the first section (expected port-map)");
        }
        return;
    case Section::Port:
        if (key == "pace")
            parsePacing(value);
        else
            error(line_, "unknown key '" + key + "' in a port section (expected pace)");
        return;
    case Section::Instrument:
        if (key == "port") {
            if (const auto com = parseCom(value))
                instrument_.com = *com;
        } else if (key == "address") {
            const auto address = ParseInteger(value);
            if (!address || *address < 0 || *address > 2047)
                error(line_, "address must be a number from 0 to 2047, got '" + value + "'");
            else {
                instrument_.address = static_cast<int>(*address);
                instrumentAddressSet_ = true;
            }
        } else if (key == "address-bits") {
            if (value == "8" || value == "11")
                instrument_.elevenBit = value == "11";
            else
                error(line_, "address-bits must be 8 or 11, got '" + value + "'");
        } else if (key == "fault") {
            // The first word is the kind and the rest are attributes. The size test allows one
            // attribute when times is there and none otherwise: 'silent times=3' has one and
            // passes, while 'silent x' has a flag but no times and fails.
            const auto words = SplitWords(value);
            const auto attributes = splitAttributes(words, 1);
            if (words.empty() || !attributes)
                error(line_, "fault needs a kind, e.g. 'fault = silent'");
            else if (attributes->values.size() + attributes->flags.size() >
                     (attributes->find("times") ? 1u : 0u))
                error(line_, "fault takes only an optional 'times=N' after its kind");
            else if (const auto fault = parseFault(words[0], attributes->find("times"))) {
                // parseFault() accepts the kinds of instruments and converters alike, so each
                // caller has to refuse those that do not fit.
                if (fault->kind == FaultKind::BadEcho || fault->kind == FaultKind::BadHandshake ||
                    fault->kind == FaultKind::BadChecksum)
                    error(line_, "fault '" + words[0] + "' belongs to a converter");
                else
                    instrument_.fault = fault;
            }
        } else if (key == "delay") {
            if (const auto delay = parseDelay(value))
                instrument_.delayMs = *delay;
        } else if (key == "param") {
            parseParameter(value);
        } else {
            error(line_, "unknown key '" + key +
                             "' in an instrument section (expected port, address, address-bits, "
                             "fault, delay, param)");
        }
        return;
    case Section::Converter:
        if (key == "port") {
            if (const auto com = parseCom(value))
                converter_.com = *com;
        } else if (key == "channel") {
            const auto channel = ParseInteger(value);
            if (!channel || *channel < 1 || *channel > 8)
                error(line_, "channel must be 1 to 8, got '" + value + "'");
            else
                converter_.channel = static_cast<int>(*channel);
        } else if (key == "family") {
            const auto it = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                         [&](const FamilyInfo& f) { return f.name == value; });
            if (it == std::end(kFamilies)) {
                error(line_, "unknown family '" + value +
                                 "' (expected gl41, gl42, gl43, gl44, zn20-iu, zn20-trp, "
                                 "zn20-res, hd70)");
            } else if (!converter_.outputs.empty()) {
                // Output numbers are checked against the family's count as their lines are read,
                // so changing the family afterwards could leave numbers it does not have.
                error(line_, "family must come before the first value");
            } else {
                converter_.family = it->family;
                converterFamilySet_ = true;
            }
        } else if (key == "decimals") {
            // The family decides which values are allowed, so it has to be known first. Only
            // zn20-iu with 0 to 5 and zn20-trp with 0 or 1 reach the last branch, which is why
            // decimals can be read there without another test.
            const auto decimals = ParseInteger(value);
            if (!converterFamilySet_)
                error(line_, "decimals must come after family");
            else if (converter_.family == ConverterFamily::Zn20Iu &&
                     (!decimals || *decimals < 0 || *decimals > 5))
                error(line_, "decimals of zn20-iu must be 0 to 5, got '" + value + "'");
            else if (converter_.family == ConverterFamily::Zn20Trp &&
                     (!decimals || (*decimals != 0 && *decimals != 1)))
                error(line_, "decimals of zn20-trp must be 0 or 1, got '" + value + "'");
            else if (converter_.family != ConverterFamily::Zn20Iu &&
                     converter_.family != ConverterFamily::Zn20Trp)
                error(line_, "decimals applies only to zn20-iu and zn20-trp");
            else
                converter_.decimals = static_cast<int>(*decimals);
        } else if (key == "value") {
            parseConverterOutput(value);
        } else if (key == "fault") {
            const auto words = SplitWords(value);
            const auto attributes = splitAttributes(words, 1);
            if (words.empty() || !attributes)
                error(line_, "fault needs a kind, e.g. 'fault = silent'");
            else if (const auto fault = parseFault(words[0], attributes->find("times"))) {
                // A list of what is allowed, so a kind added to parseFault() is refused for
                // converters until it is named here. The instrument branch lists what is refused
                // instead and would accept it.
                if (fault->kind == FaultKind::Silent || fault->kind == FaultKind::BadEcho ||
                    fault->kind == FaultKind::BadHandshake ||
                    fault->kind == FaultKind::BadChecksum || fault->kind == FaultKind::None)
                    converter_.fault = fault;
                else
                    error(line_, "a converter takes the faults silent, bad-echo, bad-handshake "
                                 "and bad-checksum, not '" +
                                     words[0] + "'");
            }
        } else if (key == "delay") {
            if (const auto delay = parseDelay(value))
                converter_.delayMs = *delay;
        } else {
            error(line_, "unknown key '" + key +
                             "' in a converter section (expected port, channel, family, "
                             "decimals, value, fault, delay)");
        }
        return;
    }
}

// Sorts the words from first on into key=value pairs and flags. The first '=' splits, so 'a=b=c'
// gives the key a with the value 'b=c'. A repeated key fails the whole line. Whether a key or flag
// makes sense is left to the caller, since that depends on the encoding or shape.
std::optional<Attributes> ConfigParser::splitAttributes(const std::vector<std::string>& words,
                                                        std::size_t first) {
    Attributes attributes;
    for (std::size_t i = first; i < words.size(); ++i) {
        const auto equals = words[i].find('=');
        if (equals == std::string::npos) {
            attributes.flags.push_back(words[i]);
            continue;
        }
        std::string key = words[i].substr(0, equals);
        if (attributes.find(key)) {
            error(line_, "'" + key + "' is given twice");
            return std::nullopt;
        }
        attributes.values.emplace_back(std::move(key), words[i].substr(equals + 1));
    }
    return attributes;
}

// nullopt means the error is already recorded, so callers need no message of their own.
// parseDelay(), parseFault() and parseShape() keep the same rule.
std::optional<int> ConfigParser::parseCom(const std::string& text) {
    const auto com = ParseComName(text);
    if (!com)
        error(line_, "port must be COM1 .. COM256, got '" + text + "'");
    return com;
}

std::optional<int> ConfigParser::parseDelay(const std::string& text) {
    const auto delay = ParseInteger(text);
    if (!delay || *delay < 0 || *delay > kMaxDelayMs) {
        error(line_, "delay must be 0 to " + std::to_string(kMaxDelayMs) + " milliseconds, got '" +
                         text + "'");
        return std::nullopt;
    }
    return static_cast<int>(*delay);
}

// The text is 'kind' or 'kind:argument', split at the first colon; without one, substr(0, npos)
// gives the whole text. 'exception:0x0D07' becomes the kind exception with the key 3335. times is
// null when the attribute is absent, and fault.times then keeps its default.
std::optional<FaultSpec> ConfigParser::parseFault(const std::string& text,
                                                  const std::string* times) {
    FaultSpec fault;
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : text.substr(colon + 1);
    // Built once and shared by all calls. The message for an unknown fault repeats these names by
    // hand.
    static const std::map<std::string, FaultKind> kinds = {
        {"none", FaultKind::None},
        {"silent", FaultKind::Silent},
        {"device-error", FaultKind::DeviceError},
        {"exception", FaultKind::Exception},
        {"bad-crc", FaultKind::BadCrc},
        {"bad-hash", FaultKind::BadHash},
        {"garbage", FaultKind::Garbage},
        {"bad-echo", FaultKind::BadEcho},
        {"bad-handshake", FaultKind::BadHandshake},
        {"bad-checksum", FaultKind::BadChecksum},
    };
    const auto it = kinds.find(kind);
    if (it == kinds.end()) {
        error(line_, "unknown fault '" + kind +
                         "' (expected none, silent, device-error[:code], exception:key, bad-crc, "
                         "bad-hash, garbage, bad-echo, bad-handshake, bad-checksum)");
        return std::nullopt;
    }
    fault.kind = it->second;
    // device-error may stand alone and then keeps the default error byte. exception goes on to
    // read a key even when there is no colon, and for the other kinds a colon is an error.
    if (fault.kind == FaultKind::DeviceError && colon != std::string::npos) {
        const auto code = ParseInteger(argument);
        if (!code || *code < 0 || *code > 255) {
            error(line_, "the error byte of device-error must be 0 to 255, got '" + argument + "'");
            return std::nullopt;
        }
        fault.errorCode = static_cast<int>(*code);
    } else if (fault.kind == FaultKind::Exception) {
        const auto key = ParseInteger(argument);
        if (!key || *key < 0 || *key > 0xFFF) {
            error(line_, "exception needs a key from 0 to 0xFFF, e.g. exception:0x0D07");
            return std::nullopt;
        }
        fault.exceptionKey = static_cast<std::int32_t>(*key);
    } else if (colon != std::string::npos) {
        error(line_, "fault '" + kind + "' takes no ':' argument");
        return std::nullopt;
    }
    if (times) {
        const auto count = ParseInteger(*times);
        if (!count || *count < 1 || *count > 1000000) {
            error(line_, "times must be a count from 1, got '" + *times + "'");
            return std::nullopt;
        }
        if (fault.kind == FaultKind::None) {
            error(line_, "times needs a fault other than none");
            return std::nullopt;
        }
        fault.times = static_cast<int>(*count);
    }
    return fault;
}

// Builds a shape from the attributes of a param or value line. The kind comes from shape=, or is
// const when only value= is given, so 'value=20' means the same as 'shape=const value=20'. The
// text in what opens each message and names the parameter or output concerned.
std::optional<ShapeSpec> ConfigParser::parseShape(const Attributes& attributes,
                                                  const std::string& what) {
    ShapeSpec shape;
    const std::string* kindText = attributes.find("shape");
    std::string kind = kindText ? *kindText : (attributes.find("value") ? "const" : "");
    struct Field {
        std::string_view key;
        double ShapeSpec::*member;
    };
    // Lists for each shape the attributes it requires and the ShapeSpec member each one fills.
    // Another shape with plain numbers needs an entry here and its attributes in kShapeAttributes.
    // Optional attributes and rules between values are coded below by hand, as for walk.
    static const std::map<std::string, std::pair<ShapeKind, std::vector<Field>>> kinds = {
        {"const", {ShapeKind::Constant, {{"value", &ShapeSpec::value}}}},
        {"ramp",
         {ShapeKind::Ramp,
          {{"from", &ShapeSpec::from}, {"to", &ShapeSpec::to}, {"period", &ShapeSpec::period}}}},
        {"sine",
         {ShapeKind::Sine,
          {{"mid", &ShapeSpec::mid}, {"amp", &ShapeSpec::amp}, {"period", &ShapeSpec::period}}}},
        {"walk",
         {ShapeKind::Walk,
          {{"start", &ShapeSpec::start},
           {"step", &ShapeSpec::step},
           {"min", &ShapeSpec::min},
           {"max", &ShapeSpec::max}}}},
        {"count", {ShapeKind::Count, {{"start", &ShapeSpec::start}, {"rate", &ShapeSpec::rate}}}},
    };
    // No shape attribute at all gives a constant with the default value. Any shape attribute is an
    // error here, because 'period=60' alone does not tell a ramp from a sine. An empty 'shape='
    // fails too, as shape is itself in the set.
    if (kind.empty()) {
        for (const auto& [key, text] : attributes.values)
            if (kShapeAttributes.count(key)) {
                error(line_, what + ": '" + key + "' needs shape=const|ramp|sine|walk|count");
                return std::nullopt;
            }
        shape.kind = ShapeKind::Constant;
        return shape;
    }
    const auto it = kinds.find(kind);
    if (it == kinds.end()) {
        error(line_,
              what + ": unknown shape '" + kind + "' (expected const, ramp, sine, walk, count)");
        return std::nullopt;
    }
    shape.kind = it->second.first;
    const auto& required = it->second.second;
    // Collects the attributes this shape may use, for the check at the end.
    std::set<std::string_view> allowed = {"shape"};
    for (const auto& field : required) {
        allowed.insert(field.key);
        const std::string* text = attributes.find(field.key);
        if (!text) {
            error(line_, what + ": shape " + kind + " needs " + std::string(field.key) + "=");
            return std::nullopt;
        }
        const auto number = ParseNumber(*text);
        if (!number) {
            error(line_,
                  what + ": " + std::string(field.key) + " must be a number, got '" + *text + "'");
            return std::nullopt;
        }
        // A pointer to member, so one loop can fill a different field for each attribute.
        shape.*(field.member) = *number;
    }
    // interval and seed are optional and keep the ShapeSpec defaults when absent. Equal bounds are
    // allowed, so min=5 start=5 max=5 passes, and so does a step of 0.
    if (shape.kind == ShapeKind::Walk) {
        allowed.insert({"interval", "seed"});
        if (const std::string* text = attributes.find("interval")) {
            const auto interval = ParseNumber(*text);
            if (!interval || *interval <= 0.0) {
                error(line_, what + ": interval must be a number of seconds above 0");
                return std::nullopt;
            }
            shape.interval = *interval;
        }
        if (const std::string* text = attributes.find("seed")) {
            const auto seed = ParseInteger(*text);
            if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL) {
                error(line_, what + ": seed must be a number from 0 to 4294967295");
                return std::nullopt;
            }
            shape.seed = static_cast<std::uint32_t>(*seed);
        }
        if (shape.min > shape.max || shape.start < shape.min || shape.start > shape.max) {
            error(line_, what + ": a walk needs min <= start <= max");
            return std::nullopt;
        }
        if (shape.step < 0.0) {
            error(line_, what + ": step must not be negative");
            return std::nullopt;
        }
    }
    if ((shape.kind == ShapeKind::Ramp || shape.kind == ShapeKind::Sine) && shape.period <= 0.0) {
        error(line_, what + ": period must be a number of seconds above 0");
        return std::nullopt;
    }
    // An attribute of another shape is an error: 'shape=const value=20 period=5' fails on period.
    // Keys outside kShapeAttributes, such as index or delay, are passed over because the callers
    // have already checked them.
    for (const auto& [key, text] : attributes.values)
        if (kShapeAttributes.count(key) && !allowed.count(key)) {
            error(line_, what + ": '" + key + "' does not belong to shape " + kind);
            return std::nullopt;
        }
    return shape;
}

void ConfigParser::parsePacing(const std::string& value) {
    // baud[,parity,data bits,stop bits], the same form as a device's settings string.
    std::vector<std::string> fields;
    std::stringstream stream(value);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(Trim(field));
    const char* form = "pace must be 'baud' or 'baud,parity,data bits,stop bits' such as "
                       "9600,E,8,2";
    // Either the baud rate alone, which leaves bitsPerCharacter at its default, or the full form.
    // Two or three fields are refused, so no part of the format is ever assumed.
    if (fields.size() != 1 && fields.size() != 4) {
        error(line_, form);
        return;
    }
    const auto baud = ParseInteger(fields[0]);
    if (!baud || *baud < 50 || *baud > 4000000) {
        error(line_, "pace: baud must be 50 to 4000000, got '" + fields[0] + "'");
        return;
    }
    LinePacing pacing;
    pacing.baud = static_cast<int>(*baud);
    if (fields.size() == 4) {
        const std::string parity = fields[1];
        if (parity != "N" && parity != "E" && parity != "O" && parity != "n" && parity != "e" &&
            parity != "o") {
            error(line_, "pace: parity must be N, E or O, got '" + parity + "'");
            return;
        }
        if (fields[2] != "7" && fields[2] != "8") {
            error(line_, "pace: data bits must be 7 or 8, got '" + fields[2] + "'");
            return;
        }
        if (fields[3] != "1" && fields[3] != "1.5" && fields[3] != "2") {
            error(line_, "pace: stop bits must be 1, 1.5 or 2, got '" + fields[3] + "'");
            return;
        }
        // Bits on the line for one character: a start bit, the data bits, a parity bit if there is
        // one, and the stop bits. '9600,E,8,2' gives 1 + 8 + 1 + 2 = 12, and '9600,N,8,1' gives
        // 10. Both fields matched fixed strings above, so std::stod gets only numbers.
        pacing.bitsPerCharacter = 1.0 + std::stod(fields[2]) +
                                  (parity == "N" || parity == "n" ? 0.0 : 1.0) +
                                  std::stod(fields[3]);
    }
    // Set only after every field has passed, so a bad line leaves the port's pacing as it was.
    port_.pacing = pacing;
}

// Settles the name and encoding of a param line and leaves the rest to checkParameter(), because
// the encoding decides which attributes and values are allowed.
void ConfigParser::parseParameter(const std::string& value) {
    const auto words = SplitWords(value);
    if (words.size() < 2) {
        error(line_, "param needs a name and an encoding, e.g. 'param = PV ieee32 value=20'");
        return;
    }
    ParameterSpec parameter;
    parameter.name = words[0];
    parameter.line = line_;
    const std::string what = "param " + parameter.name;
    // EncodeName() serves only as a test of the characters here; its result is not kept.
    if (parameter.name.size() > static_cast<std::size_t>(io::kMaxNameLength) ||
        !io::EncodeName(parameter.name)) {
        error(line_, what + ": not a parameter name (up to 32 of 0-9 A-Z a-z - _ / and '.' "
                            "after a character, spaces only at the end)");
        return;
    }
    // The duplicate check in checkParameter() compares this hash and not the name.
    parameter.hash = io::NameHash(parameter.name);
    const auto encodingIt = std::find_if(std::begin(kEncodings), std::end(kEncodings),
                                         [&](const EncodingInfo& e) { return e.name == words[1]; });
    if (encodingIt == std::end(kEncodings)) {
        error(line_, what + ": unknown encoding '" + words[1] +
                         "' (expected int1..int4, float24, ieee32, storeddot, jebcd, wf3bcd, "
                         "dtmr, rtc, cset, text)");
        return;
    }
    parameter.encoding = encodingIt->encoding;
    const auto attributes = splitAttributes(words, 2);
    if (!attributes)
        return;
    checkParameter(parameter, *attributes, what);
}

// Expects name, hash, line and encoding to be set. It checks the attributes against the encoding,
// fills in the remaining fields and adds the finished parameter to instrument_. Each failure
// records one message and returns. Copies for an index range are made last, so that they carry
// every field set before.
void ConfigParser::checkParameter(ParameterSpec& parameter, const Attributes& attributes,
                                  const std::string& what) {
    const Encoding encoding = parameter.encoding;
    const bool isFloat = encoding == Encoding::Float24 || encoding == Encoding::Ieee32;
    // Only these encodings take a shape and go through the range check near the end.
    const bool numeric = encoding != Encoding::Text && encoding != Encoding::Rtc;
    for (const auto& flag : attributes.flags) {
        if (flag == "readonly")
            parameter.readOnly = true;
        else {
            error(line_, what + ": unknown word '" + flag + "'");
            return;
        }
    }
    // Starts with what fits every encoding and adds what this one takes. 'PV int2 tm=5' fails
    // here, as tm is for the float encodings. Later steps can therefore use any attribute they
    // find without asking again whether it applies.
    std::set<std::string_view> allowed = {"index", "fault", "times", "delay"};
    if (numeric)
        allowed.insert(kShapeAttributes.begin(), kShapeAttributes.end());
    if (encoding == Encoding::Text)
        allowed.insert("text");
    if (isFloat)
        allowed.insert("tm");
    if (encoding == Encoding::StoredDot)
        allowed.insert("places");
    if (encoding == Encoding::Rtc)
        allowed.insert({"fields", "lowest"});
    for (const auto& [key, text] : attributes.values)
        if (!allowed.count(key)) {
            error(line_, what + ": '" + key + "' does not apply to this encoding");
            return;
        }

    // Counts the data bytes of an answer: the value, 2 more with tm and 2 more with an index. An
    // ieee32 with both comes to 4 + 2 + 2 = 8. The sum is compared with io::kMaxDataLength once
    // all parts are in.
    int valueBytes = 0;
    for (const auto& info : kEncodings)
        if (info.encoding == encoding)
            valueBytes = info.valueBytes;
    // Kept apart because valueBytes grows below, while the range of an integer depends on its
    // width alone: an int2 with an index has valueBytes 4 but still 16 bits.
    const int encodingBytes = valueBytes;

    if (encoding == Encoding::Text) {
        const std::string* text = attributes.find("text");
        if (!text) {
            error(line_, what + ": a text parameter needs text=...");
            return;
        }
        // Bytes from 0x80 up are refused whether char is signed or not: signed, they are negative
        // and fail the first test; unsigned, they fail the second.
        for (const char c : *text)
            if (c < 0x20 || c > 0x7E) {
                error(line_, what + ": text must be printable ASCII");
                return;
            }
        parameter.text = *text;
        valueBytes = static_cast<int>(text->size());
    }
    if (const std::string* text = attributes.find("tm")) {
        const auto mark = ParseInteger(*text);
        if (!mark || *mark < 0 || *mark > 0xFFFF) {
            error(line_, what + ": tm must be 0 to 65535, got '" + *text + "'");
            return;
        }
        parameter.timeMark = static_cast<std::uint16_t>(*mark);
        valueBytes += 2;
    }
    if (const std::string* text = attributes.find("places")) {
        const auto places = ParseInteger(*text);
        if (!places || *places < 0 || *places > 7) {
            error(line_, what + ": places must be 0 to 7, got '" + *text + "'");
            return;
        }
        parameter.places = static_cast<int>(*places);
    }
    if (encoding == Encoding::Rtc) {
        // Without attributes all 7 fields are used, starting at 0. lowest is the first field and
        // fields is how many follow from it, so their sum may not pass 7: fields=3 lowest=2 covers
        // 2, 3 and 4, while fields=5 lowest=3 gives 8 and fails.
        const auto fields = attributes.find("fields") ? ParseInteger(*attributes.find("fields"))
                                                      : std::optional<long long>(7);
        const auto lowest = attributes.find("lowest") ? ParseInteger(*attributes.find("lowest"))
                                                      : std::optional<long long>(0);
        if (!fields || !lowest || *fields < 1 || *lowest < 0 || *lowest > 6 ||
            *fields + *lowest > 7) {
            error(line_, what + ": rtc needs fields=1..7 and lowest=0..6 with fields + lowest "
                                "<= 7 (0 hundredths .. 6 year)");
            return;
        }
        parameter.clockFields = static_cast<int>(*fields);
        parameter.clockLowest = static_cast<int>(*lowest);
        // One byte more than there are fields: all 7 give the 8 bytes of the table, and 3 give 4.
        valueBytes = parameter.clockFields + 1;
    }

    std::int32_t firstIndex = -1;
    std::int32_t lastIndex = -1;
    if (const std::string* text = attributes.find("index")) {
        // The search starts at position 1, so a leading minus is not taken for the dash of a
        // range. '0-7' gives 0 and 7; '-5' has no dash, is read as -5 and is refused as negative.
        // A single number is its own last index.
        const auto dash = text->find('-', 1);
        const auto first = ParseInteger(text->substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseInteger(text->substr(dash + 1));
        if (!first || !last || *first < 0 || *last > 0xFFFF || *first > *last) {
            error(line_, what + ": index must be a number 0..65535 or a range such as 0-7");
            return;
        }
        // The difference is one less than the count, hence >=: 0-255 has 256 indices and passes,
        // 0-256 has 257 and fails.
        if (*last - *first >= kMaxIndexRange) {
            error(line_, what + ": an index range covers at most " +
                             std::to_string(kMaxIndexRange) + " indices");
            return;
        }
        firstIndex = static_cast<std::int32_t>(*first);
        lastIndex = static_cast<std::int32_t>(*last);
        valueBytes += 2;
    }
    if (valueBytes > io::kMaxDataLength) {
        error(line_, what + ": the answer would carry " + std::to_string(valueBytes) +
                         " data bytes, a frame holds at most " +
                         std::to_string(io::kMaxDataLength));
        return;
    }

    if (const std::string* text = attributes.find("fault")) {
        const auto fault = parseFault(*text, attributes.find("times"));
        if (!fault)
            return;
        if (fault->kind == FaultKind::Exception && !isFloat) {
            error(line_, what + ": exception answers exist only for float24 and ieee32");
            return;
        }
        if (fault->kind == FaultKind::BadEcho || fault->kind == FaultKind::BadHandshake ||
            fault->kind == FaultKind::BadChecksum) {
            error(line_, what + ": fault '" + *text + "' belongs to a converter");
            return;
        }
        parameter.fault = fault;
    } else if (attributes.find("times")) {
        error(line_, what + ": times needs a fault");
        return;
    }
    if (const std::string* text = attributes.find("delay")) {
        const auto delay = parseDelay(*text);
        if (!delay)
            return;
        parameter.delayMs = delay;
    }

    if (numeric) {
        const auto shape = parseShape(attributes, what);
        if (!shape)
            return;
        parameter.shape = *shape;
        // range stays null for the float encodings, and that skips the check below. The wide
        // limits are never compared in that case.
        double low = -1e300;
        double high = 1e300;
        const char* range = nullptr;
        switch (encoding) {
        case Encoding::Int1:
        case Encoding::Int2:
        case Encoding::Int3:
        case Encoding::Int4: {
            // Runs from the signed minimum to the unsigned maximum, so both kinds of value pass:
            // int1 allows -128 to 255 and int2 -32768 to 65535.
            const int bits = 8 * encodingBytes;
            low = -std::ldexp(1.0, bits - 1);
            high = std::ldexp(1.0, bits) - 1.0;
            range = "the integer width";
            break;
        }
        case Encoding::StoredDot:
            // places shifts the decimal point within four digits: places=2 allows -99.99 to 99.99,
            // and without places the limit is 9999.
            high = 9999.0 / std::pow(10.0, parameter.places.value_or(0));
            low = -high;
            range = "storeddot (9999 with its decimal places)";
            break;
        case Encoding::JeBcd:
            low = 0.0;
            high = 999.9;
            range = "jebcd (0 .. 999.9)";
            break;
        case Encoding::Wf3Bcd:
            low = -79999999.0;
            high = 79999999.0;
            range = "wf3bcd (-79999999 .. 79999999)";
            break;
        case Encoding::Dtmr:
            low = 0.0;
            // One hundredth of a second short of 1000000 hours: 3599999999.99 s is 999999 h 59 min
            // 59.99 s.
            high = 1000000.0 * 3600.0 - 0.01;
            range = "dtmr (0 .. 999999 hours, in seconds)";
            break;
        case Encoding::Cset:
            low = 0.0;
            high = 9999.0;
            range = "cset (0 .. 9999)";
            break;
        default:
            break;
        }
        const double lowest = parameter.shape.lowest();
        const double highest = parameter.shape.highest();
        // An infinite end cannot be held against a limit and is skipped. That is why each finite
        // end is compared with both limits: a shape whose upper end is infinite still fails when
        // its lower end starts above the range.
        if (range && ((std::isfinite(lowest) && (lowest < low || lowest > high)) ||
                      (std::isfinite(highest) && (highest > high || highest < low)))) {
            error(line_, what + ": the values leave the range of " + range);
            return;
        }
    }

    InstrumentSpec& instrument = instrument_;
    // No index means one entry. index=0-7 means 8 entries that differ in index, phase and seed:
    // for i = 2 the phase is 2 / 8 = 0.25 and the seed is the given one plus 2. The seed is an
    // unsigned 32-bit number, so it wraps to 0 after 4294967295.
    const int count = firstIndex < 0 ? 1 : lastIndex - firstIndex + 1;
    for (int i = 0; i < count; ++i) {
        ParameterSpec entry = parameter;
        if (firstIndex >= 0) {
            entry.index = firstIndex + i;
            // Neighbouring indices should not move in lock-step in a demo.
            entry.shape.phase = static_cast<double>(i) / count;
            entry.shape.seed = parameter.shape.seed + static_cast<std::uint32_t>(i);
        }
        // Hash and index together must be unique within an instrument, so two different names with
        // the same hash also clash. The same name may appear on several lines with different
        // indices. Entries of a range added before a clash stay, but the recorded error keeps the
        // config from being returned.
        for (const auto& other : instrument.parameters)
            if (other.hash == entry.hash && other.index == entry.index) {
                error(line_, what +
                                 (entry.index >= 0 ? " index " + std::to_string(entry.index)
                                                   : std::string()) +
                                 ": the same hash and index as param " + other.name + " at line " +
                                 std::to_string(other.line));
                return;
            }
        instrument.parameters.push_back(std::move(entry));
    }
}

// Reads an output number followed by either the flag invalid or a shape. Whether the values fit
// the instrument's range is left to finishSection(), as decimals may still follow.
void ConfigParser::parseConverterOutput(const std::string& value) {
    if (!converterFamilySet_) {
        error(line_, "family must come before the first value");
        return;
    }
    const auto words = SplitWords(value);
    // A missing or unreadable number becomes 0, which the test below refuses, so one message
    // serves all these cases.
    const long long number = words.empty() ? 0 : ParseInteger(words[0]).value_or(0);
    const int count = ConverterOutputCount(converter_.family);
    if (number < 1 || number > count) {
        error(line_, "value needs an output number from 1 to " + std::to_string(count) +
                         " first, e.g. 'value = 1 shape=sine mid=20 amp=5 period=60'");
        return;
    }
    const std::string what = "value " + std::to_string(number);
    const auto attributes = splitAttributes(words, 1);
    if (!attributes)
        return;
    ConverterOutput output;
    output.line = line_;
    for (const auto& flag : attributes->flags) {
        if (flag == "invalid")
            output.invalid = true;
        else {
            error(line_, what + ": unknown word '" + flag + "'");
            return;
        }
    }
    for (const auto& [key, text] : attributes->values)
        if (!kShapeAttributes.count(key)) {
            error(line_, what + ": '" + key + "' is not a shape attribute");
            return;
        }
    if (output.invalid && !attributes->values.empty()) {
        error(line_, what + ": an invalid reading takes no shape");
        return;
    }
    if (!output.invalid) {
        const auto shape = parseShape(*attributes, what);
        if (!shape)
            return;
        output.shape = *shape;
    }
    // Without this test the assignment below would replace the earlier line with no message.
    if (converter_.outputs.count(static_cast<int>(number))) {
        error(line_, what + " is given twice");
        return;
    }
    converter_.outputs[static_cast<int>(number)] = output;
}

// Checks what no single section can show: who shares a port, and which instruments would answer
// the same frames. A converter needs its port to itself, while instruments may share one if their
// addresses differ on the line. Converters go first, so that a port used by both kinds is reported
// at the instrument. At the end the port list is completed and sorted.
void ConfigParser::crossCheck() {
    std::map<int, std::string> users; // port -> "converter ..." or "instrument ..."
    for (const auto& converter : config_.converters) {
        if (const auto it = users.find(converter.com); it != users.end()) {
            error(converter.line, "COM" + std::to_string(converter.com) + " is already served by " +
                                      it->second + "; a converter needs a port of its own");
            continue;
        }
        users[converter.com] = "converter '" + converter.label + "'";
    }
    for (std::size_t i = 0; i < config_.instruments.size(); ++i) {
        const auto& instrument = config_.instruments[i];
        // rfind at position 0 tests only the start of the text, so a label that contains the word
        // converter does not confuse it.
        if (const auto it = users.find(instrument.com);
            it != users.end() && it->second.rfind("converter", 0) == 0) {
            error(instrument.line, "COM" + std::to_string(instrument.com) + " is served by " +
                                       it->second + "; instruments need another port");
            continue;
        }
        // emplace keeps the first entry, so further instruments on the same port change nothing.
        users.emplace(instrument.com, "instrument '" + instrument.label + "'");
        // Frames carry an 11-bit address as bits 10..3 in byte 0 and bits 2..0 in byte 1,
        // so 11-bit address 8k and 8-bit address k look the same on the line.
        const auto wire = [](const InstrumentSpec& s) {
            // 11-bit address 40 gives {5, 0}, the same as 8-bit address 5. 11-bit address 41 gives
            // {5, 1} and matches no 8-bit address, as those end in 0.
            return s.elevenBit ? std::pair{s.address >> 3, s.address & 7} : std::pair{s.address, 0};
        };
        // Comparing only with earlier instruments reports each clashing pair once, at the later of
        // the two.
        for (std::size_t j = 0; j < i; ++j) {
            const auto& other = config_.instruments[j];
            if (other.com == instrument.com && wire(other) == wire(instrument))
                error(instrument.line,
                      "instrument '" + instrument.label + "' answers the same frames as '" +
                          other.label + "' at line " + std::to_string(other.line) +
                          " (same address bytes on COM" + std::to_string(instrument.com) + ")");
        }
    }
    std::set<int> known;
    for (const auto& port : config_.ports)
        known.insert(port.com);
    // A port named only by an instrument or converter gets an entry without pacing, so the list
    // covers every port in use. A port section that nobody uses stays in the list as well.
    for (const auto& [com, user] : users)
        if (!known.count(com))
            config_.ports.push_back(PortSpec{com, std::nullopt});
    // Orders by COM number, whatever the order of the sections. No number occurs twice, since
    // finishSection() refuses a second section and known filters the added ones.
    std::sort(config_.ports.begin(), config_.ports.end(),
              [](const PortSpec& a, const PortSpec& b) { return a.com < b.com; });
    // Reached when the text has no port section and nothing that uses a port. line_ is the last
    // line by now.
    if (config_.ports.empty())
        error(line_, "the configuration defines no port");
}

} // namespace

// A family that is not in the table gives 0, and parseConverterOutput() then refuses every output
// number.
int ConverterOutputCount(ConverterFamily family) {
    for (const auto& info : kFamilies)
        if (info.family == family)
            return info.outputs;
    return 0;
}

// Each call gets a parser of its own, as one object holds the state of one text. fileName is only
// put in front of messages; nothing is opened here.
ConfigParseResult ParseConfig(std::string_view text, const std::string& fileName) {
    return ConfigParser(fileName).parse(text);
}

// A file that cannot be opened gives a single message without a line number. An empty file is no
// special case: it is parsed as empty text and fails in crossCheck() because it defines no port.
ConfigParseResult LoadConfigFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ConfigParseResult result;
        result.errors.push_back(path + ": cannot be read");
        return result;
    }
    std::stringstream content;
    content << file.rdbuf();
    return ParseConfig(content.str(), path);
}

} // namespace talisk::sim
