/*
 * Gives the window one set of functions for reading the historian, whether or not TALISK_NET is
 * defined, so callers need no conditional code. Without it the fetch returns the not-built
 * message, the cancel object is null and the archive dialog yields no request.
 */
#include "historian_fetch.h"

#ifdef TALISK_NET
#include <reader/historian_source.h>
#endif

namespace els::window {

#ifdef TALISK_NET

bool historianBuilt() {
    return true;
}

std::shared_ptr<FetchCancel> makeFetchCancel() {
    return std::make_shared<FetchCancel>();
}

void cancelFetch(FetchCancel* cancel) {
    if (cancel != nullptr)
        cancel->cancel();
}

WindowFetch fetchForWindow(const HistorianRequest& request, const QString& tempDir,
                           const ProgressFn& progress, FetchCancel* cancel) {
    WindowFetch out;
    HistorianFetch fetched = fetchHistorian(request, tempDir, progress, cancel);
    // On failure the file stays null. The cancelled flag travels beside the text, so the caller
    // can tell a stop by the user from a real error.
    if (fetched.failure) {
        out.error = fetched.failure->message;
        out.cancelled = fetched.failure->kind == HistorianFailure::Kind::Cancelled;
        return out;
    }
    out.file = std::move(fetched.file);
    return out;
}

#else

bool historianBuilt() {
    return false;
}

std::shared_ptr<FetchCancel> makeFetchCancel() {
    return nullptr;
}

void cancelFetch(FetchCancel*) {}

WindowFetch fetchForWindow(const HistorianRequest&, const QString&, const ProgressFn&,
                           FetchCancel*) {
    WindowFetch out;
    out.error = serverNotBuiltMessage();
    return out;
}

std::optional<HistorianRequest> askForArchive(QWidget*, const QString&) {
    return std::nullopt;
}

#endif

} // namespace els::window
