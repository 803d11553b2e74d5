// A scripted stand-in for libtalisk_io.so: records every call in order and
// answers from a table of responses, so call order and result handling can be
// tested without a line.
#pragma once

#include "device_access/talisk_library.h"
#include "qstring_printer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ksv::testing {

struct FakeCall {
    std::string function;     // export name
    std::string name;         // parameter name, "" when the export takes none
    std::int32_t address = 0; // or port / channel number as passed
    std::int32_t addressType = 0;
    std::int32_t index = 0;       // index, or speed for converter reads
    std::string codes;            // OpenPort: "speed,parity,data,stop,converter"
    std::string Describe() const; // "ReadUInt dprc@16#-1"
};

struct FakeResponse {
    FakeResponse() = default;
    FakeResponse(std::int32_t result_, std::vector<float> floats_ = {},
                 std::vector<std::int32_t> ints_ = {}, std::vector<std::uint8_t> data_ = {})
        : result(result_), floats(std::move(floats_)), ints(std::move(ints_)),
          data(std::move(data_)) {}

    std::int32_t result = 0;
    std::vector<float> floats;      // float outputs in order
    std::vector<std::int32_t> ints; // int32 outputs in order (ReadUInt, Wf3BCD, DTMR, tm)
    std::vector<std::uint8_t> data; // TaliskIO answer data
};

// One process-wide fake (the exports are plain functions).
class FakeTalisk {
public:
    static FakeTalisk& Instance();
    // Forgets calls and responses; every call succeeds with untouched outputs.
    void Reset();

    // Response for calls of an export: keys "Export", "Export:name" or
    // "Export:name@address" (the most specific one wins).
    void Respond(const std::string& key, FakeResponse response);

    const std::vector<FakeCall>& Calls() const { return calls_; }
    std::vector<std::string> CallLog() const; // Describe() of each call

    // Runs after the call is recorded, before it answers (to act "during" a read).
    std::function<void(const FakeCall&)> OnCall;

    std::int32_t LastTimeout() const { return timeout_; }

    // What GetPortDiagnosis answers (UTF-8; "" = nothing to say). It explains, so it is not
    // recorded among the calls.
    void SetPortDiagnosis(std::string text) { diagnosis_ = std::move(text); }
    const std::string& PortDiagnosis() const { return diagnosis_; }

    // Used by the fake exports.
    const FakeResponse& Answer(const FakeCall& call);
    void SetTimeoutValue(std::int32_t value) { timeout_ = value; }
    std::int32_t LastResult() const { return lastResult_; }

private:
    std::vector<FakeCall> calls_;
    std::map<std::string, FakeResponse> responses_;
    FakeResponse current_;
    std::int32_t lastResult_ = 0;
    std::int32_t timeout_ = 0;
    std::string diagnosis_;
};

// Entry points of the fake, every one present.
TaliskExports FakeExports();

// The texts the fake's LastErrToStr gives for a result.
std::string FakeErrorText(std::int32_t result); // UTF-8

} // namespace ksv::testing
