/*
 * Decides what a choice of files to open means: a single file, a merge of day files from one
 * folder, or an invalid choice with a message for the user. classifyOpenChoice leads: it has
 * fileNamedTwice look for repeats, then dates each name with protocolDate and orders the paths by
 * day. The files' contents are not read; the disk is asked only for file identities and, in
 * projectFileOf, for a folder's listing.
 */
#include "reader/protocol_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>

#include <algorithm>

#include <sys/stat.h>

namespace els {

// The name is month, day, year: 03152024.ksl is 15 March 2024, while 13152024.ksl gives nothing
// because there is no month 13.
std::optional<QDate> protocolDate(const QString& fileName) {
    if (fileName.size() != 12 || !fileName.endsWith(QStringLiteral(".ksl"), Qt::CaseInsensitive))
        return std::nullopt;
    // Checked by hand because toInt also accepts a sign: "+3152024" would otherwise pass as month
    // 3.
    for (int i = 0; i < 8; ++i) {
        if (fileName[i] < QLatin1Char('0') || fileName[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    const QDate date(fileName.mid(4, 4).toInt(), fileName.mid(0, 2).toInt(),
                     fileName.mid(2, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString dateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// For /a/Plant this finds /a/Plant.ksv in any letter case and returns the name as it stands on
// disk. The result is empty when there is none, or when the path ends in a slash and so has no
// last name.
QString projectFileOf(const QString& folder) {
    const QFileInfo info(folder);
    const QDir parent = info.dir();
    const QString wanted = info.fileName() + QStringLiteral(".ksv");
    if (info.fileName().isEmpty())
        return {};
    const QStringList names = parent.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return parent.filePath(name);
    }
    return {};
}

// stat follows links, so a file and a link to it count as the same one. A path that cannot be
// examined is skipped and reported neither way.
std::optional<QString> fileNamedTwice(const QStringList& paths) {
    QHash<QPair<quint64, quint64>, QString> seen; // device and inode: the file itself
    for (const QString& path : paths) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const QPair<quint64, quint64> key(st.st_dev, st.st_ino);
        const auto earlier = seen.constFind(key);
        if (earlier == seen.cend()) {
            seen.insert(key, path);
            continue;
        }
        const QString first = QFileInfo(*earlier).fileName();
        const QString second = QFileInfo(path).fileName();
        // Equal names mean the file was listed twice; different names mean two names lead to one
        // file, and the message gives both.
        if (first == second)
            return QStringLiteral("Файл \"%1\" указан для слияния дважды: каждый файл "
                                  "указывайте один раз.")
                .arg(first);
        return QStringLiteral("Файлы \"%1\" и \"%2\" — один и тот же файл: для слияния "
                              "указывайте его один раз.")
            .arg(first, second);
    }
    return std::nullopt;
}

OpenChoice classifyOpenChoice(const QStringList& paths) {
    OpenChoice choice;
    if (paths.isEmpty())
        return choice;
    // A single file is not held to the naming rule; only a merge needs dates.
    if (paths.size() == 1) {
        choice.kind = OpenChoice::Kind::Single;
        choice.paths = paths;
        return choice;
    }
    if (auto twice = fileNamedTwice(paths)) {
        choice.kind = OpenChoice::Kind::Invalid;
        choice.error = *twice;
        return choice;
    }
    struct Dated {
        QDate date;
        QString path;
    };
    QList<Dated> dated;
    // The first path sets the folder that the others have to share.
    const QString folder = QFileInfo(paths.front()).absolutePath();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const auto date = protocolDate(info.fileName());
        if (!date) {
            choice.kind = OpenChoice::Kind::Invalid;
            choice.error = QStringLiteral("Файл \"%1\" не является файлом протокола: "
                                          "для слияния выбирайте файлы с именами вида "
                                          "ММДДГГГГ.ksl (месяц, день, год).")
                               .arg(info.fileName());
            return choice;
        }
        if (info.absolutePath() != folder) {
            choice.kind = OpenChoice::Kind::Invalid;
            choice.error = QStringLiteral("Для слияния выбирайте файлы протокола из одной папки.");
            return choice;
        }
        dated.append({*date, info.absoluteFilePath()});
    }
    // The later day's descriptions of references win, so the days go in order.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated& a, const Dated& b) { return a.date < b.date; });
    // Set only after every path has passed, so a merge choice holds dated files of one folder,
    // earliest first.
    choice.kind = OpenChoice::Kind::Merge;
    choice.folder = folder;
    for (const Dated& d : dated)
        choice.paths.append(d.path);
    return choice;
}

} // namespace els
