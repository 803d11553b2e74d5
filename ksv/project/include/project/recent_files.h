// The list of the four most recently used project files (File menu items 0..3)
// and the settings store it is kept in between runs.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace ksv {

// Per-user key/value store, one section of named string values.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // "" when the value is missing.
    virtual QString value(const QString& section, const QString& name) const = 0;
    virtual void setValue(const QString& section, const QString& name, const QString& value) = 0;
    virtual void removeSection(const QString& section) = 0;
};

// The per-user store of the process manager is kept under its title.
inline constexpr char kSettingsOrganisation[] = "Talisk";
inline constexpr char kProgramTitle[] = "Talisk Process Manager";

// SettingsStore over QSettings (the per-user store of the program).
class QSettingsStore : public SettingsStore {
public:
    // The process manager's own store.
    QSettingsStore();
    // organisation and application name the store is kept under.
    QSettingsStore(const QString& organisation, const QString& application);
    ~QSettingsStore() override;

    QString value(const QString& section, const QString& name) const override;
    void setValue(const QString& section, const QString& name, const QString& value) override;
    void removeSection(const QString& section) override;

private:
    std::unique_ptr<QSettings> settings_;
};

inline constexpr int kMaxRecentFiles = 4;
inline constexpr char kRecentFilesSection[] = "MRUFiles";

class RecentFiles {
public:
    // Item 0 is the most recent file.
    const QStringList& items() const { return items_; }
    // The separator above "Выход" shows only while the list has an item.
    bool separatorVisible() const { return !items_.isEmpty(); }

    // Index of the item equal to path without regard to case, or -1.
    int FindRecentFile(const QString& path) const;
    // Moves a known path to the top, else inserts it there. A name that reaches the file only
    // while this process runs (one held open for a path Qt cannot carry) is not kept.
    void AddRecentFile(const QString& path);
    // Puts path on top; the oldest item falls off when the list is full.
    void InsertRecentFile(const QString& path);
    // Moves item k to the top with the caption path.
    void MoveRecentFileToTop(const QString& path, int k);

    // Reads the values "0", "1", ... up to the first empty one; "0" ends last.
    void LoadRecentFiles(const SettingsStore& store);
    // Writes item i under the name (count - 1 - i): the most recent file gets
    // the highest number. Names left over from a longer list are removed.
    void SaveRecentFiles(SettingsStore& store) const;

private:
    QStringList items_;
};

} // namespace ksv
