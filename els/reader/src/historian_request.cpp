/*
 * Picks the server keys out of a command line and turns them into a request for one site and a
 * span of days. takeHistorianRequest has to run before parseBatchInputs sees the same arguments,
 * since that function refuses these keys as unknown. No keys at all is a normal outcome and gives
 * an empty optional, while an incomplete or contradictory set gives an error in words for the
 * user.
 */
#include "reader/historian_request.h"

#include "reader/protocol_name.h"

#include <QRegularExpression>

namespace els {

using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Result;

namespace {

const QString kDb = QStringLiteral("--db");
const QString kSite = QStringLiteral("--site");
const QString kFrom = QStringLiteral("--from");
const QString kTo = QStringLiteral("--to");

dbengine::Error usage(const QString& message) {
    return makeError(ErrorCode::QuerySyntax, message);
}

// A day written YYYY-MM-DD, and a real day of the calendar.
std::optional<QDate> dayOf(const QString& text) {
    // The pattern fixes the number of digits, and the conversion then rejects days the calendar
    // lacks: 2009-02-30 has the right form but still gives nothing.
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace

// Matches the bare key only, letter case included; a word with its value attached, such as
// --site=A, gives false.
bool isHistorianKey(QStringView key) {
    return key == kDb || key == kSite || key == kFrom || key == kTo;
}

Result<std::optional<HistorianRequest>> takeHistorianRequest(QStringList& arguments) {
    std::optional<QString> values[4]; // db, site, from, to
    const QString keys[4] = {kDb, kSite, kFrom, kTo};
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        int which = -1;
        QString value;
        bool hasValue = false;
        // Accepts both --from 2009-02-14 and --from=2009-02-14. In the first form i moves on to
        // the value, but argument stays bound to the key, so the remaining turns still compare the
        // key and the value is not taken for a key of its own.
        for (int k = 0; k < 4; ++k) {
            if (argument == keys[k]) {
                which = k;
                if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                    hasValue = true;
                }
            } else if (argument.startsWith(keys[k] + QLatin1Char('='))) {
                which = k;
                // The extra 1 skips the equals sign: --from has 6 characters, so the value starts
                // at index 7. An empty value still counts as given.
                value = argument.mid(keys[k].size() + 1);
                hasValue = true;
            }
        }
        if (which < 0) {
            rest.append(argument);
            continue;
        }
        if (!hasValue)
            return usage(QStringLiteral("После ключа %1 нет значения.").arg(keys[which]));
        // Tests whether the key was seen, not whether its value has text, so a repeated key is
        // refused even after an empty first value.
        if (values[which])
            return usage(QStringLiteral("Ключ %1 указан дважды.").arg(keys[which]));
        values[which] = value;
    }
    const bool any = values[0] || values[1] || values[2] || values[3];
    if (!any)
        return std::optional<HistorianRequest>();
    if (!values[0])
        return usage(QStringLiteral("Ключи --site, --from и --to задают дни архива на сервере: "
                                    "нужен и ключ --db."));
    if (!values[1] || values[1]->trimmed().isEmpty())
        return usage(QStringLiteral("Не указана площадка: --site ИМЯ."));
    if (!values[2])
        return usage(QStringLiteral("Не указан первый день: --from ГГГГ-ММ-ДД."));
    HistorianRequest request;
    // The connection text and the site go on exactly as typed; only the days are trimmed before
    // they are read.
    request.conninfo = *values[0];
    request.site = *values[1];
    const auto from = dayOf(values[2]->trimmed());
    if (!from)
        return usage(QStringLiteral("День \"%1\" после --from задан неверно: нужно ГГГГ-ММ-ДД, "
                                    "например 2009-02-14.")
                         .arg(*values[2]));
    request.from = *from;
    // Without --to the span is the single day of --from. With it, the same day is allowed and an
    // earlier one is refused.
    request.to = *from;
    if (values[3]) {
        const auto to = dayOf(values[3]->trimmed());
        if (!to)
            return usage(QStringLiteral("День \"%1\" после --to задан неверно: нужно ГГГГ-ММ-ДД, "
                                        "например 2009-02-15.")
                             .arg(*values[3]));
        if (*to < *from)
            return usage(QStringLiteral("Последний день (--to %1) раньше первого (--from %2).")
                             .arg(*values[3], *values[2]));
        request.to = *to;
    }
    // The caller's list loses the keys only now, when the whole request has been accepted; every
    // error above leaves it untouched.
    arguments = rest;
    return std::optional<HistorianRequest>(std::move(request));
}

QString filesWithServerMessage(const QString& file) {
    return QStringLiteral("Файлы протокола (%1) и архив на сервере (--db) вместе не открываются.")
        .arg(file);
}

QString serverNotBuiltMessage() {
    return QStringLiteral("Чтение архива с сервера (--db) в этой сборке недоступно: она собрана "
                          "без сетевых частей.");
}

// One day gives 14.02.2009, a longer span 14.02.2009 - 15.02.2009.
QString historianDaysText(const HistorianRequest& request) {
    QString days = dateText(request.from);
    if (request.to != request.from)
        days += QStringLiteral(" - ") + dateText(request.to);
    return days;
}

} // namespace els
