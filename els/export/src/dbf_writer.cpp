// The dBASE table: a .dbf written by shapelib that declares code page 1251 (language driver
// 201) and holds its texts in it. shapelib's own string and number calls cut field names
// without a word and garble dates, so every field is written as the bytes dBASE stores.
// shapelib's file I/O goes through hooks of our own that buffer it (see TableFile).

#include "table_writer.h"

#include "file_errors.h"

#include <cp1251.h>

#include <QDate>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

namespace els::exports {

namespace {

using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Status;

// shapelib reports a failed write only by the return of some calls and not at all when it
// closes the file: the file hooks note the first failure of the thread's table here.
thread_local int t_writeError = 0;

void noteError(int error) {
    if (t_writeError == 0)
        t_writeError = error != 0 ? error : EIO;
}

// The table's file as shapelib sees it. shapelib seeks back to each record it appends and
// writes it with the end-of-file mark after it: on a plain file that is several system calls
// a row. Here the bytes written wait in memory until a chunk is together (or a read needs them
// on disk), and a seek is only a position. Where the file system can, the file has no name
// until the table is complete, so a killed export leaves no part of it behind.
class TableFile {
public:
    explicit TableFile(QByteArray path) : path_(std::move(path)) { buffer_.reserve(kChunk * 2); }
    ~TableFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    const QByteArray& path() const { return path_; }

    // shapelib opens the file twice while it creates the table: both get this one file.
    bool open(bool truncate) {
        if (fd_ < 0) {
            // The path is the scratch folder's, absolute.
            const QByteArray folder = path_.left(path_.lastIndexOf('/'));
            fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
            unnamed_ = fd_ >= 0;
            // Older kernels take the flag for O_DIRECTORY; some file systems have no such files.
            if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR))
                fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                noteError(errno);
                return false;
            }
        } else if (truncate) {
            buffer_.clear();
            start_ = 0;
            end_ = 0;
            if (::ftruncate(fd_, 0) != 0) {
                noteError(errno);
                return false;
            }
        }
        position_ = 0;
        return true;
    }

    SAOffset write(const void* data, SAOffset size, SAOffset count) {
        const auto bytes = static_cast<std::size_t>(size * count);
        if (position_ < start_ || position_ > start_ + qint64(buffer_.size())) {
            if (!flush())
                return 0;
            start_ = position_;
        }
        const auto at = static_cast<std::size_t>(position_ - start_);
        if (at + bytes > buffer_.size())
            buffer_.resize(at + bytes);
        std::memcpy(buffer_.data() + at, data, bytes);
        position_ += qint64(bytes);
        if (buffer_.size() >= kChunk && !flush())
            return 0;
        return count;
    }

    SAOffset read(void* data, SAOffset size, SAOffset count) {
        if (!flush() || size == 0)
            return 0;
        const ssize_t got = ::pread(fd_, data, size * count, position_);
        if (got < 0) {
            noteError(errno);
            return 0;
        }
        position_ += got;
        return SAOffset(got) / size;
    }

    SAOffset seek(SAOffset offset, int whence) {
        const qint64 from = whence == SEEK_CUR   ? position_
                            : whence == SEEK_END ? std::max(end_, start_ + qint64(buffer_.size()))
                                                 : 0;
        position_ = from + qint64(offset);
        return 0;
    }

    SAOffset tell() const { return SAOffset(position_); }

    // Writes what waits in memory; false (the error noted) when the disk refuses it.
    bool flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n =
                ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, start_ + qint64(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                noteError(n < 0 ? errno : EIO);
                return false;
            }
            done += std::size_t(n);
        }
        start_ += qint64(done);
        end_ = std::max(end_, start_);
        buffer_.clear();
        return true;
    }

    // Gives the complete file its name (an unnamed one is linked in) and closes it.
    bool complete() {
        if (!flush())
            return false;
        if (unnamed_) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path_.constData(),
                         AT_SYMLINK_FOLLOW) != 0 &&
                ::linkat(fd_, "", AT_FDCWD, path_.constData(), AT_EMPTY_PATH) != 0) {
                noteError(errno);
                return false;
            }
        }
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            noteError(errno);
            return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;

    QByteArray path_;
    int fd_ = -1;
    bool unnamed_ = false;
    std::vector<char> buffer_; // the bytes from start_ on
    qint64 start_ = 0;
    qint64 end_ = 0; // the size on disk
    qint64 position_ = 0;
};

// The file of the table the thread is writing (shapelib's hooks carry no data of their own).
thread_local TableFile* t_file = nullptr;

TableFile* fileOf(SAFile file) {
    return reinterpret_cast<TableFile*>(file);
}

SAFile openFile(const char* name, const char* access) {
    if (t_file == nullptr || t_file->path() != name) {
        noteError(EINVAL);
        return nullptr;
    }
    if (!t_file->open(std::strchr(access, 'w') != nullptr))
        return nullptr;
    return reinterpret_cast<SAFile>(t_file);
}

SAOffset readFile(void* data, SAOffset size, SAOffset count, SAFile file) {
    return fileOf(file)->read(data, size, count);
}

SAOffset writeFile(void* data, SAOffset size, SAOffset count, SAFile file) {
    return fileOf(file)->write(data, size, count);
}

SAOffset seekFile(SAFile file, SAOffset offset, int whence) {
    return fileOf(file)->seek(offset, whence);
}

SAOffset tellFile(SAFile file) {
    return fileOf(file)->tell();
}

int flushFile(SAFile file) {
    return fileOf(file)->flush() ? 0 : -1;
}

int closeFile(SAFile file) {
    // The file stays open until it is complete: an unnamed one would be lost.
    return fileOf(file)->flush() ? 0 : -1;
}

int removeFile(const char*) {
    // shapelib removes a code page file it has not written: there is none.
    return 0;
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
        if (t_file == file_.get())
            t_file = nullptr;
    }

    Status create(const QString& path, const SourceSummary&) override {
        t_writeError = 0;
        file_ = std::make_unique<TableFile>(QFile::encodeName(path));
        t_file = file_.get();
        SAHooks hooks;
        SASetupDefaultHooks(&hooks);
        hooks.FOpen = openFile;
        hooks.FRead = readFile;
        hooks.FWrite = writeFile;
        hooks.FSeek = seekFile;
        hooks.FTell = tellFile;
        hooks.FFlush = flushFile;
        hooks.FClose = closeFile;
        hooks.Remove = removeFile;
        hooks.Error = ignoreMessage;

        handle_ = DBFCreateLL(file_->path().constData(), "LDID/201", &hooks);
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

        // A date is stored as YYYYMMDD, none as blanks; the rows of a day share theirs.
        if (row.julianDay != lastJulianDay_) {
            lastJulianDay_ = row.julianDay;
            lastDate_[0] = 0;
            if (row.julianDay) {
                const QDate d = QDate::fromJulianDay(*row.julianDay);
                std::snprintf(lastDate_, sizeof lastDate_, "%04d%02d%02d", d.year(), d.month(),
                              d.day());
            }
        }
        if (!put(entity, kDate, lastDate_))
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
        if (t_writeError != 0 || !file_->complete())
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

    std::unique_ptr<TableFile> file_;
    DBFHandle handle_ = nullptr;
    std::optional<qint64> lastJulianDay_;
    char lastDate_[16] = {};
};

} // namespace

std::unique_ptr<TableWriter> makeDbfWriter() {
    return std::make_unique<DbfWriter>();
}

} // namespace els::exports
