// Exports of the LN7 converter.
//
// A read export first needs an open ConverterPort as the calling thread's current port
// (-2, not stored); every other result, argument checks included, is stored as the
// port's last result. Outputs are written only on success.

#include "library_state.h"
#include "ln7_converter.h"
#include "port_diagnosis.h"
#include "talisk_io.h"

#include <algorithm>
#include <array>

using namespace talisk::io;

namespace {

// Result of an export whose body failed unexpectedly (out of memory).
constexpr std::int32_t kUnexpectedFailure = TALISK_IO_EXCHANGE_FAILED;

// Asking for the Converter kind is what makes the static_cast valid. An object that exists but is
// not open counts as no port, and that result returns before StoreResult, so the last result stays
// as it was.
template <typename Operation> std::int32_t OnCurrentConverter(Operation&& operation) {
    PortObject* object = CurrentPortOfKind(PortKind::Converter);
    if (object == nullptr || !object->IsOpen()) {
        return TALISK_IO_NO_PORT;
    }
    return StoreResult(operation(static_cast<ConverterPort&>(*object)));
}

// Compares the pointers without touching what they point to. One null among them is enough to
// refuse the whole read.
template <typename T, std::size_t N> bool AllGiven(const std::array<T*, N>& outputs) {
    return std::none_of(outputs.begin(), outputs.end(), [](T* p) { return p == nullptr; });
}

// Expects that AllGiven has already accepted the pointers, since each one is written without a
// test. The shared N makes the compiler reject a value count that differs from the pointer count.
template <typename T, std::size_t N>
void Deliver(const std::array<T, N>& values, const std::array<T*, N>& outputs) {
    for (std::size_t i = 0; i < N; ++i) {
        *outputs[i] = values[i];
    }
}

// Runs a read that yields N floats into the caller's pointers.
template <std::size_t N, typename Read>
std::int32_t ReadFloats(const std::array<float*, N>& outputs, Read&& read) {
    // The layers have a fixed order: the guard outside, then the port lookup with its storing of
    // the result, then the pointer check and the read. An unexpected failure therefore leaves
    // through the guard and skips StoreResult.
    return GuardExport(kUnexpectedFailure, [&] {
        return OnCurrentConverter([&](ConverterPort& port) {
            // Checked inside the operation, so the refusal is stored as the last result and no
            // read is started. With both a null pointer and no open converter, the caller gets the
            // missing-port result.
            if (!AllGiven(outputs)) {
                return std::int32_t{TALISK_IO_BAD_POINTER};
            }
            // The read fills this local array first, so one that fails after decoding some values
            // leaves the caller's variables untouched.
            std::array<float, N> values{};
            const std::int32_t r = read(port, values);
            if (r == TALISK_IO_OK) {
                Deliver(values, outputs);
            }
            return r;
        });
    });
}

// Common body of the three ZN20 exports, which differ only in the family they pass. The 24
// pointers must be listed in the order of the values, because the position alone links v1 to
// values[0] and v24 to values[23].
std::int32_t ReadZN20(std::int32_t channel, std::int32_t speed, Ln7Family family,
                      const std::array<float*, 24>& outputs) {
    return ReadFloats(outputs, [&](ConverterPort& port, std::array<float, 24>& values) {
        return Ln7ReadZN20(port, channel, speed, family, values);
    });
}

} // namespace

