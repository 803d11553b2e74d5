#include "window/report_viewer.h"

#include <system_paths/system_paths.h>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>

namespace ksv::window {

namespace {

constexpr int kTerminateGraceMs = 3000;

} // namespace

QStringList ReportViewerArguments(ReportMode mode, const QString& protocolPath) {
    return {mode == ReportMode::Table ? QStringLiteral("/tabl") : QStringLiteral("/graph"),
            protocolPath};
}

ReportViewer::ReportViewer(const QString& programDirectory, QObject* parent)
    : QObject(parent), directory_(programDirectory),
      program_(QDir(programDirectory).filePath(QStringLiteral("els"))) {
    watch_.setInterval(kReportViewerWatchMs);
    connect(&watch_, &QTimer::timeout, this, &ReportViewer::Watch);
}

ReportViewer::~ReportViewer() {
    // May block for about two seconds: up to 1000 ms for a polite end and up to 1000 ms more after
    // the kill.
    Terminate(1000);
}

bool ReportViewer::available() const {
    const QFileInfo info(program_);
    return info.isFile() && info.isExecutable();
}

bool ReportViewer::Start(ReportMode mode, const QString& protocolPath) {
    if (running() || !available()) {
        return false;
    }
    auto* process = new QProcess(this);
    process->setProgram(program_);
    process->setArguments(ReportViewerArguments(mode, protocolPath));
    // A protocol in a folder whose name Qt cannot carry is named through a descriptor held
    // open here: the viewer inherits it under the same number, so the name means the same
    // folder there, even after the process manager has ended.
    if (const int held = talisk::SystemPaths::heldDescriptor(protocolPath); held >= 0) {
        process->setChildProcessModifier([held] { ::fcntl(held, F_SETFD, 0); });
    }
    // The viewer's file dialogs (print to PDF, copy, "Сохранить как") start in its working
    // folder: the protocol's, where the operator keeps the plant's files; the program's own
    // folder is read only once installed.
    const QFileInfo protocolFolder(QFileInfo(protocolPath).absolutePath());
    process->setWorkingDirectory(protocolFolder.isDir() ? protocolFolder.filePath() : directory_);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    // Starting a local program either succeeds at once or fails at once.
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    process_ = process;
    watch_.start();
    Q_EMIT runningChanged(true);
    return true;
}

void ReportViewer::Watch() {
    if (process_ != nullptr && process_->state() == QProcess::NotRunning) {
        Release();
    }
}

void ReportViewer::Release() {
    watch_.stop();
    process_->deleteLater();
    process_ = nullptr;
    Q_EMIT runningChanged(false);
}

void ReportViewer::Terminate(int waitMs) {
    if (process_ == nullptr) {
        return;
    }
    QProcess* process = process_;
    watch_.stop();
    // Cleared before the waiting below, so that Watch() and a repeated Terminate() no longer find
    // the process.
    process_ = nullptr;
    process->terminate();
    // With waitMs of 0 nothing blocks, and a process that is still running goes to the detached
    // branch below.
    if (waitMs > 0 && !process->waitForFinished(waitMs)) {
        process->kill();
        process->waitForFinished(1000);
    }
    if (process->state() == QProcess::NotRunning) {
        delete process;
    } else {
        // Killed when it has not ended after the grace time; deleted once it has.
        process->setParent(nullptr);
        // The process is also the timer's context object, so the kill lapses if it ends and is
        // deleted within the 3000 ms.
        QTimer::singleShot(kTerminateGraceMs, process, &QProcess::kill);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
    Q_EMIT runningChanged(false);
}

} // namespace ksv::window
