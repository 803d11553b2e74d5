/*
 * Turns an errno value into a short Russian phrase that callers put inside a longer message, so
 * the listed phrases carry no full stop; codes outside the list get the text of strerror.
 */
#include "file_errors.h"

#include <cerrno>
#include <cstring>

namespace els::exports {

QString systemErrorText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет права записи");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
        return QStringLiteral("папка не найдена");
    case ENOTDIR:
        return QStringLiteral("в пути есть файл вместо папки");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EISDIR:
        return QStringLiteral("на этом месте папка");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода диска");
    default:
        // strerror answers in the locale's encoding, hence the local 8-bit decoding.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace els::exports
