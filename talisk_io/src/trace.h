#pragma once

// Extra tracing for field diagnosis: set TALISK_IO_TRACE=1 and the library writes one
// line per port open and close, modem-line refusal, exchange attempt and port or port map
// problem (port_diagnosis.h) to stderr.

namespace talisk::io {

bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace talisk::io
