// Exports of typed parameter access and of the buffer decoders.
//
// Order of the checks of a port-bound export: the parameter name (-10, not stored),
// the calling thread's current port (-2, not stored), then the arguments and the
// exchange, whose result is stored as the port's last result.

#include "codec.h"
#include "library_state.h"
#include "talisk_io.h"
#include "typed_ops.h"
#include "value_codec.h"

#include <cstring>
#include <string>

using namespace talisk::io;

namespace {

// Result of an export whose body failed unexpectedly (out of memory).
constexpr std::int32_t kUnexpectedFailure = TALISK_IO_EXCHANGE_FAILED;

// The internal codes leave through exports such as GetBufferRTC without translation, so each must
// equal its public counterpart. A mismatch stops the build instead of giving callers a wrong code.
static_assert(kBufferTooSmall == TALISK_IO_BUFFER_TOO_SMALL);
static_assert(kBadPointer == TALISK_IO_BAD_POINTER);
static_assert(kBadDataForm == TALISK_IO_BAD_DATA);
// Callers size their clock buffer by the public constant, while the library works with its own;
// the two must stay equal.
static_assert(kClockTextCapacity == TALISK_IO_CLOCK_TEXT_SIZE);

// Common frame of the port-bound exports: find the port, run the operation, store what it returns.
// Whatever the operation returns becomes the port's last result, so checks that must be stored
// belong inside it.
template <typename Operation> std::int32_t OnCurrentSerialPort(Operation&& operation) {
    SerialPort* port = CurrentSerialPort();
    if (port == nullptr) {
        return TALISK_IO_NO_PORT;
    }
    return StoreResult(operation(*port));
}

// operation(port, request) for an export with a parameter name and an index.
template <typename Operation>
std::int32_t OnNamedParameter(std::int32_t address, std::int32_t addressType, const char* name,
                              std::int32_t index, Operation&& operation) {
    // Must come before NameHash, which takes a string_view and so cannot be given a null pointer.
    // It also precedes the port lookup, which fixes which error wins when both apply.
    if (!IsAcceptableName(name)) {
        return TALISK_IO_BAD_NAME;
    }
    // The name is reduced to its hash here; the operations never see the text. The index is passed
    // on unchecked.
    const ParameterRequest request{address, addressType, NameHash(name), index};
    // The references captured here stay valid because the operation runs before this function
    // returns.
    return OnCurrentSerialPort([&](SerialPort& port) { return operation(port, request); });
}

// Serves both ReadSInt and ReadUInt, which therefore give the same number for the same answer.
std::int32_t ReadInteger(std::int32_t address, std::int32_t addressType, const char* name,
                         std::int32_t* value, std::int32_t index) {
    return OnNamedParameter(address, addressType, name, index,
                            [&](SerialPort& port, const ParameterRequest& request) {
                                // Tested inside the operation, so the refusal is stored as the
                                // last result and no exchange takes place.
                                if (value == nullptr) {
                                    return std::int32_t{TALISK_IO_BAD_POINTER};
                                }
                                // Decoded into a local, so *value keeps its old content when the
                                // read fails. An answer of the two bytes FF FE gives 65534, not
                                // -2.
                                std::uint32_t decoded = 0;
                                const std::int32_t r = ReadIntegerParameter(port, request, decoded);
                                if (r == TALISK_IO_OK) {
                                    // Not sign-extended: the bytes as an unsigned number.
                                    *value = static_cast<std::int32_t>(decoded);
                                }
                                return r;
                            });
}

// The width is the number of bytes to send: WriteByte passes 1 and WriteWord passes 2.
std::int32_t WriteInteger(std::int32_t address, std::int32_t addressType, const char* name,
                          std::int32_t value, std::int32_t index, std::size_t width) {
    return OnNamedParameter(
        address, addressType, name, index, [&](SerialPort& port, const ParameterRequest& request) {
            // The optional is dereferenced without a test, so encodeInteger has to yield bytes for
            // every width used here; check that before adding another width. The cast keeps the
            // bit pattern, so -1 goes in as 0xFFFFFFFF.
            const Bytes bytes = *encodeInteger(static_cast<std::uint32_t>(value), width);
            return WriteBytesParameter(port, request, bytes);
        });
}

// Common body of the three stored-dot reads. The value pointer is required, but point may be null
// when the caller does not want the number of places.
std::int32_t ReadStoredDot(std::int32_t address, std::int32_t addressType, const char* name,
                           float* value, std::int32_t* point, std::int32_t index) {
    return OnNamedParameter(
        address, addressType, name, index, [&](SerialPort& port, const ParameterRequest& request) {
            if (value == nullptr) {
                return std::int32_t{TALISK_IO_BAD_POINTER};
            }
            StoredDot decoded;
            const std::int32_t r = ReadStoredDotParameter(port, request, decoded);
            // Both outputs are written only after a successful read, so they always belong to the
            // same answer.
            if (r == TALISK_IO_OK) {
                *value = decoded.value;
                if (point != nullptr) {
                    *point = decoded.places;
                }
            }
            return r;
        });
}

// An empty places leaves the position of the point to WriteStoredDotParameter; a given one, 0
// included, is passed on as the caller's choice.
std::int32_t WriteStoredDot(std::int32_t address, std::int32_t addressType, const char* name,
                            float value, std::optional<std::int32_t> places, std::int32_t index) {
    return OnNamedParameter(address, addressType, name, index,
                            [&](SerialPort& port, const ParameterRequest& request) {
                                return WriteStoredDotParameter(port, request, value, places);
                            });
}

} // namespace

