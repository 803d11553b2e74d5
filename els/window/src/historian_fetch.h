#pragma once

// The window's way to the central historian, apart from the window so that a build without
// the network parts has the window all the same (the fetch then says it is not built).

#include <reader/historian_request.h>
#include <reader/merge.h>
#include <reader/protocol_reader.h>

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace els {
class FetchCancel;
}

namespace els::window {

// Whether this build reads the historian.
bool historianBuilt();

std::shared_ptr<FetchCancel> makeFetchCancel();
void cancelFetch(FetchCancel* cancel);

struct WindowFetch {
    std::unique_ptr<MergeFile> file;
    QString error; // empty on success
    bool cancelled = false;
};

// Runs on the loader's thread.
WindowFetch fetchForWindow(const HistorianRequest& request, const QString& tempDir,
                           const ProgressFn& progress, FetchCancel* cancel);

// The open-from-archive dialog over `parent`, starting from the settings file's connection
// and site; the request when the user accepts it (its connection, without a password, and the
// site are kept in the settings file).
std::optional<HistorianRequest> askForArchive(QWidget* parent, const QString& settingsPath);

} // namespace els::window
