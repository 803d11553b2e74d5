// Exports of the raw request, Listen and the hand-over of a port between threads.

#include "talisk_io.h"

#include "codec.h"
#include "library_state.h"
#include "serial_port.h"

#include <cstring>

using namespace talisk::io;

namespace {

// The port's data field as the caller receives it after a raw request or Listen.
void CopyDataField(const SerialPort& port, uint8_t* data, int32_t* length) {
    // The caller's array must have room for kMaxDataLength (15) bytes, because the answer may be
    // longer than the request. The length is written in every case; with length 0 the array is
    // left as it was.
    const FrameBuffers& frame = port.Frame();
    *length = frame.dataLength;
    if (frame.dataLength > 0) {
        std::memcpy(data, frame.data.data(), static_cast<std::size_t>(frame.dataLength));
    }
}

} // namespace

extern "C" {

TALISK_IO_API int32_t TaliskIO(int32_t address, int32_t addressType, int32_t requestFlag,
                               const char* name, uint8_t* data, int32_t* length) {
    return GuardExport(TALISK_IO_EXCHANGE_FAILED, [&] {
        // The name comes before the port, so a bad name is reported even on a thread without a
        // port. Neither result is stored.
        if (!IsAcceptableName(name)) {
            return static_cast<std::int32_t>(TALISK_IO_BAD_NAME);
        }
        SerialPort* port = CurrentSerialPort();
        if (port == nullptr) {
            return static_cast<std::int32_t>(TALISK_IO_NO_PORT);
        }
        // The null tests must precede the reads of *length. The range 0 to 15 is the size of the
        // frame's data field, so 15 is accepted and 16 refused before anything is copied.
        if (data == nullptr || length == nullptr || *length < 0 || *length > kMaxDataLength) {
            return StoreResult(TALISK_IO_BAD_ARGUMENT);
        }
        // The reset precedes the filling, and the filling precedes BuildRequest: the request is
        // built from the data and length already in the port's frame.
        port->ResetRequest();
        FrameBuffers& frame = port->Frame();
        frame.dataLength = *length;
        if (*length > 0) {
            std::memcpy(frame.data.data(), data, static_cast<std::size_t>(*length));
        }
        port->BuildRequest(NameHash(name), requestFlag != 0, address, addressType);
        const std::int32_t result = port->Exchange();
        // Runs whatever the result, so *length may have changed even after a failed exchange, and
        // the caller must set it again before the next request.
        CopyDataField(*port, data, length);
        return StoreResult(result);
    });
}

TALISK_IO_API int32_t Listen(int32_t /*unused*/, int16_t* hash, int32_t* requestBit,
                             int32_t* address, uint8_t* data, int32_t* length) {
    return GuardExport(TALISK_IO_EXCHANGE_FAILED, [&] {
        SerialPort* port = CurrentSerialPort();
        if (port == nullptr) {
            return static_cast<std::int32_t>(TALISK_IO_NO_PORT);
        }
        if (data == nullptr || length == nullptr) {
            // Unlike in TaliskIO, neither this refusal nor the final result goes through
            // StoreResult.
            return static_cast<std::int32_t>(TALISK_IO_BAD_ARGUMENT);
        }
        port->ResetRequest();
        // Nothing is built or sent here; the port only waits for a frame.
        std::int32_t result = port->Receive();
        const FrameBuffers& frame = port->Frame();
        // Hash, request bit and address are optional outputs, filled even when receiving failed.
        // The signed type makes large hashes negative: 0x9000 arrives as -28672, so callers should
        // compare the 16 bits.
        if (hash != nullptr) {
            *hash = static_cast<int16_t>(frame.hash);
        }
        if (requestBit != nullptr) {
            *requestBit = frame.requestBit;
        }
        if (address != nullptr) {
            *address = frame.address;
        }
        CopyDataField(*port, data, length);
        // Another master's request or another device's answer is what listening is for.
        if (port->LastReceiveStatus() == RxHashMismatch) {
            result = TALISK_IO_OK;
        }
        return result;
    });
}

TALISK_IO_API int32_t RS485FromThread(void) {
    return ReleaseFromThread();
}

TALISK_IO_API int32_t RS485ToThread(int32_t handle) {
    // The second half of the hand-over: one thread releases its port with RS485FromThread, and
    // another takes it up here by its handle.
    return GuardExport(TALISK_IO_BAD_ARGUMENT, [&] { return AttachToThread(handle); });
}

} // extern "C"