extern "C" {

TALISK_IO_API int32_t ReadSInt(int32_t address, int32_t addressType, const char* name,
                               int32_t* value, int32_t index) {
    return GuardExport(kUnexpectedFailure,
                       [&] { return ReadInteger(address, addressType, name, value, index); });
}

TALISK_IO_API int32_t ReadUInt(int32_t address, int32_t addressType, const char* name,
                               int32_t* value, int32_t index) {
    return GuardExport(kUnexpectedFailure,
                       [&] { return ReadInteger(address, addressType, name, value, index); });
}

TALISK_IO_API int32_t WriteByte(int32_t address, int32_t addressType, const char* name,
                                int32_t value, int32_t index) {
    // The last argument is the width of one byte, although the value arrives as a 32-bit integer.
    return GuardExport(kUnexpectedFailure,
                       [&] { return WriteInteger(address, addressType, name, value, index, 1); });
}

TALISK_IO_API int32_t WriteWord(int32_t address, int32_t addressType, const char* name,
                                int32_t value, int32_t index) {
    // Same path as WriteByte with two bytes, so the width is the only thing that tells the two
    // writes apart.
    return GuardExport(kUnexpectedFailure,
                       [&] { return WriteInteger(address, addressType, name, value, index, 2); });
}

TALISK_IO_API int32_t ReadFloat24(int32_t address, int32_t addressType, const char* name,
                                  float* value, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        return OnNamedParameter(address, addressType, name, index,
                                [&](SerialPort& port, const ParameterRequest& request) {
                                    // This pattern repeats in the typed reads below: refuse a null
                                    // output, read into a local, copy it out only on success.
                                    if (value == nullptr) {
                                        return std::int32_t{TALISK_IO_BAD_POINTER};
                                    }
                                    float decoded = 0.0f;
                                    const std::int32_t r =
                                        ReadFloat24Parameter(port, request, decoded);
                                    if (r == TALISK_IO_OK) {
                                        *value = decoded;
                                    }
                                    return r;
                                });
    });
}

TALISK_IO_API int32_t WriteFloat24(int32_t address, int32_t addressType, const char* name,
                                   float value, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        // A write has no output pointer to check, so the operation goes straight to the exchange,
        // and its result is stored.
        return OnNamedParameter(address, addressType, name, index,
                                [&](SerialPort& port, const ParameterRequest& request) {
                                    return WriteFloat24Parameter(port, request, value);
                                });
    });
}

TALISK_IO_API int32_t ReadIEEE32(int32_t address, int32_t addressType, const char* name,
                                 float* value, int32_t* timeMark, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        return OnNamedParameter(address, addressType, name, index,
                                [&](SerialPort& port, const ParameterRequest& request) {
                                    // Only value is required. A null timeMark is a valid way to
                                    // ask for the value alone.
                                    if (value == nullptr) {
                                        return std::int32_t{TALISK_IO_BAD_POINTER};
                                    }
                                    Ieee32Reading reading;
                                    // Whether the caller passed timeMark is handed to the reader,
                                    // so this pointer influences the read itself and not only the
                                    // copying afterwards.
                                    const std::int32_t r = ReadIeee32Parameter(
                                        port, request, timeMark != nullptr, reading);
                                    if (r == TALISK_IO_OK) {
                                        *value = reading.value;
                                        if (timeMark != nullptr) {
                                            *timeMark = reading.timeMark;
                                        }
                                    }
                                    return r;
                                });
    });
}

