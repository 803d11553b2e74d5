/*
 * Computes how long a character takes and creates lines, either through an installed factory or,
 * when that is empty, as a MappedLine.
 */
#include "line.h"

#include "mapped_line.h"

#include <mutex>

namespace talisk::io {

namespace {

std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

LineFactory& Factory() {
    static LineFactory factory;
    return factory;
}

} // namespace

std::int64_t CharacterMicros(const LineSettings& settings) {
    if (settings.baud == 0) {
        return 0;
    }
    // Counted in half bits so that 1.5 stop bits stay exact.
    const std::int64_t stopHalfBits = settings.stopBits == StopBits::One          ? 2
                                      : settings.stopBits == StopBits::OneAndHalf ? 3
                                                                                  : 4;
    const std::int64_t halfBits =
        2 * (1 + settings.dataBits) + (settings.parity == Parity::None ? 0 : 2) + stopHalfBits;
    const std::int64_t divisor = 2 * static_cast<std::int64_t>(settings.baud);
    // Adding divisor - 1 rounds up: 8 data bits, even parity and one stop bit make 22 half bits,
    // so 9600 baud gives 22000000 / 19200, returned as 1146.
    return (halfBits * 1000000 + divisor - 1) / divisor;
}

std::unique_ptr<Line> CreateLine() {
    LineFactory factory;
    {
        const std::lock_guard guard(FactoryLock());
        // Copied under the lock but called after its release, so a factory may call SetLineFactory
        // without deadlocking on the non-recursive mutex.
        factory = Factory();
    }
    if (factory) {
        return factory();
    }
    return std::make_unique<MappedLine>();
}

void SetLineFactory(LineFactory factory) {
    const std::lock_guard guard(FactoryLock());
    Factory() = std::move(factory);
}

} // namespace talisk::io
