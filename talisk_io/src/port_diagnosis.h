#pragma once

// Why a port did not open, told as the operator needs it: which COM port, which device
// path or server the port map gave, and the system's reason in Russian, with the pid and name of
// the program that holds the port where a lock says so. The library's result codes stay
// as they are; this is the text beside them.
//
// The diagnosis belongs to the calling thread and describes its last open attempt
// (OpenPort, SetupPort, LN7_Open): one finding per line, UTF-8 here, handed out in cp1251
// by GetPortDiagnosis. Port map problems met on the way are findings too. With
// TALISK_IO_TRACE set every finding also goes to stderr.
//
//   BeginPortDiagnosis();                      at the start of every open attempt
//   auto path = OpenMappedLine(line, n);       locate, open, note what went wrong
//   NoteSettingsRefused(n, *path, line.LastError());
//   PortDiagnosis()                            the findings, joined by '\n'

#include "line.h"
#include "network_address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace talisk::io {

void BeginPortDiagnosis();
void NotePortFinding(std::string text);
std::string PortDiagnosis();

// Opens `line` at the device path of library port n; the path, or nullopt when the map
// gave none or the line did not open (the reason is noted).
std::optional<std::string> OpenMappedLine(Line& line, std::uint32_t portNumber);
void NoteOpenFailure(std::uint32_t portNumber, const std::string& path, int error);
void NoteSettingsRefused(std::uint32_t portNumber, const std::string& path, int error);

// The reason an open of `path` failed with `error`, in Russian.
std::string OpenFailureReason(const std::string& path, int error);
// The same for a serial device server: "сервер HOST:PORT не отвечает" for a connection
// refused or not answered, "соединение сброшено" for one the server dropped.
std::string NetworkFailureReason(const NetworkEndpoint& endpoint, int error);

// The process that holds the device at `path`: a flock or POSIX lock on it
// (/proc/locks), else a UUCP lock file (LCK..name in /run/lock or /var/lock) naming a
// live process.
std::optional<pid_t> PortHolder(const std::string& path);
// The same, from the texts themselves (for tests): /proc/locks lines and the device's
// file system and inode numbers; a lock file's content.
std::optional<pid_t> FlockHolder(std::string_view procLocks, unsigned deviceMajor,
                                 unsigned deviceMinor, unsigned long inode);
std::optional<pid_t> LockFilePid(std::string_view content);

} // namespace talisk::io
