/*
 * Holds two process-wide integers in relaxed atomics, so threads read and set them without a lock,
 * and no order between the two is promised.
 */
#include "library_settings.h"

#include <atomic>

namespace talisk::io {

namespace {
std::atomic<std::int32_t> g_retryCount{kDefaultRetryCount};
std::atomic<std::int32_t> g_extraTimeoutMs{0};
} // namespace

std::int32_t RetryCount() {
    return g_retryCount.load(std::memory_order_relaxed);
}

bool SetRetryCount(std::uint32_t count) {
    // A negative number converted to unsigned fails here too: -1 arrives as 4294967295, above 20.
    if (count > kMaxRetryCount) {
        return false;
    }
    g_retryCount.store(static_cast<std::int32_t>(count), std::memory_order_relaxed);
    return true;
}

std::int32_t ExtraTimeoutMs() {
    return g_extraTimeoutMs.load(std::memory_order_relaxed);
}

void SetExtraTimeoutMs(std::int32_t milliseconds) {
    g_extraTimeoutMs.store(milliseconds, std::memory_order_relaxed);
}

void ResetSettings() {
    g_retryCount.store(kDefaultRetryCount, std::memory_order_relaxed);
    g_extraTimeoutMs.store(0, std::memory_order_relaxed);
}

} // namespace talisk::io
