// The project file (".ksv"): six tables "Main", "Ports", "Objects", "Texts",
// "References", "Frames" in a database file of the dbengine adapter.
//
// CreateNewFile makes the empty file, SaveFile writes a whole model, ReadFile
// replaces a model by a file's content. Reading never stops on an error: a step
// that fails is skipped, a field that cannot be read keeps its default, and
// each reason is returned and logged (category "ksv.project.file").
#pragma once

#include "project/device_catalogue.h"
#include "project/project_model.h"
#include "project/text_measurer.h"

#include <QString>
#include <QStringList>

namespace ksv {

// Status bar text and progress bar of the main window while a file is read or written.
class FileProgress {
public:
    virtual ~FileProgress() = default;
    virtual void setStatusText(const QString& text) = 0;
    virtual void setProgress(int percent) = 0; // 0..100
};

struct SaveOutcome {
    bool ok = false;
    QString error; // Russian, for the operator; empty when ok
};

class ProjectFile {
public:
    // The tables must outlive this object; progress may be null.
    ProjectFile(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaceTypes,
                PortProbe& probe, const TextMeasurer& measurer, FileProgress* progress = nullptr);

    // Whether a project can be saved at path: not when the folder or the file is
    // write-protected (a read-only mount, no permission); the error says so.
    static SaveOutcome CheckCanSave(const QString& path);

    // Why the file at path cannot be read as a project at all, or "" when it can: it is
    // missing or a folder, not a database, or a database that holds none of the project's
    // tables. (ReadFile gives an empty project for such a file.)
    static QString CheckCanRead(const QString& path);

    // Creates an empty project file with the six tables; the path must be free.
    SaveOutcome CreateNewFile(const QString& path) const;

    // Writes the whole model to path. The new file is written beside the old
    // one and replaces it only when complete, so the file at path is whole,
    // old or new, whatever fails and whenever the program ends; a failed save
    // keeps the old file. On success model.LastSavedPlacement := model.Placement.
    SaveOutcome SaveFile(ProjectModel& model, const QString& path) const;

    // Replaces ports, objects, texts, references, the zones that the file holds
    // and Placement by the file's content; ProjectFileName := path. Reading
    // changes nothing in the file and works in read-only places (CheckCanSave
    // tells whether it can be saved there). Returns the reasons of every
    // skipped step or field (empty for a clean read).
    QStringList ReadFile(ProjectModel& model, const QString& path) const;

private:
    const DeviceCatalogue& catalogue_;
    const InterfaceTypeTable& interfaceTypes_;
    PortProbe& probe_;
    const TextMeasurer& measurer_;
    FileProgress* progress_;
};

// Checks and repairs links a damaged file may break so that no user of the
// model indexes past a list: interfaces on a missing or taken port and devices
// without an interface are removed; visible references on a missing device,
// a channel below 1 or a zone outside 1..5 are hidden, and their GraphPoint is
// kept within 3..100. A Channel above the device's MaxChannel is kept (older
// files lack "MaxChannel", which then reads as 1): users of Channel check it.
// Returns what was repaired.
QStringList RepairLinks(ProjectModel& model);

} // namespace ksv
