#include "reader/batch_inputs.h"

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

Result<BatchInputs> parseBatchInputs(const QStringList& arguments) {
    BatchInputs inputs;
    bool conditionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == kSelect) {
            if (conditionGiven)
                return commandLineError(QStringLiteral("Условие --select указано дважды."));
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
    if (inputs.files.isEmpty())
        return commandLineError(QStringLiteral("Не указан ни один файл протокола (*.ksl)."));
    return inputs;
}

Result<QString> conditionQuery(const QString& condition, const dbengine::TableDef& protocol) {
    if (condition.isEmpty())
        return schema::kAllEventsQuery;
    if (auto checked = dbengine::translateCriterion(condition, protocol); !checked)
        return commandLineError(
            QStringLiteral("Условие --select не принято. %1").arg(checked.error().message));
    return QStringLiteral("Select * From Protocol Where (%1) Order by EventDate, EventTime")
        .arg(condition);
}

Result<BatchData> openBatchInputs(const BatchInputs& inputs, const QString& tempDir) {
    BatchData data;
    // Named twice is a fault of the command line, told before anything is read.
    if (auto twice = fileNamedTwice(inputs.files))
        return commandLineError(*twice);
    const OpenChoice choice = classifyOpenChoice(inputs.files);
    switch (choice.kind) {
    case OpenChoice::Kind::None:
        return commandLineError(QStringLiteral("Не указан ни один файл протокола (*.ksl)."));
    case OpenChoice::Kind::Invalid:
        return makeError(ErrorCode::InvalidName, choice.error);
    case OpenChoice::Kind::Single:
        data.databasePath = choice.paths.front();
        break;
    case OpenChoice::Kind::Merge: {
        auto merged = mergeProtocols(choice.paths, tempDir);
        if (!merged)
            return merged.error();
        data.merge = std::move(merged->file);
        data.databasePath = data.merge->path();
        break;
    }
    }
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
