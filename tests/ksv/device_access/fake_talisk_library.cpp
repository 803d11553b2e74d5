/*
 * Plain functions with the device library's signatures feed one process-wide recorder, so code
 * that talks to devices can run without any. A typical export packs its arguments into a FakeCall
 * and passes it to Answer, which records it, runs the hook, looks up the scripted response and
 * remembers the result. The export then copies the scripted values into the caller's outputs and
 * returns the result. The two explaining exports, LastErrToStr and GetPortDiagnosis, read the
 * remembered state instead and leave no record. Because that state is shared by all users in the
 * process, a test has to call Reset before it scripts responses or reads the log.
 */
#include "fake_talisk_library.h"

#include "device_access/cp1251.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace ksv::testing {

// The index is added only for exports whose name begins with "Read" and that take one: ReadFloat24
// of PV at address 5 with index -1 gives "ReadFloat24 PV@5#-1". The converter reads begin with
// "LN7_", so LN7_ReadHd70 on channel 0 gives "LN7_ReadHd70@0" and its speed has to be checked
// through the index field.
std::string FakeCall::Describe() const {
    std::string text = function;
    if (!name.empty()) {
        text += " " + name;
    }
    text += "@" + std::to_string(address);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (function.rfind("Read", 0) == 0 && function != "ReadJeBCD" && function != "ReadWf3BCD" &&
        function != "ReadDTMR") {
        text += "#" + std::to_string(index);
    }
    return text;
}

// The exports are plain functions without a context argument, so they can reach their state only
// through a single shared object. It is built at the first use.
FakeTalisk& FakeTalisk::Instance() {
    static FakeTalisk fake;
    return fake;
}

// The current response needs no clearing, because Answer replaces it at every call. Dropping the
// hook matters: it may hold references to locals of a test that has ended.
void FakeTalisk::Reset() {
    calls_.clear();
    responses_.clear();
    OnCall = nullptr;
    lastResult_ = 0;
    timeout_ = 0;
    diagnosis_.clear();
}

// A second response for the same key replaces the first. Responses are not used up, so one answers
// every matching call until it is replaced or Reset is called.
void FakeTalisk::Respond(const std::string& key, FakeResponse response) {
    responses_[key] = std::move(response);
}

std::vector<std::string> FakeTalisk::CallLog() const {
    std::vector<std::string> log;
    for (const FakeCall& call : calls_) {
        log.push_back(call.Describe());
    }
    return log;
}

// The returned reference points at the one current response and its content changes with the next
// call, so an export must finish with it before anything else is answered.
const FakeResponse& FakeTalisk::Answer(const FakeCall& call) {
    // The call is recorded before the hook runs, so the hook already finds it in the log. The
    // lookup comes after the hook, so a response that the hook sets applies to this very call.
    calls_.push_back(call);
    if (OnCall) {
        OnCall(call);
    }
    // Ordered from the most to the least specific. For ReadUInt of dprc at address 16 the keys are
    // "ReadUInt:dprc@16", "ReadUInt:dprc" and "ReadUInt", and the first one found ends the search.
    const std::string keys[] = {call.function + ":" + call.name + "@" +
                                    std::to_string(call.address),
                                call.function + ":" + call.name, call.function};
    // Without a scripted response the call gets result 0 and no values, so it succeeds and leaves
    // the outputs as they were.
    current_ = FakeResponse{};
    for (const std::string& key : keys) {
        const auto found = responses_.find(key);
        if (found != responses_.end()) {
            current_ = found->second;
            break;
        }
    }
    // Settings and closes do not change the result that LastErrToStr explains.
    if (call.function != "SetTimeout" && call.function != "ClosePort" &&
        call.function != "LN7_Close") {
        lastResult_ = current_.result;
    }
    return current_;
}

// Results without a text of their own share the default one. The text is UTF-8 here and is
// converted to the library's code page only in FakeLastErrToStr.
std::string FakeErrorText(std::int32_t result) {
    switch (result) {
    case 0:
        return "Операция завершилась успешно";
    case -1:
        return "Неверный аргумент";
    case -4:
        return "Устройство занято";
    case -102:
        return "Устройство не отвечает";
    case -105:
        return "Значение заведомо неверно (Вычисление невозможно)";
    default:
        return "Ошибочный ответ от прибора";
    }
}

