#pragma once

// A read of up to `want` characters under the exchange's time-outs (ReadTimeouts,
// line.h) that wakes the calling thread as seldom as the line allows.
//
// Waiting on the line for every character costs one wake-up per character: 20 to 44 per
// answer, over ten thousand a second on a busy bus at 115200 baud. So:
//   - when the answer has a frame end (a text frame's CR) and the line's answers trickle in
//     (a real line at its baud rate), the reader waits for that character from the start:
//     the line wakes the thread once, when the frame is complete, and the reader looks in
//     at least every quarter of the gap time-out (5 ms of 20) in case the answer is slow
//     or stops short. Such a wait costs the line more calls than a plain one (a terminal
//     switches its input mode for it), which only pays where the frame would otherwise wake
//     the thread again: a line whose answers arrive whole (a pseudo-terminal relay, an
//     adapter that hands over packets) is waited on as below. Which kind a line is, the
//     reader learns from the first answer that arrives after it waited, and checks again
//     every kFramedReadsBetweenChecks reads;
//   - otherwise it waits on the line (woken by the first character that arrives) until
//     characters flow; then, as characters cannot arrive faster than the line's character
//     time, it sleeps until the rest of what it wants is due and takes it in one go, and
//     waits on the line for the last character of what it wants, so the end is seen when
//     it happens.
// A look-in or a sleep that brought nothing means the line has paused: the reader waits
// on the line for the next character, and once it comes, as before.
//
// What a read keeps:
//   - it returns as soon as `want` characters are in: at most one character time after the
//     last of them arrived (a sleep aims half a character, at most kWakeLateMicros, before
//     the last one is due); waiting for a frame end, when the end arrives or at the next
//     look-in, so the end of the answer is seen when it arrives;
//   - the total time-out: want x perCharacterMs + constantMs after the read began;
//   - the gap time-out: more than intervalMs after the last character arrived, once one
//     has. Characters that arrive during a sleep or between look-ins are counted from its
//     end (so a gap is never cut short), and a sleep or look-in lasts at most a quarter of
//     the interval, which bounds how late a gap can be seen.
//
// Use: the line owns one CharacterReader, tells it the character time whenever its
// settings change and calls Forget() whenever it discards its input; Read() takes the
// line's CharacterSource.

#include "line.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace talisk::io {

// What the reader needs from a line. Times are microseconds of the line's monotonic clock.
class CharacterSource {
public:
    enum class Waited { Arrived, TimedOut, Failed };

    virtual std::int64_t NowMicros() = 0;
    // Takes up to `max` characters that have already arrived, without waiting: their
    // count (0 when none has) or -1 when the line failed.
    virtual int TakeArrived(std::uint8_t* buffer, std::size_t max) = 0;
    // Waits until a character arrives (Arrived), the time comes (TimedOut) or the line
    // fails or hangs up (Failed).
    virtual Waited WaitForCharacter(std::int64_t untilMicros) = 0;
    // Waits until the character `end` arrives (Arrived), the time comes (TimedOut) or the
    // line fails (Failed), without waking for the characters before it. A line that
    // cannot tell one character from another may return Arrived for any character.
    virtual Waited WaitForFrameEnd(std::uint8_t end, std::int64_t untilMicros) = 0;
    // Sleeps until the time, whatever arrives meanwhile.
    virtual void SleepUntil(std::int64_t atMicros) = 0;

protected:
    ~CharacterSource() = default;
};

// A timed sleep on Linux ends up to this late (the default timer slack of a thread).
inline constexpr std::int64_t kWakeLateMicros = 50;
// A sleep, or a wait for a frame end without looking in, lasts at most this share of the
// gap time-out.
inline constexpr std::int64_t kGapShareOfSleep = 4;
// Sleeping is worth it only when it collects at least this many characters.
inline constexpr std::int64_t kFewestCharactersPerSleep = 2;
// Reads that wait for the frame end before the reader looks again whether the line's
// answers still trickle in.
inline constexpr int kFramedReadsBetweenChecks = 64;

class CharacterReader {
public:
    // Time one character takes on the line; 0 = unknown, and every wait is on the line.
    void SetCharacterMicros(std::int64_t micros) { characterMicros_ = micros > 0 ? micros : 0; }
    std::int64_t CharacterMicros() const { return characterMicros_; }
    // The input was discarded: what arrived before belongs to nothing the next read wants.
    void Forget() { lastArrivalMicros_.reset(); }
    // Whether the line's answers were last seen trickling in, so that reads knowing their
    // frame end wait for it.
    bool AnswersTrickle() const { return answersTrickle_; }

    // The number of characters read (0 after a time-out) or -1 when the line failed
    // before any character came.
    int Read(CharacterSource& source, std::uint8_t* buffer, std::size_t want,
             const ReadTimeouts& timeouts);

private:
    bool Flowing(std::int64_t nowMicros) const;
    bool SleepForTheRest(CharacterSource& source, std::int64_t nowMicros, std::size_t remaining,
                         std::int64_t untilMicros, std::int64_t gapMicros) const;
    // Waits for the frame end while characters flow; the wake-up's outcome.
    static CharacterSource::Waited WaitForTheEnd(CharacterSource& source, std::uint8_t end,
                                                 std::int64_t nowMicros, std::int64_t untilMicros,
                                                 std::int64_t gapMicros);

    std::int64_t characterMicros_ = 0;
    std::optional<std::int64_t> lastArrivalMicros_; // when characters were last seen arriving
    bool answersTrickle_ = false;
    int framedReads_ = 0; // reads that waited for the frame end since the last check
};

} // namespace talisk::io
