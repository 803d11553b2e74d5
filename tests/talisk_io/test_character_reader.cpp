// The reader that waits for the rest of a frame in few, large reads, on a simulated wire
// with a virtual clock: which characters it returns, when each read ends, and how often
// it wakes the thread.

#include "character_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <string>

namespace talisk::io {
namespace {

constexpr std::int64_t kMs = 1000;
// Character times of 8N1 lines.
constexpr std::int64_t kAt115200 = 87;
constexpr std::int64_t kAt9600 = 1042;
// The exchange's read time-outs at 9600 baud: 20 ms gap, 1 ms per character, 315 ms.
constexpr ReadTimeouts kExchange{20, 1, 315, std::nullopt};

// Characters arriving on a wire at set times. Waiting on the line ends at the first
// arrival, waiting for a frame end at the arrival of that character; a sleep ends
// `sleepLateMicros` after its time, as a thread's timer slack does.
class Wire final : public CharacterSource {
public:
    // Characters one after another, the first at `firstAt`.
    void Paced(const std::string& text, std::int64_t firstAt, std::int64_t characterMicros) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            lastArrival_ = firstAt + static_cast<std::int64_t>(i) * characterMicros;
            arrivals_.push_back({lastArrival_, text[i]});
        }
    }
    // Characters that arrive together (a USB adapter hands them over in one packet).
    void Burst(const std::string& text, std::int64_t at) { Paced(text, at, 0); }
    // When the last character given so far arrives.
    std::int64_t LastArrival() const { return lastArrival_; }

    std::int64_t NowMicros() override { return now; }
    int TakeArrived(std::uint8_t* buffer, std::size_t max) override {
        std::size_t n = 0;
        while (n < max && !arrivals_.empty() && arrivals_.front().at <= now) {
            buffer[n++] = static_cast<std::uint8_t>(arrivals_.front().c);
            arrivals_.pop_front();
        }
        return n == 0 && now >= hangUpAt ? -1 : static_cast<int>(n);
    }
    Waited WaitForCharacter(std::int64_t untilMicros) override {
        return WaitUntil(arrivals_.empty() ? INT64_MAX : arrivals_.front().at, untilMicros);
    }
    Waited WaitForFrameEnd(std::uint8_t end, std::int64_t untilMicros) override {
        ++frameEndWaits;
        const auto found = std::find_if(arrivals_.begin(), arrivals_.end(),
                                        [end](const Arrival& a) { return a.c == char(end); });
        return WaitUntil(found == arrivals_.end() ? INT64_MAX : found->at, untilMicros);
    }
    void SleepUntil(std::int64_t atMicros) override {
        ++sleeps;
        now = std::max(now, atMicros + sleepLateMicros);
    }

    int Wakeups() const { return waits + sleeps; }

    std::int64_t now = 0;
    std::int64_t sleepLateMicros = 0;
    std::int64_t hangUpAt = INT64_MAX;
    int waits = 0;
    int sleeps = 0;
    int frameEndWaits = 0;

private:
    struct Arrival {
        std::int64_t at;
        char c;
    };

    // A wait that ends when what it waits for arrives at `arrivalAt`, at the hang-up or at the
    // time.
    Waited WaitUntil(std::int64_t arrivalAt, std::int64_t untilMicros) {
        ++waits;
        if (arrivalAt <= untilMicros && arrivalAt < hangUpAt) {
            now = std::max(now, arrivalAt);
            return Waited::Arrived;
        }
        if (hangUpAt <= untilMicros) {
            now = std::max(now, hangUpAt);
            return Waited::Failed;
        }
        now = std::max(now, untilMicros);
        return Waited::TimedOut;
    }
    std::deque<Arrival> arrivals_;
    std::int64_t lastArrival_ = 0;
};

// What one read returned and when it ended.
struct ReadResult {
    int count;
    std::string text;
    std::int64_t endedAt;
};

ReadResult ReadOnce(CharacterReader& reader, Wire& wire, std::size_t want,
                    const ReadTimeouts& timeouts = kExchange) {
    std::uint8_t buffer[64] = {};
    const int n = reader.Read(wire, buffer, want, timeouts);
    return {n,
            std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(std::max(n, 0))),
            wire.now};
}

const std::string kAnswer = "#HGHJONOKKIVMTPKOIP\r"; // 20 characters, 3 data bytes

// The rules of the time-outs hold whether or not the read knows the frame's end.
const std::optional<std::uint8_t> kFrameEnds[] = {std::nullopt, '\r'};

ReadTimeouts Ending(ReadTimeouts timeouts, std::optional<std::uint8_t> frameEnd) {
    timeouts.frameEnd = frameEnd;
    return timeouts;
}

