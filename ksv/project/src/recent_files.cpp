/*
 * Keeps a bounded list of recently used files, newest first, and stores it through a settings
 * interface backed by QSettings. Saving numbers the entries from the oldest up, and loading adds
 * them in that order through AddRecentFile, so each later one lands on top and the original order
 * returns.
 */
#include "project/recent_files.h"

#include <system_paths/system_paths.h>

#include <QSettings>

namespace ksv {

namespace {
const QString kSection = QString::fromLatin1(kRecentFilesSection);
} // namespace

QSettingsStore::QSettingsStore()
    : QSettingsStore(QString::fromLatin1(kSettingsOrganisation),
                     QString::fromLatin1(kProgramTitle)) {}

QSettingsStore::QSettingsStore(const QString& organisation, const QString& application)
    : settings_(std::make_unique<QSettings>(organisation, application)) {}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::value(const QString& section, const QString& name) const {
    // A missing key yields an empty string, which LoadRecentFiles takes as the end of the list.
    return settings_->value(section + QLatin1Char('/') + name).toString();
}

void QSettingsStore::setValue(const QString& section, const QString& name, const QString& value) {
    settings_->setValue(section + QLatin1Char('/') + name, value);
}

void QSettingsStore::removeSection(const QString& section) {
    settings_->remove(section);
}

int RecentFiles::FindRecentFile(const QString& path) const {
    // Comparing in upper case makes names that differ only in case count as one file.
    const QString wanted = path.toUpper();
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].toUpper() == wanted) {
            return i;
        }
    }
    return -1;
}

void RecentFiles::AddRecentFile(const QString& path) {
    // A name held open by this process reaches nothing after it ends.
    if (talisk::SystemPaths::heldDescriptor(path) >= 0) {
        return;
    }
    const int k = FindRecentFile(path);
    if (k >= 0) {
        MoveRecentFileToTop(path, k);
    } else {
        InsertRecentFile(path);
    }
}

void RecentFiles::InsertRecentFile(const QString& path) {
    items_.prepend(path);
    // Drops the oldest entries, which stand at the end.
    while (items_.size() > kMaxRecentFiles) {
        items_.removeLast();
    }
}

void RecentFiles::MoveRecentFileToTop(const QString& path, int k) {
    if (k < 0 || k >= items_.size()) {
        return;
    }
    // The new spelling of the path replaces the old one, which may differ in case.
    items_.removeAt(k);
    items_.prepend(path);
}

void RecentFiles::LoadRecentFiles(const SettingsStore& store) {
    for (int n = 0;; ++n) {
        const QString path = store.value(kSection, QString::number(n));
        if (path.isEmpty()) {
            break;
        }
        AddRecentFile(path);
    }
}

void RecentFiles::SaveRecentFiles(SettingsStore& store) const {
    // A shorter list than the stored one must not leave stale names behind:
    // the next start would read them back on top of the current files.
    store.removeSection(kSection);
    // The highest number in use, or -1 for an empty list, which then writes nothing. For C, B, A
    // it is 2, so C is stored under 2 and A under 0.
    const int count = static_cast<int>(items_.size()) - 1;
    for (int i = 0; i <= count; ++i) {
        store.setValue(kSection, QString::number(count - i), items_[i]);
    }
}

} // namespace ksv
