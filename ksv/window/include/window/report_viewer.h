// The report viewer "els" as the process manager starts it: from the program's
// own folder, with "/tabl" or "/graph" and the protocol path as arguments, in
// that folder, watched every second until it ends. At most one runs.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace ksv::window {

enum class ReportMode { Table, Graph };

inline constexpr int kReportViewerWatchMs = 1000;

// The argument list for a mode and protocol path.
QStringList ReportViewerArguments(ReportMode mode, const QString& protocolPath);

class ReportViewer : public QObject {
    Q_OBJECT

public:
    explicit ReportViewer(const QString& programDirectory, QObject* parent = nullptr);
    ~ReportViewer() override;

    // The viewer program exists beside the process manager.
    bool available() const;
    bool running() const { return process_ != nullptr; }
    const QString& program() const { return program_; }

    // Starts the viewer; false when it is missing or could not be started.
    bool Start(ReportMode mode, const QString& protocolPath);

    // Ends a running viewer: asked to end, killed when it has not after a grace time.
    // With waitMs > 0 the call waits that long for the end (closing the program).
    void Terminate(int waitMs = 0);

Q_SIGNALS:
    // The viewer was started or has ended.
    void runningChanged(bool running);

private:
    void Watch();
    void Release();

    QString directory_;
    QString program_;
    QProcess* process_ = nullptr;
    QTimer watch_;
};

} // namespace ksv::window
