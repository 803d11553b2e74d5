#include "character_reader.h"

#include "deadline.h"

#include <algorithm>

namespace talisk::io {

bool CharacterReader::Flowing(std::int64_t nowMicros) const {
    // Characters came within the last two character times: the rest of a frame whose
    // first part the previous read took is on its way.
    return characterMicros_ > 0 && lastArrivalMicros_ &&
           nowMicros - *lastArrivalMicros_ <= kFewestCharactersPerSleep * characterMicros_;
}

bool CharacterReader::SleepForTheRest(CharacterSource& source, std::int64_t nowMicros,
                                      std::size_t remaining, std::int64_t untilMicros,
                                      std::int64_t gapMicros) const {
    if (characterMicros_ <= 0) {
        return false;
    }
    const std::int64_t rest = static_cast<std::int64_t>(remaining) * characterMicros_;
    std::int64_t wake = nowMicros + rest - std::min(characterMicros_ / 2, kWakeLateMicros);
    if (gapMicros > 0) {
        wake = std::min(wake, nowMicros + gapMicros / kGapShareOfSleep);
    }
    wake = std::min(wake, untilMicros);
    if (wake - nowMicros < kFewestCharactersPerSleep * characterMicros_) {
        return false; // the last character or two: wait for them on the line
    }
    source.SleepUntil(wake);
    return true;
}

CharacterSource::Waited CharacterReader::WaitForTheEnd(CharacterSource& source, std::uint8_t end,
                                                       std::int64_t nowMicros,
                                                       std::int64_t untilMicros,
                                                       std::int64_t gapMicros) {
    std::int64_t lookIn = untilMicros;
    if (gapMicros > 0) {
        lookIn = std::min(lookIn, nowMicros + gapMicros / kGapShareOfSleep);
    }
    return source.WaitForFrameEnd(end, lookIn);
}

int CharacterReader::Read(CharacterSource& source, std::uint8_t* buffer, std::size_t want,
                          const ReadTimeouts& timeouts) {
    const std::int64_t start = source.NowMicros();
    const Deadline total = Deadline::AfterMs(
        start, static_cast<std::int64_t>(want) * timeouts.perCharacterMs + timeouts.constantMs);
    const std::int64_t gapMicros = static_cast<std::int64_t>(timeouts.intervalMs) * kMicrosPerMs;
    std::optional<Deadline> gapEnd;
    // On a line whose answers trickle in, an answer with a frame end is waited for whole
    // from the start: a quick one wakes the thread once, when it is complete; the first
    // look-in that finds nothing falls back to waiting for its first character. Otherwise
    // the first characters that arrive after a wait tell which kind the line is.
    bool waitForEnd = false;
    bool checking = false;
    if (timeouts.frameEnd) {
        waitForEnd = answersTrickle_ && framedReads_ < kFramedReadsBetweenChecks;
        checking = !waitForEnd;
        framedReads_ = waitForEnd ? framedReads_ + 1 : 0;
    }
    bool flowing = waitForEnd || Flowing(start);
    bool waited = false; // this read has waited for the line at least once
    bool rested = false; // the last wake-up ended a sleep or a look-in, not an arrival
    bool arrived = false;
    std::size_t got = 0;
    while (got < want) {
        const int taken = source.TakeArrived(buffer + got, want - got);
        // The line said a character arrived but none is there: it hung up.
        const bool hungUp = taken == 0 && arrived;
        arrived = false;
        if (taken < 0 || hungUp) {
            return got > 0 ? static_cast<int>(got) : -1;
        }
        const std::int64_t now = source.NowMicros();
        if (taken > 0) {
            got += static_cast<std::size_t>(taken);
            lastArrivalMicros_ = now;
            if (gapMicros > 0) {
                gapEnd = Deadline::After(now, gapMicros);
            }
            if (checking && waited) {
                // What came with the first wake-up: the whole answer, or the start of a
                // trickle whose end is worth waiting for.
                const std::uint8_t* chunk = buffer + got - static_cast<std::size_t>(taken);
                const std::uint8_t* end = buffer + got;
                checking = false;
                answersTrickle_ = got < want && std::find(chunk, end, *timeouts.frameEnd) == end;
                waitForEnd = answersTrickle_;
            }
        } else if (rested) {
            flowing = false; // a sleep or a look-in brought nothing: the line has paused
        }
        if (got == want) {
            break;
        }
        const Deadline until = gapEnd ? total.Earlier(*gapEnd) : total;
        if (until.Expired(now)) {
            break;
        }
        rested = false;
        waited = true;
        CharacterSource::Waited outcome = CharacterSource::Waited::TimedOut;
        if (flowing && waitForEnd) {
            outcome = WaitForTheEnd(source, *timeouts.frameEnd, now, until.AtMicros(), gapMicros);
            rested = outcome == CharacterSource::Waited::TimedOut;
        } else if (flowing &&
                   SleepForTheRest(source, now, want - got, until.AtMicros(), gapMicros)) {
            rested = true;
            continue;
        } else {
            outcome = source.WaitForCharacter(until.AtMicros());
        }
        if (outcome == CharacterSource::Waited::Failed) {
            // What came before the line failed is still the answer's (a frame-end wait
            // has not taken it yet).
            const int last = source.TakeArrived(buffer + got, want - got);
            got += static_cast<std::size_t>(std::max(last, 0));
            return got > 0 ? static_cast<int>(got) : -1;
        }
        arrived = outcome == CharacterSource::Waited::Arrived;
        flowing = flowing || arrived;
    }
    return static_cast<int>(got);
}

} // namespace talisk::io