TALISK_IO_API int32_t WriteIEEE32(int32_t address, int32_t addressType, const char* name,
                                  float value, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        return OnNamedParameter(address, addressType, name, index,
                                [&](SerialPort& port, const ParameterRequest& request) {
                                    return WriteIeee32Parameter(port, request, value);
                                });
    });
}

TALISK_IO_API int32_t ReadStoredDotS(int32_t address, int32_t addressType, const char* name,
                                     float* value, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        // The null stands for the unwanted number of places. ReadStoredDotU makes the same call,
        // so the two exports behave alike.
        return ReadStoredDot(address, addressType, name, value, nullptr, index);
    });
}

TALISK_IO_API int32_t ReadStoredDotU(int32_t address, int32_t addressType, const char* name,
                                     float* value, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        return ReadStoredDot(address, addressType, name, value, nullptr, index);
    });
}

TALISK_IO_API int32_t ReadStoredDotEx(int32_t address, int32_t addressType, const char* name,
                                      float* value, int32_t* point, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        // The only stored-dot read that can deliver the number of places; with a null point it
        // acts like ReadStoredDotS.
        return ReadStoredDot(address, addressType, name, value, point, index);
    });
}

TALISK_IO_API int32_t WriteStoredDotS(int32_t address, int32_t addressType, const char* name,
                                      float value, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        // nullopt differs from 0 places: it says that the caller has made no choice, which the Ex
        // variant cannot express.
        return WriteStoredDot(address, addressType, name, value, std::nullopt, index);
    });
}

TALISK_IO_API int32_t WriteStoredDotEx(int32_t address, int32_t addressType, const char* name,
                                       float value, int32_t point, int32_t index) {
    return GuardExport(kUnexpectedFailure, [&] {
        // The plain integer turns into an optional that always holds a value, so a point of 0
        // means zero places and not an absent choice.
        return WriteStoredDot(address, addressType, name, value, point, index);
    });
}

TALISK_IO_API int32_t ReadJeBCD(int32_t address, int32_t addressType, const char* name,
                                float* value) {
    return GuardExport(kUnexpectedFailure, [&] {
        // The export has no index parameter, so kNoIndex fills that field of the request; the name
        // and port checks are the same as for indexed reads.
        return OnNamedParameter(address, addressType, name, kNoIndex,
                                [&](SerialPort& port, const ParameterRequest& request) {
                                    if (value == nullptr) {
                                        return std::int32_t{TALISK_IO_BAD_POINTER};
                                    }
                                    float decoded = 0.0f;
                                    const std::int32_t r =
                                        ReadJeBcdParameter(port, request, decoded);
                                    if (r == TALISK_IO_OK) {
                                        *value = decoded;
                                    }
                                    return r;
                                });
    });
}

TALISK_IO_API int32_t ReadWf3BCD(int32_t address, int32_t addressType, const char* name,
                                 int32_t* value) {
    return GuardExport(kUnexpectedFailure, [&] {
        // Like ReadJeBCD without an index, but the decoded result is an integer and not a float.
        return OnNamedParameter(address, addressType, name, kNoIndex,
                                [&](SerialPort& port, const ParameterRequest& request) {
                                    if (value == nullptr) {
                                        return std::int32_t{TALISK_IO_BAD_POINTER};
                                    }
                                    std::int32_t decoded = 0;
                                    const std::int32_t r =
                                        ReadWf3BcdParameter(port, request, decoded);
                                    if (r == TALISK_IO_OK) {
                                        *value = decoded;
                                    }
                                    return r;
                                });
    });
}

TALISK_IO_API int32_t ReadDTMR(int32_t address, int32_t addressType, int32_t* hours,
                               int32_t* minutes, int32_t* seconds, int32_t* milliseconds) {
    return GuardExport(kUnexpectedFailure, [&] {
        // There is no name to check, so this goes directly to the port lookup, and a missing port
        // is the first error a caller can get.
        return OnCurrentSerialPort([&](SerialPort& port) {
            // All four outputs are required. One null refuses the read before the exchange, so the
            // time is never delivered in part.
            if (hours == nullptr || minutes == nullptr || seconds == nullptr ||
                milliseconds == nullptr) {
                return std::int32_t{TALISK_IO_BAD_POINTER};
            }
            TimeCounter counter;
            const std::int32_t r = ReadTimeCounter(port, address, addressType, counter);
            if (r == TALISK_IO_OK) {
                *hours = counter.hours;
                *minutes = counter.minutes;
                *seconds = counter.seconds;
                *milliseconds = counter.milliseconds;
            }
            return r;
        });
    });
}