namespace {

FakeTalisk& Fake() {
    return FakeTalisk::Instance();
}

// Exports without a parameter name pass null, which must become an empty text because a
// std::string cannot be built from a null pointer. Arguments left out are recorded as 0, which is
// why ClosePort is logged as "ClosePort@0".
FakeCall Call(const char* function, const char* name = nullptr, std::int32_t address = 0,
              std::int32_t addressType = 0, std::int32_t index = 0) {
    FakeCall call;
    call.function = function;
    call.name = name != nullptr ? name : "";
    call.address = address;
    call.addressType = addressType;
    call.index = index;
    return call;
}

// Writes the scripted outputs; a failed call leaves them untouched like the library.
void PutFloats(const FakeResponse& response, std::initializer_list<float*> outputs) {
    // Here any result other than 0 counts as a failure, positive ones included.
    if (response.result != 0) {
        return;
    }
    std::size_t i = 0;
    for (float* output : outputs) {
        // A response may script fewer values than there are outputs: with two values for four
        // outputs the first two are written and the last two keep what the caller had in them.
        if (i < response.floats.size()) {
            *output = response.floats[i];
        }
        ++i;
    }
}

// Works like PutFloats but draws on the separate list of integers, so a read with both kinds of
// output calls both helpers and each starts at its own first value.
void PutInts(const FakeResponse& response, std::initializer_list<std::int32_t*> outputs) {
    if (response.result != 0) {
        return;
    }
    std::size_t i = 0;
    for (std::int32_t* output : outputs) {
        if (i < response.ints.size()) {
            *output = response.ints[i];
        }
        ++i;
    }
}

// The line settings do not fit the common fields, so they go into one text. Speed 2, parity 1,
// data bits 1, stop bits 2 and converter 2 become "2,1,1,2,2", while the port number is recorded
// as the address.
std::int32_t FakeOpenPort(std::int32_t port, std::int32_t speed, std::int32_t parity,
                          std::int32_t dataBits, std::int32_t stopBits, std::int32_t converter) {
    FakeCall call = Call("OpenPort", nullptr, port);
    call.codes = std::to_string(speed) + "," + std::to_string(parity) + "," +
                 std::to_string(dataBits) + "," + std::to_string(stopBits) + "," +
                 std::to_string(converter);
    return Fake().Answer(call).result;
}
std::int32_t FakeClosePort() {
    return Fake().Answer(Call("ClosePort")).result;
}
// The value is kept apart from the call record so that LastTimeout can return it directly. The log
// shows it in the address position: 250 ms gives "SetTimeout@250".
std::int32_t FakeSetTimeout(std::int32_t ms) {
    Fake().SetTimeoutValue(ms);
    return Fake().Answer(Call("SetTimeout", nullptr, ms)).result;
}
// Explains the result that Answer remembered last. The export receives no buffer size, so the
// caller must provide room for the longest text and its terminator.
void FakeLastErrToStr(char* buffer) {
    const QByteArray text =
        StringToCp1251(QString::fromStdString(FakeErrorText(Fake().LastResult())));
    // The extra byte copies the terminating zero that QByteArray keeps behind its data.
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(text.size()) + 1);
}
std::int32_t FakeGetPortDiagnosis(char* buffer, std::int32_t size) {
    const QByteArray text = StringToCp1251(QString::fromStdString(Fake().PortDiagnosis()));
    // One byte is set aside for the terminator, so size must be at least 1. With size 4 and a text
    // of 5 bytes, 3 bytes are copied, the zero goes to position 3 and the result is
    // TALISK_IO_BUFFER_TOO_SMALL. A text that fits returns its length without the terminator.
    const auto room = static_cast<std::size_t>(size) - 1;
    const std::size_t copied = std::min(room, static_cast<std::size_t>(text.size()));
    std::memcpy(buffer, text.constData(), copied);
    buffer[copied] = '\0';
    return copied < static_cast<std::size_t>(text.size()) ? TALISK_IO_BUFFER_TOO_SMALL
                                                          : static_cast<std::int32_t>(copied);
}
// The request flag is recorded as the index, where a test can check it. The length is only an
// output here, so the caller's buffer must hold all the scripted data.
std::int32_t FakeTaliskIO(std::int32_t address, std::int32_t addressType, std::int32_t request,
                          const char* name, std::uint8_t* data, std::int32_t* length) {
    const FakeResponse& response =
        Fake().Answer(Call("TaliskIO", name, address, addressType, request));
    // Unlike the Put helpers, this accepts every non-negative result as success.
    if (response.result >= 0) {
        std::memcpy(data, response.data.data(), response.data.size());
        *length = static_cast<std::int32_t>(response.data.size());
    }
    return response.result;
}
std::int32_t FakeReadUInt(std::int32_t address, std::int32_t addressType, const char* name,
                          std::int32_t* value, std::int32_t index) {
    const FakeResponse& response =
        Fake().Answer(Call("ReadUInt", name, address, addressType, index));
    PutInts(response, {value});
    return response.result;
}
std::int32_t FakeReadFloat24(std::int32_t address, std::int32_t addressType, const char* name,
                             float* value, std::int32_t index) {
    const FakeResponse& response =
        Fake().Answer(Call("ReadFloat24", name, address, addressType, index));
    PutFloats(response, {value});
    return response.result;
}
// The value comes from the scripted floats and tm from the scripted integers, so a response has to
// fill both lists to set both outputs.
std::int32_t FakeReadIEEE32(std::int32_t address, std::int32_t addressType, const char* name,
                            float* value, std::int32_t* tm, std::int32_t index) {
    const FakeResponse& response =
        Fake().Answer(Call("ReadIEEE32", name, address, addressType, index));
    PutFloats(response, {value});
    PutInts(response, {tm});
    return response.result;
}
std::int32_t FakeReadStoredDotS(std::int32_t address, std::int32_t addressType, const char* name,
                                float* value, std::int32_t index) {
    const FakeResponse& response =
        Fake().Answer(Call("ReadStoredDotS", name, address, addressType, index));
    PutFloats(response, {value});
    return response.result;
}
std::int32_t FakeReadJeBCD(std::int32_t address, std::int32_t addressType, const char* name,
                           float* value) {
    const FakeResponse& response = Fake().Answer(Call("ReadJeBCD", name, address, addressType));
    PutFloats(response, {value});
    return response.result;
}
std::int32_t FakeReadWf3BCD(std::int32_t address, std::int32_t addressType, const char* name,
                            std::int32_t* value) {
    const FakeResponse& response = Fake().Answer(Call("ReadWf3BCD", name, address, addressType));
    PutInts(response, {value});
    return response.result;
}
// The four outputs take the scripted integers in order: 5, 7, 33, 120 means 5 hours, 7 minutes, 33
// seconds and 120 milliseconds.
std::int32_t FakeReadDTMR(std::int32_t address, std::int32_t addressType, std::int32_t* hours,
                          std::int32_t* minutes, std::int32_t* seconds,
                          std::int32_t* milliseconds) {
    const FakeResponse& response = Fake().Answer(Call("ReadDTMR", nullptr, address, addressType));
    PutInts(response, {hours, minutes, seconds, milliseconds});
    return response.result;
}
std::int32_t FakeLN7Open(std::int32_t port) {
    return Fake().Answer(Call("LN7_Open", nullptr, port)).result;
}
std::int32_t FakeLN7Close() {
    return Fake().Answer(Call("LN7_Close")).result;
}
// The speed travels in the index field, since this call has no index of its own.
std::int32_t FakeLN7ReadHd70(std::int32_t channel, std::int32_t speed, float* v1, float* v2,
                             float* v3, float* v4) {
    const FakeResponse& response = Fake().Answer(Call("LN7_ReadHd70", nullptr, channel, 0, speed));
    PutFloats(response, {v1, v2, v3, v4});
    return response.result;
}
// Seven outputs are floats and the eighth is an integer, so word8 is the first entry of the
// integer list and not the eighth float.
std::int32_t FakeLN7ReadGL41(std::int32_t channel, float* v1, float* v2, float* v3, float* v4,
                             float* v5, float* v6, float* v7, std::int32_t* word8) {
    const FakeResponse& response = Fake().Answer(Call("LN7_ReadGL41", nullptr, channel));
    PutFloats(response, {v1, v2, v3, v4, v5, v6, v7});
    PutInts(response, {word8});
    return response.result;
}
std::int32_t FakeLN7ReadGL42(std::int32_t channel, float* v1, float* v2, float* v3, float* v4,
                             float* v5, float* v6, float* v7, float* v8, float* v9, float* v10,
                             float* v11, float* v12) {
    const FakeResponse& response = Fake().Answer(Call("LN7_ReadGL42", nullptr, channel));
    PutFloats(response, {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12});
    return response.result;
}
std::int32_t FakeLN7ReadGL43(std::int32_t channel, float* v1, float* v2, float* v3, float* v4,
                             float* v5, float* v6, float* v7, float* v8, float* v9, float* v10,
                             float* v11, float* v12) {
    const FakeResponse& response = Fake().Answer(Call("LN7_ReadGL43", nullptr, channel));
    PutFloats(response, {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12});
    return response.result;
}
// Responses must be scripted under the full export name used below, because the shorter name of
// this function is never part of a key.
std::int32_t FakeLN7ReadGL44(std::int32_t channel, float* v1, float* v2, float* v3, float* v4,
                             float* v5, float* v6, float* v7, float* v8, float* v9, float* v10,
                             float* v11, float* v12, float* v13, float* v14, float* v15,
                             float* v16) {
    const FakeResponse& response =
        Fake().Answer(Call("LN7_ReadGL44_ZN20_T_and_U", nullptr, channel));
    PutFloats(response, {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16});
    return response.result;
}

