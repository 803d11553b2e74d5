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

// `ksv --dump FILE.ksv`: reads the file as the program opens a project (changing nothing in
// it) and prints ProjectToJson on stdout, with "canSave" (false in a read-only place) and,
// among the problems, why it cannot be saved and what the protocol cannot log. `args` are the
// arguments after "--dump". Returns the exit status (ExitStatus): 0; 1 when the JSON could
// not be written; 2 for a bad command line; 3 when the file cannot be read as a project.
int RunDump(const QStringList& args);

} // namespace ksv