TALISK_IO_API int32_t ReadRTC(int32_t address, int32_t addressType, char* text) {
    return GuardExport(kUnexpectedFailure, [&] {
        return OnCurrentSerialPort([&](SerialPort& port) {
            // A null text gives the bad-argument code here, where the other reads of this group
            // report a bad pointer.
            if (text == nullptr) {
                return std::int32_t{TALISK_IO_BAD_ARGUMENT};
            }
            // Emptied before the exchange, so after a failed read the caller finds an empty string
            // and not the previous clock text. The numeric reads instead leave their outputs
            // unchanged.
            text[0] = 0;
            std::string clock;
            const std::int32_t r = ReadClock(port, address, addressType, clock);
            if (r == TALISK_IO_OK) {
                // Clock texts are at most 22 characters: they fit the caller's 23 bytes.
                std::memcpy(text, clock.c_str(), clock.size() + 1);
            }
            return r;
        });
    });
}

TALISK_IO_API int32_t WriteCSET(int32_t address, int32_t addressType, int32_t value) {
    return GuardExport(kUnexpectedFailure, [&] {
        // Takes no name and no index; WriteSetting gets the address and the value directly, and
        // its result is stored.
        return OnCurrentSerialPort(
            [&](SerialPort& port) { return WriteSetting(port, address, addressType, value); });
    });
}

// The buffer decoders work on bytes the caller already holds. They need no current port, and their
// results are returned without being stored as a last result.
TALISK_IO_API int32_t GetBufferByte(const uint8_t* data, int32_t length, char* value) {
    return getBufferByte(data, length, value);
}

TALISK_IO_API int32_t GetBufferWord(const uint8_t* data, int32_t length, uint16_t* value) {
    return getBufferWord(data, length, value);
}

TALISK_IO_API int32_t GetBufferSInt(const uint8_t* data, int32_t length, int32_t* value) {
    // Shares its decoder with GetBufferUInt, just as ReadSInt and ReadUInt share one path, so the
    // choice of name does not change the number.
    return getBufferInteger(data, length, value);
}

TALISK_IO_API int32_t GetBufferUInt(const uint8_t* data, int32_t length, int32_t* value) {
    return getBufferInteger(data, length, value);
}

TALISK_IO_API int32_t GetBufferFloat24(const uint8_t* data, int32_t length, float* value) {
    return getBufferFloat24(data, length, value);
}

TALISK_IO_API int32_t GetBufferIEEE32(const uint8_t* data, int32_t length, float* value) {
    return getBufferIEEE32(data, length, value);
}

TALISK_IO_API int32_t GetBufferStoredDotS(const uint8_t* data, int32_t length, float* value) {
    // The S and U variants call the same decoder and give the same value for the same bytes.
    return getBufferStoredDot(data, length, value);
}

TALISK_IO_API int32_t GetBufferStoredDotU(const uint8_t* data, int32_t length, float* value) {
    return getBufferStoredDot(data, length, value);
}

TALISK_IO_API int32_t GetBufferJeBCD(const uint8_t* data, int32_t length, float* value) {
    return getBufferJeBCD(data, length, value);
}

TALISK_IO_API int32_t GetBufferWf3BCD(const uint8_t* data, int32_t length, int32_t* value) {
    return getBufferWf3BCD(data, length, value);
}

// Needs the guard that the numeric decoders do without. If it steps in, the result is the
// bad-pointer code, so that code does not prove that a pointer was null.
TALISK_IO_API int32_t GetBufferRTC(const uint8_t* data, int32_t length, char* text) {
    // The clock text is built in memory; out of memory is the only way this can fail.
    return GuardExport(kBadPointer, [&] { return getBufferRTC(data, length, text); });
}

TALISK_IO_API int32_t GetBufferDTMR(const uint8_t* data, int32_t length, int32_t* hours,
                                    int32_t* minutes, int32_t* seconds, int32_t* milliseconds) {
    // The four outputs and the length go on unchecked; getBufferDTMR decides about them, and its
    // code is returned as it is.
    return getBufferDTMR(data, length, hours, minutes, seconds, milliseconds);
}

} // extern "C"
