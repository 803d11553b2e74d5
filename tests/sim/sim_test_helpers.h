/*
 * Lets tests set the time by hand, collect a responder's output in memory, and turn text into a
 * configuration or bytes. The clock and the sink keep their state in public fields, so a test
 * writes the time before a call and reads the bytes, delays and cancel count after it.
 */
#pragma once

// Small helpers shared by the simulator's unit tests.

#include "port_responder.h"
#include "sim_clock.h"
#include "sim_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talisk::sim::testing_support {

class FakeClock final : public SimClock {
public:
    double elapsedSeconds() const override { return seconds; }
    io::ClockTime wallTime() const override { return wall; }

    double seconds = 0.0;
    io::ClockTime wall;
};

// Records what a responder sends.
class CapturingSink final : public OutputSink {
public:
    void cancelPending() override { ++cancels; }
    void send(std::string_view bytes, int delayMs) override {
        sent.append(bytes);
        delays.push_back(delayMs);
    }

    std::string sent;
    std::vector<int> delays;
    int cancels = 0;
};

// A parse error is recorded as a test failure but does not end the test, which goes on with a
// default SimConfig.
inline SimConfig ParseOrFail(const std::string& text) {
    auto result = ParseConfig(text, "test.conf");
    if (!result.config) {
        ADD_FAILURE() << result.errors.front();
        return {};
    }
    return *result.config;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace talisk::sim::testing_support
