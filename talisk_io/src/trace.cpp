/*
 * Formats printf-style diagnostic messages and sends them to stderr when an environment variable
 * turns them on.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talisk::io {

bool TraceEnabled() {
    // Evaluated once, on the first call, so later changes to the variable have no effect.
    static const bool enabled = [] {
        const char* value = std::getenv("TALISK_IO_TRACE");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

void Trace(const char* format, ...) {
    if (!TraceEnabled()) {
        return;
    }
    // vsnprintf cuts longer messages to 511 characters.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "talisk_io: %s\n", line);
}

} // namespace talisk::io