extern "C" {

TALISK_IO_API int32_t LN7_Open(int32_t port) {
    return GuardExport(TALISK_IO_OPEN_FAILED, [&] {
        BeginPortDiagnosis();
        const std::uint32_t portNumber = static_cast<std::uint32_t>(port);
        // The return type is spelled out because the two returns have different types, nullptr and
        // a unique_ptr to ConverterPort, from which the compiler could not deduce one.
        const PortOpener opener = [portNumber]() -> std::unique_ptr<PortObject> {
            auto converter = std::make_unique<ConverterPort>(CreateLine());
            // Returning null here destroys the converter together with the line it was given, so
            // nothing of a failed open remains.
            if (!converter->Open(portNumber)) {
                return nullptr;
            }
            return converter;
        };
        // Unlike OpenPort, both result codes in the rules are the open failure, so a bad port
        // number is not reported as a bad argument, and the last rule is false instead of true.
        return OpenAsCurrentPort(portNumber, opener,
                                 OpenRules{TALISK_IO_OPEN_FAILED, TALISK_IO_OPEN_FAILED, false});
    });
}

TALISK_IO_API int32_t LN7_Close(void) {
    // Names the Converter kind, where ClosePort names Serial, and passes the missing-port code
    // where ClosePort passes success.
    return GuardExport(TALISK_IO_NO_PORT,
                       [] { return CloseCurrentPort(PortKind::Converter, TALISK_IO_NO_PORT); });
}

TALISK_IO_API int32_t LN7_ReadHd70(int32_t channel, int32_t speed, float* v1, float* v2, float* v3,
                                   float* v4) {
    // Channel and speed are handed on as given; no range is checked at this level. The array size
    // of 4 fixes N for the pointers and the values alike.
    return ReadFloats(std::array<float*, 4>{v1, v2, v3, v4},
                      [&](ConverterPort& port, std::array<float, 4>& values) {
                          return Ln7ReadHd70(port, channel, speed, values);
                      });
}

// Has eight outputs of two types. The seven floats take the common path through ReadFloats, while
// the integer word8 is checked and written by the lambda itself.
TALISK_IO_API int32_t LN7_ReadGL41(int32_t channel, float* v1, float* v2, float* v3, float* v4,
                                   float* v5, float* v6, float* v7, int32_t* word8) {
    return ReadFloats(std::array<float*, 7>{v1, v2, v3, v4, v5, v6, v7},
                      [&](ConverterPort& port, std::array<float, 7>& values) {
                          // ReadFloats knows only the float pointers, so this one needs its own
                          // test. It comes before Ln7ReadGL41, so a null word8 is refused without
                          // starting a read, and the refusal is stored like any other result.
                          if (word8 == nullptr) {
                              return std::int32_t{TALISK_IO_BAD_POINTER};
                          }
                          // Held locally for the same reason as the floats. On success word8 is
                          // written first and the floats follow once the lambda has returned; on
                          // failure neither is written.
                          std::int32_t word = 0;
                          const std::int32_t r = Ln7ReadGL41(port, channel, values, word);
                          if (r == TALISK_IO_OK) {
                              *word8 = word;
                          }
                          return r;
                      });
}

TALISK_IO_API int32_t LN7_ReadGL42(int32_t channel, float* v1, float* v2, float* v3, float* v4,
                                   float* v5, float* v6, float* v7, float* v8, float* v9,
                                   float* v10, float* v11, float* v12) {
    // GL42 and GL43 have the same twelve outputs and differ only in the read function called, so a
    // change to the pointer order here usually concerns both.
    return ReadFloats(std::array<float*, 12>{v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12},
                      [&](ConverterPort& port, std::array<float, 12>& values) {
                          return Ln7ReadGL42(port, channel, values);
                      });
}

TALISK_IO_API int32_t LN7_ReadGL43(int32_t channel, float* v1, float* v2, float* v3, float* v4,
                                   float* v5, float* v6, float* v7, float* v8, float* v9,
                                   float* v10, float* v11, float* v12) {
    return ReadFloats(std::array<float*, 12>{v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12},
                      [&](ConverterPort& port, std::array<float, 12>& values) {
                          return Ln7ReadGL43(port, channel, values);
                      });
}

TALISK_IO_API int32_t LN7_ReadGL44_ZN20_T_and_U(int32_t channel, float* v1, float* v2, float* v3,
                                                float* v4, float* v5, float* v6, float* v7,
                                                float* v8, float* v9, float* v10, float* v11,
                                                float* v12, float* v13, float* v14, float* v15,
                                                float* v16) {
    // The sixteen pointers go through one array, so a caller who wants only some of the values
    // must still supply a variable for each.
    return ReadFloats(std::array<float*, 16>{v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13,
                                             v14, v15, v16},
                      [&](ConverterPort& port, std::array<float, 16>& values) {
                          return Ln7ReadGL44ZN20TU(port, channel, values);
                      });
}

TALISK_IO_API int32_t LN7_ReadZN20_IU(int32_t channel, int32_t speed, float* v1, float* v2,
                                      float* v3, float* v4, float* v5, float* v6, float* v7,
                                      float* v8, float* v9, float* v10, float* v11, float* v12,
                                      float* v13, float* v14, float* v15, float* v16, float* v17,
                                      float* v18, float* v19, float* v20, float* v21, float* v22,
                                      float* v23, float* v24) {
    // The braced list becomes the 24-element pointer array. A list that is too short would still
    // compile and fill the rest with nulls, which AllGiven would then refuse at every call.
    return ReadZN20(channel, speed, Ln7Family::ZN20IU,
                    {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11, v12,
                     v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24});
}

TALISK_IO_API int32_t LN7_ReadZN20_trp(int32_t channel, int32_t speed, float* v1, float* v2,
                                       float* v3, float* v4, float* v5, float* v6, float* v7,
                                       float* v8, float* v9, float* v10, float* v11, float* v12,
                                       float* v13, float* v14, float* v15, float* v16, float* v17,
                                       float* v18, float* v19, float* v20, float* v21, float* v22,
                                       float* v23, float* v24) {
    // Same layout as LN7_ReadZN20_IU; the family alone selects what Ln7ReadZN20 reads.
    return ReadZN20(channel, speed, Ln7Family::ZN20Trp,
                    {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11, v12,
                     v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24});
}

TALISK_IO_API int32_t LN7_ReadZN20_res(int32_t channel, int32_t speed, float* v1, float* v2,
                                       float* v3, float* v4, float* v5, float* v6, float* v7,
                                       float* v8, float* v9, float* v10, float* v11, float* v12,
                                       float* v13, float* v14, float* v15, float* v16, float* v17,
                                       float* v18, float* v19, float* v20, float* v21, float* v22,
                                       float* v23, float* v24) {
    // Keep the pointer order identical to the other two ZN20 exports, since all three share
    // ReadZN20.
    return ReadZN20(channel, speed, Ln7Family::ZN20Res,
                    {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11, v12,
                     v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24});
}

} // extern "C"
