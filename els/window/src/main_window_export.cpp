// "Сохранить как": the save dialog, the deletion of an existing file, and the export itself
// on the loader's thread while the window shows its progress and keeps repainting.

#include "window/main_window.h"

#include "window/help_key.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>

namespace els::window {

namespace {

const QString kWritingFile = QStringLiteral("Запись файла:");

QString askForTarget(QWidget* parent, const exports::FormatInfo& info, const QString& folder) {
    QFileDialog dialog(parent, QStringLiteral("Запись файла"), folder, info.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(info.suffix);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    installHelpKey(&dialog, 18);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

void MainWindow::setSaveFileChooser(std::function<QString(const exports::FormatInfo&)> chooser) {
    saveFileChooser_ = std::move(chooser);
}

QAction* MainWindow::exportAction(exports::ExportFormat format) const {
    const QList<exports::FormatInfo>& formats = exports::allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        if (formats[i].format == format)
            return exportActions_.value(i);
    }
    return nullptr;
}

void MainWindow::exportCommand(exports::ExportFormat format) {
    if (busy_ || !set_)
        return;
    const exports::FormatInfo& info = exports::formatInfo(format);
    const QString path =
        (saveFileChooser_
             ? saveFileChooser_(info)
             : askForTarget(this, info, folders_->startFolder(help::FileDialogKind::SaveAs)))
            .trimmed();
    if (path.isEmpty())
        return;
    folders_->remember(help::FileDialogKind::SaveAs, path);
    // The files the export reads are never deleted for it.
    QStringList reading{set_->databasePath};
    for (const MergeSource& merged : set_->mergeSources)
        reading.append(merged.path);
    if (auto st = exports::checkReplaceable(path, reading); !st) {
        QApplication::beep();
        QMessageBox::critical(this, QStringLiteral("ОШИБКА!"), st.error().message);
        Q_EMIT exportFinished(false);
        return;
    }
    beginBusy(kWritingFile);
    // The rows are those of the present query, read afresh from the file it ran on (the
    // merge file stays while the window is busy).
    const exports::ExportSource source{set_->databasePath, set_->currentQuery};
    MainWindow* self = this; // the window waits for its loader before it ends
    loader_.start([self, format, source, path] {
        exports::ExportOptions options;
        options.progress = [self](int percent) {
            QMetaObject::invokeMethod(
                self, [self, percent] { self->setOperation(kWritingFile, percent); },
                Qt::QueuedConnection);
        };
        auto done = std::make_shared<dbengine::Result<exports::ExportResult>>(
            exports::exportEvents(format, source, path, options));
        QMetaObject::invokeMethod(
            self, [self, done] { self->exportDone(*done); }, Qt::QueuedConnection);
    });
}

void MainWindow::exportDone(const dbengine::Result<exports::ExportResult>& done) {
    if (closing_)
        return;
    endBusy();
    if (!done) {
        QMessageBox::critical(this, QStringLiteral("Ошибка"), done.error().message);
        Q_EMIT exportFinished(false);
        return;
    }
    if (!done->complete())
        QMessageBox::warning(this, QStringLiteral("Ошибка"), done->shortfallMessage());
    Q_EMIT exportFinished(done->complete());
}

} // namespace els::window
