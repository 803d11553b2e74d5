// The dBASE table: a .dbf written by shapelib that declares code page 1251 (language driver
// 201) and holds its texts in it. shapelib's own string and number calls cut field names
// without a word and garble dates, so every field is written as the bytes dBASE stores.

#include "table_writer.h"

#include "file_errors.h"

#include <cp1251.h>

#include <QDate>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <shapefil.h>

namespace els::exports {

namespace {

using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Status;

// shapelib reports a failed write only by the return of some calls and not at all when it
// closes the file: the file hooks note the first failure of the thread's table here.
thread_local int t_writeError = 0;

FILE* fileOf(SAFile file) {
    return reinterpret_cast<FILE*>(file);
}

void noteError(int error) {
    if (t_writeError == 0)
        t_writeError = error != 0 ? error : EIO;
}

SAFile openFile(const char* name, const char* access) {
    FILE* f = std::fopen(name, access);
    if (f == nullptr)
        noteError(errno);
    return reinterpret_cast<SAFile>(f);
}

SAOffset writeFile(void* data, SAOffset size, SAOffset count, SAFile file) {
    const SAOffset written = std::fwrite(data, size, count, fileOf(file));
    if (written != count)
        noteError(errno);
    return written;
}

int flushFile(SAFile file) {
    const int rc = std::fflush(fileOf(file));
    if (rc != 0)
        noteError(errno);
    return rc;
}

int closeFile(SAFile file) {
    const int rc = std::fclose(fileOf(file));
    if (rc != 0)
        noteError(errno);
    return rc;
}

void ignoreMessage(const char*) {
    // The failure itself is noted by the file hooks; shapelib's text would go to stderr.
}

struct Field {
    const char* name;
    char type;
    int width;
    int decimals;
};

// EventDate, EventTime, Event, Reference, Descriptio, Value.
constexpr Field kFields[] = {
    {"EventDate", 'D', 8, 0}, {"EventTime", 'C', 8, 0},    {"Event", 'C', 200, 0},
    {"Reference", 'N', 6, 0}, {"Descriptio", 'C', 200, 0}, {"Value", 'N', 20, 6},
};
enum Column { kDate, kTime, kEvent, kReference, kDescription, kValue };

class DbfWriter final : public TableWriter {
public:
    ~DbfWriter() override {
        if (handle_ != nullptr)
            DBFClose(handle_);
    }

    Status create(const QString& path, const SourceSummary&) override {
        t_writeError = 0;
        SAHooks hooks;
        SASetupDefaultHooks(&hooks);
        hooks.FOpen = openFile;
        hooks.FWrite = writeFile;
        hooks.FFlush = flushFile;
        hooks.FClose = closeFile;
        hooks.Error = ignoreMessage;

        handle_ = DBFCreateLL(QFile::encodeName(path).constData(), "LDID/201", &hooks);
        if (handle_ == nullptr)
            return failed();
        const QDate today = QDate::currentDate();
        DBFSetLastModifiedDate(handle_, today.year() - 1900, today.month(), today.day());
        for (const Field& f : kFields) {
            if (DBFAddNativeFieldType(handle_, f.name, f.type, f.width, f.decimals) < 0)
                return failed();
        }
        return {};
    }

    Status write(const SourceRow& row, qint64 record) override {
        if (record > std::numeric_limits<int>::max())
            return makeError(ErrorCode::OutOfRange,
                             QStringLiteral("Слишком много записей для таблицы dBASE."));
        const int entity = static_cast<int>(record - 1);
        char number[32];

        // A date is stored as YYYYMMDD, none as blanks.
        if (row.julianDay) {
            const QDate d = QDate::fromJulianDay(*row.julianDay);
            std::snprintf(number, sizeof number, "%04d%02d%02d", d.year(), d.month(), d.day());
        } else {
            number[0] = 0;
        }
        if (!put(entity, kDate, number))
            return failed();
        if (row.secondOfDay) {
            const int s = *row.secondOfDay;
            std::snprintf(number, sizeof number, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        } else {
            number[0] = 0;
        }
        if (!put(entity, kTime, number))
            return failed();
        if (!putText(entity, kEvent, row.event) || !putText(entity, kDescription, row.description))
            return failed();
        if (row.reference)
            std::snprintf(number, sizeof number, "%6d", *row.reference);
        else
            number[0] = 0;
        if (!put(entity, kReference, number))
            return failed();
        if (row.value) {
            const int width = kFields[kValue].width;
            const int length = std::snprintf(number, sizeof number, "%*.*f", width,
                                             kFields[kValue].decimals, *row.value);
            if (length > width)
                return makeError(ErrorCode::OutOfRange,
                                 QStringLiteral("Запись № %1: значение %2 не помещается в поле "
                                                "Value таблицы dBASE.")
                                     .arg(record)
                                     .arg(*row.value));
        } else {
            number[0] = 0;
        }
        if (!put(entity, kValue, number))
            return failed();
        return {};
    }

    Status finish() override {
        DBFClose(handle_);
        handle_ = nullptr;
        if (t_writeError != 0)
            return failed();
        return {};
    }

private:
    bool put(int entity, Column column, const char* bytes) {
        return DBFWriteAttributeDirectly(handle_, entity, column, const_cast<char*>(bytes)) != 0;
    }

    // The text in code page 1251, cut to the field's width.
    bool putText(int entity, Column column, const std::optional<QByteArrayView>& text) {
        if (!text)
            return put(entity, column, "");
        std::string bytes = talisk::io::Utf8ToCp1251(
            std::string_view(text->data(), static_cast<size_t>(text->size())));
        if (bytes.size() > static_cast<size_t>(kFields[column].width))
            bytes.resize(static_cast<size_t>(kFields[column].width));
        return put(entity, column, bytes.c_str());
    }

    Status failed() const {
        const int error = t_writeError != 0 ? t_writeError : EIO;
        return makeError(
            ErrorCode::Io,
            QStringLiteral("ошибка записи таблицы dBASE: %1").arg(systemErrorText(error)));
    }

    DBFHandle handle_ = nullptr;
};

} // namespace

std::unique_ptr<TableWriter> makeDbfWriter() {
    return std::make_unique<DbfWriter>();
}

} // namespace els::exports
