#include "runtime/clock.h"

#include <ctime>

namespace ksv::runtime {

namespace {

// The C library's offset of local time from UTC at `seconds` since the epoch. tzset() first,
// as the C library itself does for localtime(): it reads TZ and /etc/localtime again when
// they changed.
int LocalOffsetAt(std::time_t seconds) {
    ::tzset();
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return 0;
    }
    return static_cast<int>(local.tm_gmtoff);
}

qint64 FloorDiv(qint64 value, qint64 divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

} // namespace

QDateTime LocalTimeCache::at(qint64 msecsSinceEpoch) {
    if (msecsSinceEpoch < validFromMSecs_ || msecsSinceEpoch >= validUntilMSecs_) {
        constexpr qint64 kMinute = 60;
        const qint64 second = FloorDiv(msecsSinceEpoch, 1000);
        const qint64 minuteEnd = (FloorDiv(second, kMinute) + 1) * kMinute;
        offsetSeconds_ = LocalOffsetAt(static_cast<std::time_t>(second));
        const bool changesWithin =
            LocalOffsetAt(static_cast<std::time_t>(minuteEnd - 1)) != offsetSeconds_;
        validFromMSecs_ = second * 1000;
        validUntilMSecs_ = (changesWithin ? second + 1 : minuteEnd) * 1000;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offsetSeconds_);
}

QDateTime SystemClock::now() const {
    return cache_.at(QDateTime::currentMSecsSinceEpoch());
}

} // namespace ksv::runtime
