#pragma once

// Common base of the two port objects a thread's current port can hold: SerialPort
// (device protocol) and ConverterPort (LN7 converter). The library's port tables own
// them through this base and destroy them through its virtual destructor, which must
// close the line.

#include <cstdint>

namespace talisk::io {

enum class PortKind : std::int32_t { Empty = 0, Serial = 1, Converter = 2 };

class PortObject {
public:
    virtual ~PortObject() = default;
    PortObject() = default;
    PortObject(const PortObject&) = delete;
    PortObject& operator=(const PortObject&) = delete;

    virtual PortKind Kind() const = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
};

} // namespace talisk::io
