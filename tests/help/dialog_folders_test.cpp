#include "help/dialog_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using help::DialogFolders;
using help::FileDialogKind;

// With nothing shown and nothing chosen yet: the user's documents, else home; never the
// program's working folder.
QString UsersOwnFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

TEST(DialogFolders, StartInTheLastFolderOfTheDialogElseTheDocumentsElseTheUsersOwn) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("line1"));
    QDir(dir.path()).mkpath(QStringLiteral("reports"));
    const QString line1 = dir.filePath(QStringLiteral("line1"));
    const QString reports = dir.filePath(QStringLiteral("reports"));

    DialogFolders folders;
    EXPECT_EQ(folders.startFolder(FileDialogKind::SaveAs), UsersOwnFolder());
    folders.setDocumentFolder(line1);
    for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::SaveAs,
                                FileDialogKind::PrintToPdf, FileDialogKind::CopyToFile}) {
        EXPECT_EQ(folders.startFolder(kind), line1);
    }
    // Each dialog remembers its own folder.
    folders.remember(FileDialogKind::SaveAs, reports + QStringLiteral("/week.xlsx"));
    EXPECT_EQ(folders.startFolder(FileDialogKind::SaveAs), reports);
    EXPECT_EQ(folders.startFolder(FileDialogKind::PrintToPdf), line1);
    // A folder that is gone is no start.
    ASSERT_TRUE(QDir(reports).removeRecursively());
    EXPECT_EQ(folders.startFolder(FileDialogKind::SaveAs), line1);
    folders.setDocumentFolder(dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(folders.startFolder(FileDialogKind::SaveAs), UsersOwnFolder());
}

} // namespace