// The three ZN-20 reads differ only in their export name.
template <const char* Name>
std::int32_t FakeZn20(std::int32_t channel, std::int32_t speed, float* v1, float* v2, float* v3,
                      float* v4, float* v5, float* v6, float* v7, float* v8, float* v9, float* v10,
                      float* v11, float* v12, float* v13, float* v14, float* v15, float* v16,
                      float* v17, float* v18, float* v19, float* v20, float* v21, float* v22,
                      float* v23, float* v24) {
    // The template argument is the only source of the name under which the call is recorded and
    // answered, so each instantiation can be scripted separately.
    const FakeResponse& response = Fake().Answer(Call(Name, nullptr, channel, 0, speed));
    PutFloats(response, {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11, v12,
                         v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24});
    return response.result;
}
// These are named arrays because a string literal cannot be a template argument for a pointer,
// while an array with static storage can.
constexpr char kZn20Iu[] = "LN7_ReadZN20_IU";
constexpr char kZn20Trp[] = "LN7_ReadZN20_trp";
constexpr char kZn20Res[] = "LN7_ReadZN20_res";

} // namespace

// Returned by value, so a test can set a single entry to null in its own copy and leave the other
// tests' tables complete.
TaliskExports FakeExports() {
    TaliskExports exports;
    exports.OpenPort = FakeOpenPort;
    exports.ClosePort = FakeClosePort;
    exports.SetTimeout = FakeSetTimeout;
    exports.LastErrToStr = FakeLastErrToStr;
    exports.GetPortDiagnosis = FakeGetPortDiagnosis;
    exports.TaliskIO = FakeTaliskIO;
    exports.ReadUInt = FakeReadUInt;
    exports.ReadFloat24 = FakeReadFloat24;
    exports.ReadIEEE32 = FakeReadIEEE32;
    exports.ReadStoredDotS = FakeReadStoredDotS;
    exports.ReadJeBCD = FakeReadJeBCD;
    exports.ReadWf3BCD = FakeReadWf3BCD;
    exports.ReadDTMR = FakeReadDTMR;
    exports.LN7_Open = FakeLN7Open;
    exports.LN7_Close = FakeLN7Close;
    exports.LN7_ReadHd70 = FakeLN7ReadHd70;
    exports.LN7_ReadGL41 = FakeLN7ReadGL41;
    exports.LN7_ReadGL42 = FakeLN7ReadGL42;
    exports.LN7_ReadGL43 = FakeLN7ReadGL43;
    exports.LN7_ReadGL44_ZN20_T_and_U = FakeLN7ReadGL44;
    // Each instantiation is a distinct function with the same signature, which is what gives these
    // entries separate names in the log.
    exports.LN7_ReadZN20_IU = FakeZn20<kZn20Iu>;
    exports.LN7_ReadZN20_trp = FakeZn20<kZn20Trp>;
    exports.LN7_ReadZN20_res = FakeZn20<kZn20Res>;
    return exports;
}

} // namespace ksv::testing
