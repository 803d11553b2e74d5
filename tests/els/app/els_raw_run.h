#pragma once

// Running els with command lines that Qt cannot hold as text.

#include <raw_run.h>

#include <QFile>
#include <QString>

#include <utility>

using talisk::test::namesIn;

// els COMMAND with arguments as raw bytes, without a display. The status, and what els said
// on stderr.
inline std::pair<int, QByteArray>
runElsRaw(const char* command, const std::vector<QByteArray>& arguments, const QString& tempDir) {
    std::vector<QByteArray> all{QByteArray(ELS_BINARY), command};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const talisk::test::RawRun run =
        talisk::test::runRaw(std::move(all), {"TMPDIR=" + QFile::encodeName(tempDir)});
    return {run.status, run.err};
}
