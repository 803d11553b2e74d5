/*
 * Loads the library at TALISK_IO_LIBRARY_PATH into the test process and turns its C exports into
 * callable members. The constructor opens the library and has Bind look up one symbol per member,
 * so an object that finished construction has no null pointers among them; a test then calls
 * through the member as if it were the function itself. The two Bytes helpers wrap the calls that
 * fill a character buffer and return the text as a string. The handle stays open as long as the
 * object lives, and the pointers are valid only that long.
 */
#pragma once

// The real libtalisk_io.so loaded by path, with the exports the tests call bound by name,
// as the process manager binds them. Its state is its own: separate from the library
// objects linked into the tests.

#include "talisk_io.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace talisk::io::testing {

class SharedLibrary {
public:
    // Throws when the library can't be opened or a bound name is absent, so a broken build shows
    // up at load and not in the middle of a test.
    SharedLibrary() {
        // RTLD_NOW resolves undefined functions at once, so a missing dependency fails here
        // instead of at a first call. RTLD_LOCAL keeps the library's symbols from being used to
        // resolve objects loaded later.
        handle_ = ::dlopen(TALISK_IO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        }
        // The string must match the exported symbol exactly. A new export needs both a pointer
        // member below and a line here; without the line its pointer stays null.
        Bind(OpenPort, "OpenPort");
        Bind(ClosePort, "ClosePort");
        Bind(SetApiMode, "SetApiMode");
        Bind(SetMaxRetriesGlobal, "SetMaxRetriesGlobal");
        Bind(SetDbgIndication, "SetDbgIndication");
        Bind(LastErrToStr, "LastErrToStr");
        Bind(GetDeviceLastErr, "GetDeviceLastErr");
        Bind(GetExtendedLastErr, "GetExtendedLastErr");
        Bind(TaliskIO, "TaliskIO");
        Bind(ReadFloat24, "ReadFloat24");
        Bind(GetBufferFloat24, "GetBufferFloat24");
        Bind(ReadSInt, "ReadSInt");
        Bind(ReadUInt, "ReadUInt");
        Bind(WriteByte, "WriteByte");
        Bind(WriteWord, "WriteWord");
        Bind(WriteFloat24, "WriteFloat24");
        Bind(ReadIEEE32, "ReadIEEE32");
        Bind(WriteIEEE32, "WriteIEEE32");
        Bind(ReadStoredDotS, "ReadStoredDotS");
        Bind(ReadStoredDotU, "ReadStoredDotU");
        Bind(ReadStoredDotEx, "ReadStoredDotEx");
        Bind(WriteStoredDotS, "WriteStoredDotS");
        Bind(WriteStoredDotEx, "WriteStoredDotEx");
        Bind(ReadJeBCD, "ReadJeBCD");
        Bind(ReadWf3BCD, "ReadWf3BCD");
        Bind(ReadDTMR, "ReadDTMR");
        Bind(ReadRTC, "ReadRTC");
        Bind(WriteCSET, "WriteCSET");
        Bind(GetBufferStoredDotS, "GetBufferStoredDotS");
        Bind(GetBufferRTC, "GetBufferRTC");
        Bind(LN7_Open, "LN7_Open");
        Bind(LN7_Close, "LN7_Close");
        Bind(LN7_ReadHd70, "LN7_ReadHd70");
        Bind(LN7_ReadGL41, "LN7_ReadGL41");
        Bind(LN7_ReadGL43, "LN7_ReadGL43");
        Bind(LN7_ReadGL44_ZN20_T_and_U, "LN7_ReadGL44_ZN20_T_and_U");
        Bind(LN7_ReadZN20_IU, "LN7_ReadZN20_IU");
        Bind(LN7_ReadZN20_res, "LN7_ReadZN20_res");
        Bind(GetPortDiagnosis, "GetPortDiagnosis");
    }
    ~SharedLibrary() { ::dlclose(handle_); }
    // A copy would pass the same handle to dlclose twice. Deleting the copies also leaves the
    // class without moves, so it is held in place or through a pointer.
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // decltype takes the signature from talisk_io.h without using the linked function, so a
    // changed declaration carries over here by itself. The leading :: is needed because the member
    // has the same name as the function.
    decltype(&::OpenPort) OpenPort = nullptr;
    decltype(&::ClosePort) ClosePort = nullptr;
    decltype(&::SetApiMode) SetApiMode = nullptr;
    decltype(&::SetMaxRetriesGlobal) SetMaxRetriesGlobal = nullptr;
    decltype(&::SetDbgIndication) SetDbgIndication = nullptr;
    decltype(&::LastErrToStr) LastErrToStr = nullptr;
    decltype(&::GetDeviceLastErr) GetDeviceLastErr = nullptr;
    decltype(&::GetExtendedLastErr) GetExtendedLastErr = nullptr;
    decltype(&::TaliskIO) TaliskIO = nullptr;
    decltype(&::ReadFloat24) ReadFloat24 = nullptr;
    decltype(&::GetBufferFloat24) GetBufferFloat24 = nullptr;
    decltype(&::ReadSInt) ReadSInt = nullptr;
    decltype(&::ReadUInt) ReadUInt = nullptr;
    decltype(&::WriteByte) WriteByte = nullptr;
    decltype(&::WriteWord) WriteWord = nullptr;
    decltype(&::WriteFloat24) WriteFloat24 = nullptr;
    decltype(&::ReadIEEE32) ReadIEEE32 = nullptr;
    decltype(&::WriteIEEE32) WriteIEEE32 = nullptr;
    decltype(&::ReadStoredDotS) ReadStoredDotS = nullptr;
    decltype(&::ReadStoredDotU) ReadStoredDotU = nullptr;
    decltype(&::ReadStoredDotEx) ReadStoredDotEx = nullptr;
    decltype(&::WriteStoredDotS) WriteStoredDotS = nullptr;
    decltype(&::WriteStoredDotEx) WriteStoredDotEx = nullptr;
    decltype(&::ReadJeBCD) ReadJeBCD = nullptr;
    decltype(&::ReadWf3BCD) ReadWf3BCD = nullptr;
    decltype(&::ReadDTMR) ReadDTMR = nullptr;
    decltype(&::ReadRTC) ReadRTC = nullptr;
    decltype(&::WriteCSET) WriteCSET = nullptr;
    decltype(&::GetBufferStoredDotS) GetBufferStoredDotS = nullptr;
    decltype(&::GetBufferRTC) GetBufferRTC = nullptr;
    decltype(&::LN7_Open) LN7_Open = nullptr;
    decltype(&::LN7_Close) LN7_Close = nullptr;
    decltype(&::LN7_ReadHd70) LN7_ReadHd70 = nullptr;
    decltype(&::LN7_ReadGL41) LN7_ReadGL41 = nullptr;
    decltype(&::LN7_ReadGL43) LN7_ReadGL43 = nullptr;
    decltype(&::LN7_ReadGL44_ZN20_T_and_U) LN7_ReadGL44_ZN20_T_and_U = nullptr;
    decltype(&::LN7_ReadZN20_IU) LN7_ReadZN20_IU = nullptr;
    decltype(&::LN7_ReadZN20_res) LN7_ReadZN20_res = nullptr;
    decltype(&::GetPortDiagnosis) GetPortDiagnosis = nullptr;

    // LastErrToStr as the raw cp1251 bytes.
    std::string LastErrorBytes() const {
        // LastErrToStr is given no length, so the buffer must have the size the header sets. The
        // returned string ends at the first zero byte.
        char buffer[TALISK_IO_ERROR_TEXT_SIZE] = {};
        LastErrToStr(buffer);
        return buffer;
    }

    // GetPortDiagnosis as the raw cp1251 bytes.
    std::string DiagnosisBytes() const {
        char buffer[TALISK_IO_DIAGNOSIS_SIZE] = {};
        GetPortDiagnosis(buffer, sizeof buffer);
        return buffer;
    }

private:
    // F is deduced from the member passed in, which gives the untyped dlsym result its signature.
    // The cast can't check that the library was built with the same signature.
    template <typename F> void Bind(F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(handle_, name));
        if (function == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
    }

    void* handle_ = nullptr;
};

} // namespace talisk::io::testing