std::string Named(std::optional<std::uint8_t> frameEnd) {
    return frameEnd ? "waiting for the frame end" : "without a frame end";
}

TEST(CharacterReader, CharacterTimeOfTheLineSettings) {
    EXPECT_EQ(CharacterMicros({115200, Parity::None, StopBits::One, 8}), 87);
    EXPECT_EQ(CharacterMicros({9600, Parity::None, StopBits::One, 8}), 1042);
    EXPECT_EQ(CharacterMicros({9600, Parity::Even, StopBits::Two, 8}), 1250);
    EXPECT_EQ(CharacterMicros({2400, Parity::Odd, StopBits::OneAndHalf, 7}), 4375);
    EXPECT_EQ(CharacterMicros({0, Parity::None, StopBits::One, 8}), 0);
}

// An answer at the line's full rate, read as an exchange does (14 characters, then the
// rest): every character, each read ending within one character time of its last
// character, in a handful of wake-ups instead of one per character.
TEST(CharacterReader, FullRateAnswerInFewWakeUps) {
    struct Case {
        std::int64_t characterMicros;
        std::int64_t sleepLate;
        int mostWakeUps;
    };
    const Case cases[] = {
        {kAt115200, 0, 5}, {kAt115200, 50, 5}, {kAt9600, 0, 12}, {kAt9600, 50, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.characterMicros << " us/char, late " << c.sleepLate);
        Wire wire;
        wire.sleepLateMicros = c.sleepLate;
        const std::int64_t first = 1500;
        wire.Paced(kAnswer, first, c.characterMicros);
        CharacterReader reader;
        reader.SetCharacterMicros(c.characterMicros);

        const ReadResult head = ReadOnce(reader, wire, 14);
        EXPECT_EQ(head.text, kAnswer.substr(0, 14));
        EXPECT_LE(head.endedAt - (first + 13 * c.characterMicros), c.characterMicros);
        const ReadResult rest = ReadOnce(reader, wire, 6);
        EXPECT_EQ(rest.text, kAnswer.substr(14));
        EXPECT_LE(rest.endedAt - wire.LastArrival(), c.characterMicros);
        EXPECT_LE(wire.Wakeups(), c.mostWakeUps);
    }
}

// Knowing the frame's end on a line whose answers trickle in, the reader wakes once the
// frame is complete; a slow one (9600 baud) is looked in on every 5 ms. The answer is whole
// and the exchange sees its end when the end arrives. (The first answer on a line teaches
// the reader that it trickles.)
TEST(CharacterReader, FrameEndWakesOnceTheFrameIsIn) {
    struct Case {
        std::int64_t characterMicros;
        int mostWakeUps;
    };
    for (const Case c : {Case{kAt115200, 1}, Case{kAt9600, 5}}) {
        SCOPED_TRACE(testing::Message() << c.characterMicros << " us/char");
        Wire wire;
        CharacterReader reader;
        reader.SetCharacterMicros(c.characterMicros);
        const ReadTimeouts timeouts = Ending(kExchange, '\r');
        wire.Paced(kAnswer, 1500, c.characterMicros);
        ASSERT_EQ(ReadOnce(reader, wire, 20, timeouts).count, 20);
        ASSERT_TRUE(reader.AnswersTrickle());
        reader.Forget();
        wire.waits = 0;

        wire.Paced(kAnswer, wire.now + 1500, c.characterMicros);
        const ReadResult head = ReadOnce(reader, wire, 14, timeouts);
        EXPECT_EQ(head.text, kAnswer.substr(0, 14));
        const ReadResult rest = ReadOnce(reader, wire, 6, timeouts);
        EXPECT_EQ(rest.text, kAnswer.substr(14));
        EXPECT_EQ(rest.endedAt, wire.LastArrival());
        EXPECT_LE(wire.Wakeups(), c.mostWakeUps);
        EXPECT_EQ(wire.sleeps, 0);
    }
}

