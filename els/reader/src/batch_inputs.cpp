/*
 * Turns the arguments of a batch run into a protocol database and the query to run on it.
 * parseBatchInputs sorts the words into files and one condition without touching the disk.
 * openBatchInputs then checks the files, lets conditionQuery build the query, and settles on one
 * file, a new merge file or a list of days left unmerged. In that last case only days and query
 * are filled in, and mergeDays can make the merge file later.
 */
#include "reader/batch_inputs.h"

#include "reader/historian_request.h"
#include "reader/protocol_name.h"
#include "reader/protocol_reader.h"
#include "reader/protocol_schema.h"

#include <dbengine/querytranslator.h>

namespace els {

using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Result;

namespace {

const QString kSelect = QStringLiteral("--select");

// A fault of the command line or of the condition in it.
dbengine::Error commandLineError(const QString& message) {
    return makeError(ErrorCode::QuerySyntax, message);
}

} // namespace

Result<BatchInputs> parseBatchInputs(const QStringList& arguments, bool fromServer) {
    BatchInputs inputs;
    bool conditionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == kSelect) {
            if (conditionGiven)
                return commandLineError(QStringLiteral("Условие --select указано дважды."));
            // The word after the key is taken whole as the condition, even when it starts with two
            // dashes. A blank one is refused here, so an empty condition further on can only mean
            // that none was given.
            if (i + 1 >= arguments.size() || arguments[i + 1].trimmed().isEmpty())
                return commandLineError(QStringLiteral("После --select нужно условие отбора, "
                                                       "например \"Reference = 2\"."));
            inputs.condition = arguments[++i].trimmed();
            conditionGiven = true;
        } else if (argument.startsWith(QStringLiteral("--"))) {
            return commandLineError(QStringLiteral("Неизвестный параметр %1.").arg(argument));
        } else {
            inputs.files.append(argument);
        }
    }
    // Files and a server exclude each other, and one of the two must be there: a result without
    // files occurs only with fromServer.
    if (fromServer && !inputs.files.isEmpty())
        return commandLineError(filesWithServerMessage(inputs.files.front()));
    if (!fromServer && inputs.files.isEmpty())
        return commandLineError(QStringLiteral("Не указан ни один файл протокола (*.ksl)."));
    return inputs;
}

// The condition is translated on its own first, against the fields of the given table, so a fault
// is reported in terms of what the user typed. The brackets then hold it together as one term:
// Reference = 2 Or Reference = 3 becomes Where (Reference = 2 Or Reference = 3) Order by
// EventDate, EventTime.
Result<QString> conditionQuery(const QString& condition, const dbengine::TableDef& protocol) {
    if (condition.isEmpty())
        return schema::kAllEventsQuery;
    if (auto checked = dbengine::translateCriterion(condition, protocol); !checked)
        return commandLineError(
            QStringLiteral("Условие --select не принято. %1").arg(checked.error().message));
    return QStringLiteral("Select * From Protocol Where (%1) Order by EventDate, EventTime")
        .arg(condition);
}

// The MergeFile has to move into this object, because its destructor deletes the file that
// databasePath names. The list of days is cleared only after success, so a failed merge leaves it
// as it was.
Result<QString> BatchData::mergeDays(const QString& tempDir) {
    auto merged = mergeProtocols(days, tempDir);
    if (!merged)
        return merged.error();
    merge = std::move(merged->file);
    databasePath = merge->path();
    days.clear();
    return databasePath;
}

Result<BatchData> openBatchInputs(const BatchInputs& inputs, const QString& tempDir,
                                  MergeWhen when) {
    BatchData data;
    // Named twice is a fault of the command line, told before anything is read.
    if (auto twice = fileNamedTwice(inputs.files))
        return commandLineError(*twice);
    const OpenChoice choice = classifyOpenChoice(inputs.files);
    // Single is the only case that goes on below the switch; the others return from inside it.
    switch (choice.kind) {
    case OpenChoice::Kind::None:
        return commandLineError(QStringLiteral("Не указан ни один файл протокола (*.ksl)."));
    case OpenChoice::Kind::Invalid:
        return makeError(ErrorCode::InvalidName, choice.error);
    case OpenChoice::Kind::Single:
        data.databasePath = choice.paths.front();
        break;
    case OpenChoice::Kind::Merge: {
        data.days = choice.paths;
        // The condition is judged on the merge file's table, as the window judges it.
        auto query = conditionQuery(inputs.condition, mergedProtocolTable());
        if (!query)
            return query.error();
        data.query = std::move(query).value();
        // Days that read like their merge need no copy, so the list itself is the result and
        // databasePath stays unset; the caller must look at days first. Days that differ fall
        // through to the merge.
        if (when == MergeWhen::Needed) {
            auto alike = readsLikeItsMerge(data.days);
            if (!alike)
                return alike.error();
            if (*alike) {
                // No merge file is made here: those that killed runs left go all the same.
                removeLeftovers(tempDir);
                return data;
            }
        }
        if (auto merged = data.mergeDays(tempDir); !merged)
            return merged.error();
        return data;
    }
    }
    // A single file is judged by its own table, whose fields may differ from those of a merge
    // file. The database opened here serves only these checks; the result carries just the path.
    auto db = openProtocol(data.databasePath);
    if (!db)
        return db.error();
    auto protocol = db->tableDef(schema::kProtocol);
    if (!protocol)
        return protocol.error();
    auto query = conditionQuery(inputs.condition, *protocol);
    if (!query)
        return query.error();
    data.query = std::move(query).value();
    return data;
}

} // namespace els
