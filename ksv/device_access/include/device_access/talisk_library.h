// Binding of the device I/O library libtalisk_io.so.
//
// The library is loaded by name at run time (dlopen): first from the folder of
// the running program, then from the installation's library folder beside it,
// then from the default search path. It is loaded once, at
// the first use of TaliskLibrary::Default(), and stays loaded. The entry points
// take their types from talisk_io.h, so a changed signature fails to compile.
// A missing library or a missing function never crashes: asking for the entry
// point raises DeviceAccessError with a clear text.
//
// Tests build a TaliskLibrary from a TaliskExports table of their own functions.
#pragma once

#include "device_access/device_access_error.h"

#include <talisk_io.h>

#include <QString>
#include <QStringList>

namespace ksv {

// The exports the program calls, one pointer each; null = not available.
struct TaliskExports {
    decltype(&::OpenPort) OpenPort = nullptr;
    decltype(&::ClosePort) ClosePort = nullptr;
    decltype(&::SetTimeout) SetTimeout = nullptr;
    decltype(&::LastErrToStr) LastErrToStr = nullptr;
    decltype(&::TaliskIO) TaliskIO = nullptr;
    decltype(&::ReadUInt) ReadUInt = nullptr;
    decltype(&::ReadFloat24) ReadFloat24 = nullptr;
    decltype(&::ReadIEEE32) ReadIEEE32 = nullptr;
    decltype(&::ReadStoredDotS) ReadStoredDotS = nullptr;
    decltype(&::ReadJeBCD) ReadJeBCD = nullptr;
    decltype(&::ReadWf3BCD) ReadWf3BCD = nullptr;
    decltype(&::ReadDTMR) ReadDTMR = nullptr;
    decltype(&::LN7_Open) LN7_Open = nullptr;
    decltype(&::LN7_Close) LN7_Close = nullptr;
    decltype(&::LN7_ReadHd70) LN7_ReadHd70 = nullptr;
    decltype(&::LN7_ReadGL41) LN7_ReadGL41 = nullptr;
    decltype(&::LN7_ReadGL42) LN7_ReadGL42 = nullptr;
    decltype(&::LN7_ReadGL43) LN7_ReadGL43 = nullptr;
    decltype(&::LN7_ReadGL44_ZN20_T_and_U) LN7_ReadGL44_ZN20_T_and_U = nullptr;
    decltype(&::LN7_ReadZN20_IU) LN7_ReadZN20_IU = nullptr;
    decltype(&::LN7_ReadZN20_trp) LN7_ReadZN20_trp = nullptr;
    decltype(&::LN7_ReadZN20_res) LN7_ReadZN20_res = nullptr;
    // An extension: libraries without it explain no more than LastErrToStr.
    decltype(&::GetPortDiagnosis) GetPortDiagnosis = nullptr;
};

// File name of the library: its soname, which is what a run-time installation has (the
// development link "libtalisk_io.so" comes only with the header).
inline constexpr char kTaliskLibraryFileName[] = TALISK_IO_SONAME;

class TaliskLibrary {
public:
    // A library made of the given entry points (for tests).
    explicit TaliskLibrary(const TaliskExports& exports);

    // Tries each candidate path in order with dlopen and takes the first that
    // loads; a bare file name goes through the default search path. The result
    // holds the load error when none loads.
    static TaliskLibrary Load(const QStringList& candidates);

    // The program's library, loaded on first use: the program's own folder (the build
    // tree), the library folder of an installation beside it (bin/../lib), then the default
    // search path.
    static const TaliskLibrary& Default();

    bool IsLoaded() const { return loadError_.isEmpty(); }
    // Why the library could not be loaded; empty when it is loaded.
    const QString& LoadError() const { return loadError_; }

    // The entry point, or DeviceAccessError (library not loaded, function missing).
    template <typename Function>
    Function Need(Function TaliskExports::*entry, const char* exportName) const {
        const Function function = exports_.*entry;
        if (function == nullptr) {
            RaiseMissing(exportName);
        }
        return function;
    }

    // The entry point, or null when the library lacks it (for optional extensions).
    template <typename Function> Function Find(Function TaliskExports::*entry) const {
        return exports_.*entry;
    }

private:
    TaliskLibrary() = default;
    [[noreturn]] void RaiseMissing(const char* exportName) const;

    TaliskExports exports_;
    QString loadError_;
};

} // namespace ksv
