/*
 * Picks the starting folder of a file dialog from remembered folders, testing at each request that
 * they still exist.
 */
#include "help/dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace help {

namespace {

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString DialogFolders::startFolder(FileDialogKind kind) const {
    if (const auto last = last_.find(kind); last != last_.end() && isFolder(last->second))
        return last->second;
    if (isFolder(documentFolder_))
        return documentFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return isFolder(documents) ? documents : QDir::homePath();
}

// A blank name, as a cancelled dialog gives, keeps the earlier folder; "/data/a/day.pdf" stores
// "/data/a".
void DialogFolders::remember(FileDialogKind kind, const QString& chosenFile) {
    if (!chosenFile.trimmed().isEmpty())
        last_[kind] = QFileInfo(chosenFile).absolutePath();
}

} // namespace help
