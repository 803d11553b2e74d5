#pragma once

// The real libtalisk_io.so loaded by path and bound by name, as the process manager
// does. Its state is its own: separate from the library objects linked into the tests.

#include "talisk_io.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace talisk::io::testing {

class SharedLibrary {
public:
    SharedLibrary() {
        handle_ = ::dlopen(TALISK_IO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        }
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
    }
    ~SharedLibrary() { ::dlclose(handle_); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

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

    // LastErrToStr as the raw cp1251 bytes.
    std::string LastErrorBytes() const {
        char buffer[TALISK_IO_ERROR_TEXT_SIZE] = {};
        LastErrToStr(buffer);
        return buffer;
    }

private:
    template <typename F> void Bind(F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(handle_, name));
        if (function == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
    }

    void* handle_ = nullptr;
};

} // namespace talisk::io::testing