// Waiting for a frame end costs a terminal more calls than waiting for any character, so
// the reader does it only where answers trickle in: a line that hands over whole answers
// is waited on plainly, one wake-up an answer; a trickling one is learnt from its first
// answer and then woken once per frame; a line that changes is noticed within
// kFramedReadsBetweenChecks answers.
TEST(CharacterReader, FrameEndIsWaitedForOnlyWhereAnswersTrickle) {
    struct Case {
        const char* name;
        std::int64_t characterMicros; // 0: the answer arrives in one packet
        bool trickles;
    };
    const ReadTimeouts timeouts = Ending(kExchange, '\r');
    for (const Case c : {Case{"whole", 0, false}, Case{"115200 baud", kAt115200, true},
                         Case{"9600 baud", kAt9600, true}}) {
        SCOPED_TRACE(c.name);
        Wire wire;
        CharacterReader reader;
        reader.SetCharacterMicros(c.characterMicros > 0 ? c.characterMicros : kAt115200);
        for (int answer = 0; answer < 3; ++answer) {
            SCOPED_TRACE(testing::Message() << "answer " << answer);
            const int waitsBefore = wire.waits;
            const int frameEndWaitsBefore = wire.frameEndWaits;
            wire.Paced(kAnswer, wire.now + 1500, c.characterMicros);
            EXPECT_EQ(ReadOnce(reader, wire, 14, timeouts).text, kAnswer.substr(0, 14));
            EXPECT_EQ(ReadOnce(reader, wire, 6, timeouts).text, kAnswer.substr(14));
            reader.Forget();
            EXPECT_EQ(reader.AnswersTrickle(), c.trickles);
            const int frameEndWaits = wire.frameEndWaits - frameEndWaitsBefore;
            const int lineWaits = wire.waits - waitsBefore - frameEndWaits;
            EXPECT_EQ(frameEndWaits > 0, c.trickles);
            // Only the first answer of a trickling line is waited for on the line too.
            EXPECT_EQ(lineWaits, c.trickles && answer > 0 ? 0 : 1);
            if (c.characterMicros == kAt115200 || !c.trickles) {
                EXPECT_EQ(wire.waits - waitsBefore, c.trickles && answer == 0 ? 2 : 1);
            }
        }
        // The line starts handing over whole answers.
        int answers = 0;
        for (; reader.AnswersTrickle() && answers <= kFramedReadsBetweenChecks + 1; ++answers) {
            wire.Burst(kAnswer, wire.now + 1500);
            ASSERT_EQ(ReadOnce(reader, wire, 20, timeouts).count, 20);
            reader.Forget();
        }
        EXPECT_FALSE(reader.AnswersTrickle());
        EXPECT_LE(answers, kFramedReadsBetweenChecks + 1);
    }
}

// A USB adapter hands over the answer in packets: everything arrives, and the read ends
// when the last packet does.
TEST(CharacterReader, AnswerDeliveredInBursts) {
    Wire wire;
    wire.Burst(kAnswer.substr(0, 9), 2000);
    wire.Burst(kAnswer.substr(9, 8), 2000 + 16 * kMs);
    wire.Burst(kAnswer.substr(17), 2000 + 32 * kMs);
    CharacterReader reader;
    reader.SetCharacterMicros(kAt115200);
    const ReadResult head = ReadOnce(reader, wire, 14);
    EXPECT_EQ(head.text, kAnswer.substr(0, 14));
    EXPECT_EQ(head.endedAt, 2000 + 16 * kMs);
    const ReadResult rest = ReadOnce(reader, wire, 6);
    EXPECT_EQ(rest.text, kAnswer.substr(14));
    EXPECT_EQ(rest.endedAt, 2000 + 32 * kMs);
}

// An answer that stops in the middle: the gap time-out ends the read 20 ms after the last
// character, never sooner and at most a quarter of the gap later.
TEST(CharacterReader, AnswerThatStopsEndsAfterTheGap) {
    for (const auto frameEnd : kFrameEnds) {
        for (const std::int64_t characterMicros : {kAt115200, kAt9600}) {
            for (const std::size_t sent : {2u, 8u, 13u}) {
                SCOPED_TRACE(testing::Message() << Named(frameEnd) << ", " << characterMicros
                                                << " us/char, " << sent << " sent");
                Wire wire;
                wire.Paced(kAnswer.substr(0, sent), 700, characterMicros);
                CharacterReader reader;
                reader.SetCharacterMicros(characterMicros);
                const ReadResult head = ReadOnce(reader, wire, 14, Ending(kExchange, frameEnd));
                EXPECT_EQ(head.count, static_cast<int>(sent));
                const std::int64_t gapEnd = wire.LastArrival() + 20 * kMs;
                EXPECT_GE(head.endedAt, gapEnd);
                EXPECT_LE(head.endedAt, gapEnd + 5 * kMs);
            }
        }
    }
}

// A pause shorter than the gap does not end the read; a longer one does.
TEST(CharacterReader, PauseWithinTheGapIsBridged) {
    struct Case {
        std::int64_t pause;
        int count;
    };
    for (const auto frameEnd : kFrameEnds) {
        for (const Case c : {Case{19 * kMs, 20}, Case{26 * kMs, 10}}) {
            SCOPED_TRACE(testing::Message() << Named(frameEnd) << ", pause " << c.pause);
            Wire wire;
            wire.Paced(kAnswer.substr(0, 10), 0, kAt9600);
            wire.Paced(kAnswer.substr(10), wire.LastArrival() + c.pause, kAt9600);
            CharacterReader reader;
            reader.SetCharacterMicros(kAt9600);
            EXPECT_EQ(ReadOnce(reader, wire, 20, Ending(kExchange, frameEnd)).count, c.count);
        }
    }
}

