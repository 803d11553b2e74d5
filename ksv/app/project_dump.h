#pragma once

#include "project/project_model.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ksv {

// The project as read, as JSON: placement, ports, objects, texts, references,
// zones (picture byte count, pixel size and file name) and the read problems.
QJsonObject ProjectToJson(const ProjectModel& model, const QStringList& problems);

// Reads file as the program opens a project (changing nothing in it) and prints
// ProjectToJson on stdout, with "canSave" (false in a read-only place) and, among
// the problems, why it cannot be saved and what the protocol cannot log.
// Returns the process exit code: 0, or 1 when the file is missing.
int RunDump(const QString& file);

} // namespace ksv
