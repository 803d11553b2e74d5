#pragma once

// Where the file dialogs of both programs start: the folder last used in the same dialog,
// else the folder of the file shown (the project, the protocol), else the user's documents,
// else the home folder. Never the working folder of the program, which may be its
// installation folder. Kept with the help window as the one library of widgets' helpers both
// programs share.

#include <QString>

#include <map>

namespace help {

enum class FileDialogKind { Open, SaveAs, PrintToPdf, CopyToFile };

class DialogFolders {
public:
    // The folder of the file shown (the project, the protocol or the merged days); empty for
    // none.
    void setDocumentFolder(const QString& folder) { documentFolder_ = folder; }
    QString startFolder(FileDialogKind kind) const;
    // The folder of a file chosen in a dialog of that kind.
    void remember(FileDialogKind kind, const QString& chosenFile);

private:
    QString documentFolder_;
    std::map<FileDialogKind, QString> last_;
};

} // namespace help
