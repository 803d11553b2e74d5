/*
 * Loads the shared library with dlopen and fills a table of its entry points. Load tries the
 * candidate paths in order and returns either a filled table or an object that holds the joined
 * error texts. Default does this once for the whole program, and RaiseMissing turns a failed load
 * or an absent export into a DeviceAccessError.
 */
#include "device_access/talisk_library.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace ksv {

namespace {

// Looks up one export; a missing one stays null and is reported when called.
template <typename Function> void Resolve(void* handle, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(dlsym(handle, name));
}

void ResolveAll(void* handle, TaliskExports& exports) {
// The export string and the member come from the same token, so a field must be named exactly like
// its export.
#define TALISK_RESOLVE(name) Resolve(handle, #name, exports.name)
    TALISK_RESOLVE(OpenPort);
    TALISK_RESOLVE(ClosePort);
    TALISK_RESOLVE(SetTimeout);
    TALISK_RESOLVE(LastErrToStr);
    TALISK_RESOLVE(TaliskIO);
    TALISK_RESOLVE(ReadUInt);
    TALISK_RESOLVE(ReadFloat24);
    TALISK_RESOLVE(ReadIEEE32);
    TALISK_RESOLVE(ReadStoredDotS);
    TALISK_RESOLVE(ReadJeBCD);
    TALISK_RESOLVE(ReadWf3BCD);
    TALISK_RESOLVE(ReadDTMR);
    TALISK_RESOLVE(LN7_Open);
    TALISK_RESOLVE(LN7_Close);
    TALISK_RESOLVE(LN7_ReadHd70);
    TALISK_RESOLVE(LN7_ReadGL41);
    TALISK_RESOLVE(LN7_ReadGL42);
    TALISK_RESOLVE(LN7_ReadGL43);
    TALISK_RESOLVE(LN7_ReadGL44_ZN20_T_and_U);
    TALISK_RESOLVE(LN7_ReadZN20_IU);
    TALISK_RESOLVE(LN7_ReadZN20_trp);
    TALISK_RESOLVE(LN7_ReadZN20_res);
    TALISK_RESOLVE(GetPortDiagnosis);
#undef TALISK_RESOLVE
}

QString ProgramFolder() {
    // The canonical path follows the link to the real program file, so the folder does not depend
    // on the working directory.
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    return QFileInfo(executable.canonicalFilePath()).absolutePath();
}

} // namespace

TaliskLibrary::TaliskLibrary(const TaliskExports& exports) : exports_(exports) {}

TaliskLibrary TaliskLibrary::Load(const QStringList& candidates) {
    TaliskLibrary library;
    QStringList failures;
    for (const QString& candidate : candidates) {
        // The handle is never closed: the library stays loaded for the life of the program.
        void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            ResolveAll(handle, library.exports_);
            return library;
        }
        // dlerror clears the error it returns, so it is read before the next dlopen.
        const char* reason = dlerror();
        failures.append(reason != nullptr ? QString::fromLocal8Bit(reason) : candidate);
    }
    library.loadError_ = QStringLiteral("Не удалось загрузить библиотеку %1: %2")
                             .arg(QString::fromLatin1(kTaliskLibraryFileName),
                                  failures.isEmpty() ? QStringLiteral("путь не задан")
                                                     : failures.join(QStringLiteral("; ")));
    return library;
}

const TaliskLibrary& TaliskLibrary::Default() {
    // Runs on the first call, once even with several threads; a failed load is kept too and not
    // retried.
    static const TaliskLibrary library = [] {
        const QString fileName = QString::fromLatin1(kTaliskLibraryFileName);
        const QDir programFolder(ProgramFolder());
        const QString installed = QStringLiteral(TALISK_LIBRARY_DIR_FROM_PROGRAM "/") + fileName;
        // The copy beside the program wins, then the installed folder; the bare name leaves the
        // search to the system loader.
        return Load({programFolder.filePath(fileName),
                     QDir::cleanPath(programFolder.filePath(installed)), fileName});
    }();
    return library;
}

void TaliskLibrary::RaiseMissing(const char* exportName) const {
    // Checked first, so a library that never loaded is reported with its load error and not as a
    // missing function.
    if (!IsLoaded()) {
        throw DeviceAccessError(kErrorLibraryNotLoaded, QStringLiteral("TaliskIO"), loadError_);
    }
    throw DeviceAccessError(
        kErrorLibraryFunctionMissing, QStringLiteral("TaliskIO"),
        QStringLiteral("В библиотеке %1 нет функции %2")
            .arg(QString::fromLatin1(kTaliskLibraryFileName), QString::fromLatin1(exportName)));
}

} // namespace ksv
