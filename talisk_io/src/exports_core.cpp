// Exports of the port transport and of the library's state and errors, and the port
// diagnosis that explains a failed open.

#include "talisk_io.h"

#include "cp1251.h"
#include "error_texts.h"
#include "library_settings.h"
#include "library_state.h"
#include "port_diagnosis.h"
#include "serial_port.h"

#include <algorithm>
#include <cstring>

using namespace talisk::io;

namespace {

// A failed Open yields null and the unique_ptr destroys the object on the way out, so the caller
// receives either an open port or nothing, never an unopened one.
std::unique_ptr<PortObject> OpenSerialPort(std::uint32_t portNumber,
                                           const SerialSettings& settings) {
    auto port = std::make_unique<SerialPort>(CreateLine());
    if (!port->Open(portNumber, settings)) {
        return nullptr;
    }
    return port;
}

// Copies as much of `text` as fits in `size` bytes, zero-terminated; false when cut.
bool CopyText(const std::string& text, char* buffer, std::size_t size) {
    // One byte is kept for the terminator, so size must be at least 1: at 0 the unsigned size - 1
    // would wrap around. With 10 characters and size 8, 7 are copied, the zero goes to buffer[7]
    // and the result is false.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length == text.size();
}

} // namespace

extern "C" {

TALISK_IO_API int32_t OpenPort(int32_t port, int32_t speed, int32_t parity, int32_t dataBits,
                               int32_t stopBits, int32_t converter) {
    return GuardExport(TALISK_IO_BAD_ARGUMENT, [&] {
        BeginPortDiagnosis();
        // A negative number becomes a large unsigned one (-1 turns into 4294967295), so the slot
        // code never sees a negative port.
        const auto portNumber = static_cast<std::uint32_t>(port);
        const SerialSettings settings =
            SettingsFromCodes(speed, parity, dataBits, stopBits, converter);
        // The opener captures portNumber and settings by reference, so it may run only during this
        // call and must not be kept.
        return OpenAsCurrentPort(
            portNumber, [&] { return OpenSerialPort(portNumber, settings); },
            OpenRules{TALISK_IO_BAD_ARGUMENT, TALISK_IO_OPEN_FAILED, true});
    });
}

TALISK_IO_API int32_t SetupPort(int32_t port, int32_t speed, int32_t parity, int32_t dataBits,
                                int32_t stopBits, int32_t converter) {
    return GuardExport(TALISK_IO_BAD_ARGUMENT, [&] {
        BeginPortDiagnosis();
        return ReconfigureSlot(static_cast<std::uint32_t>(port),
                               SettingsFromCodes(speed, parity, dataBits, stopBits, converter));
    });
}

TALISK_IO_API int32_t ClosePort(void) {
    return GuardExport(TALISK_IO_NO_PORT,
                       [] { return CloseCurrentPort(PortKind::Serial, TALISK_IO_OK); });
}

TALISK_IO_API int32_t SetApiMode(int32_t mode) {
    return GuardExport(TALISK_IO_BAD_ARGUMENT, [&] { return SwitchMode(mode); });
}

TALISK_IO_API int32_t SelectPort(int32_t port) {
    return GuardExport(TALISK_IO_NO_PORT,
                       [&] { return SelectSlot(static_cast<std::uint32_t>(port)); });
}

TALISK_IO_API int32_t SetMaxRetriesGlobal(int32_t count) {
    // A negative count reaches SetRetryCount as a huge unsigned value, and its refusal is what
    // becomes the bad-argument result.
    return SetRetryCount(static_cast<std::uint32_t>(count)) ? TALISK_IO_OK : TALISK_IO_BAD_ARGUMENT;
}

TALISK_IO_API int32_t GetMaxRetriesGlobal(void) {
    return RetryCount();
}

TALISK_IO_API int32_t SetTimeout(int32_t milliseconds) {
    // The value is passed on unchecked, and the export reports success whatever it was.
    SetExtraTimeoutMs(milliseconds);
    return TALISK_IO_OK;
}

TALISK_IO_API int32_t GetTimeout(void) {
    return ExtraTimeoutMs();
}

TALISK_IO_API int32_t SetDbgIndication(int32_t flags) {
    SerialPort* port = CurrentSerialPort();
    if (port == nullptr) {
        return TALISK_IO_NO_PORT;
    }
    port->SetDebugFlags(flags);
    return TALISK_IO_OK;
}

// There is no size parameter: the caller must provide TALISK_IO_ERROR_TEXT_SIZE bytes.
TALISK_IO_API void LastErrToStr(char* buffer) {
    if (buffer == nullptr) {
        return;
    }
    // Emptied before the guarded part, so a failure while the text is being built still leaves a
    // terminated string.
    buffer[0] = '\0';
    GuardExport(TALISK_IO_OK, [&] {
        LastResultInfo info;
        // Without a handle the defaults stay, and hasPort = false is what tells DescribeLastResult
        // that the thread has no port.
        if (const PortHandle* handle = CurrentHandle()) {
            info.hasPort = true;
            info.lastResult = handle->lastResult;
            // Only a serial port has device and extended error codes, and this test is also what
            // makes the downcast below valid. A converter port contributes just its last result.
            if (handle->Kind() == PortKind::Serial) {
                const auto* port = static_cast<const SerialPort*>(handle->object.get());
                info.deviceErrorCode = port->DeviceErrorCode();
                info.extendedErrorKey = port->ExtendedErrorKey();
            }
        }
        // Converting before cutting matters: cp1251 has one byte per character, so the cut cannot
        // split one as it could in UTF-8. A text that is too long is shortened without notice
        // here.
        CopyText(Utf8ToCp1251(DescribeLastResult(info)), buffer, TALISK_IO_ERROR_TEXT_SIZE);
        return TALISK_IO_OK;
    });
}

// On success returns the text length without the terminator. When the text is cut, the buffer
// still holds its terminated beginning: 5 characters need size 6, while size 5 delivers 4 of them
// and the too-small result.
TALISK_IO_API int32_t GetPortDiagnosis(char* buffer, int32_t size) {
    if (buffer == nullptr) {
        return TALISK_IO_BAD_POINTER;
    }
    if (size < 1) {
        return TALISK_IO_BAD_ARGUMENT;
    }
    buffer[0] = '\0';
    return GuardExport(TALISK_IO_BAD_ARGUMENT, [&] {
        const std::string text = Utf8ToCp1251(PortDiagnosis());
        return CopyText(text, buffer, static_cast<std::size_t>(size))
                   ? static_cast<std::int32_t>(text.size())
                   : std::int32_t{TALISK_IO_BUFFER_TOO_SMALL};
    });
}

TALISK_IO_API int32_t GetDeviceLastErr(void) {
    const SerialPort* port = CurrentSerialPort();
    // The missing-port code shares the return value with the device's own codes, and asking does
    // not change the stored last result.
    return port != nullptr ? port->DeviceErrorCode() : TALISK_IO_NO_PORT;
}

TALISK_IO_API int32_t GetExtendedLastErr(void) {
    const SerialPort* port = CurrentSerialPort();
    return port != nullptr ? port->ExtendedErrorKey() : TALISK_IO_NO_PORT;
}

} // extern "C"