// Nothing comes: one wait on the line, ended by the total time-out (14 x 1 ms + 315 ms),
// after one look-in when the frame end was waited for (on a line whose answers trickle).
TEST(CharacterReader, SilentLineEndsAtTheTotalTimeout) {
    for (const auto frameEnd : kFrameEnds) {
        for (const bool trickled : {false, true}) {
            SCOPED_TRACE(testing::Message() << Named(frameEnd) << (trickled ? ", trickled" : ""));
            Wire wire;
            CharacterReader reader;
            reader.SetCharacterMicros(kAt9600);
            if (trickled) {
                wire.Paced(kAnswer, 0, kAt9600);
                ASSERT_EQ(ReadOnce(reader, wire, 20, Ending(kExchange, frameEnd)).count, 20);
                reader.Forget();
            }
            wire.now = 50000;
            wire.waits = 0;
            wire.sleeps = 0;
            const ReadResult r = ReadOnce(reader, wire, 14, Ending(kExchange, frameEnd));
            EXPECT_EQ(r.count, 0);
            EXPECT_EQ(r.endedAt, 50000 + 329 * kMs);
            EXPECT_EQ(wire.Wakeups(), frameEnd && trickled ? 2 : 1);
        }
    }
}

// Characters that keep trickling within the gap are cut off by the total time-out.
TEST(CharacterReader, TotalTimeoutEndsATrickle) {
    for (const auto frameEnd : kFrameEnds) {
        SCOPED_TRACE(Named(frameEnd));
        Wire wire;
        wire.Paced(std::string(14, 'G'), 10 * kMs, 15 * kMs);
        CharacterReader reader;
        reader.SetCharacterMicros(kAt9600);
        const ReadResult r =
            ReadOnce(reader, wire, 14, Ending({20, 1, 100, std::nullopt}, frameEnd));
        EXPECT_EQ(r.endedAt, 114 * kMs);
        EXPECT_EQ(r.count, 7); // at 10, 25, .. 100 ms
    }
}

// The second read of an answer starts while characters are still flowing and sleeps
// right away; after the input was discarded the next read waits on the line.
TEST(CharacterReader, FlowCarriesIntoTheNextReadUntilForgotten) {
    Wire wire;
    wire.Paced(kAnswer, 0, kAt115200);
    CharacterReader reader;
    reader.SetCharacterMicros(kAt115200);
    ASSERT_EQ(ReadOnce(reader, wire, 14).count, 14);
    const int waitsBefore = wire.waits;
    ASSERT_EQ(ReadOnce(reader, wire, 6).count, 6);
    EXPECT_GE(wire.sleeps, 2);
    EXPECT_LE(wire.waits - waitsBefore, 1); // at most the last character on the line

    reader.Forget();
    wire.now += 100; // within two character times, but the input was discarded
    const int sleepsBefore = wire.sleeps;
    EXPECT_EQ(ReadOnce(reader, wire, 14).count, 0);
    EXPECT_EQ(wire.sleeps, sleepsBefore);
}

// Without a known character time every character is waited for on the line, as before.
TEST(CharacterReader, UnknownCharacterTimeWaitsOnTheLine) {
    Wire wire;
    wire.Paced(kAnswer.substr(0, 14), 100, kAt115200);
    CharacterReader reader;
    EXPECT_EQ(ReadOnce(reader, wire, 14).count, 14);
    EXPECT_EQ(wire.sleeps, 0);
    EXPECT_EQ(wire.waits, 14);
}

TEST(CharacterReader, HangUpIsAFailureUnlessSomethingCame) {
    struct Case {
        std::size_t sent;
        int count;
    };
    for (const auto frameEnd : kFrameEnds) {
        for (const Case c : {Case{0, -1}, Case{4, 4}}) {
            SCOPED_TRACE(testing::Message() << Named(frameEnd) << ", " << c.sent << " sent");
            Wire wire;
            wire.Paced(kAnswer.substr(0, c.sent), 100, kAt115200);
            wire.hangUpAt = 2000;
            CharacterReader reader;
            reader.SetCharacterMicros(kAt115200);
            const ReadResult r = ReadOnce(reader, wire, 14, Ending(kExchange, frameEnd));
            EXPECT_EQ(r.count, c.count);
            EXPECT_LT(r.endedAt, 20 * kMs);
        }
    }
}

} // namespace
} // namespace talisk::io
