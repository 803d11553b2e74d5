// Fakes and fixtures shared by the project tests.
#pragma once

#include "project/device_catalogue.h"
#include "project/project_file.h"
#include "project/project_model.h"
#include "project/recent_files.h"
#include "project/text_measurer.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ksv::test {

// Character width and line height of the fixed-metric scheme font in tests.
inline constexpr int kCharWidth = 7;
inline constexpr int kLineHeight = 13;

class FakePortProbe : public PortProbe {
public:
    explicit FakePortProbe(QSet<int> openable = {}) : openable_(std::move(openable)) {}
    bool canOpen(int portNumber) override {
        asked.append(portNumber);
        return openable_.contains(portNumber);
    }
    void setOpenable(QSet<int> openable) { openable_ = std::move(openable); }
    QList<int> asked;

private:
    QSet<int> openable_;
};

class RecordingProgress : public FileProgress {
public:
    void setStatusText(const QString& text) override { statuses.append(text); }
    void setProgress(int percent) override { percents.append(percent); }
    QStringList statuses;
    QList<int> percents;
};

class MemorySettingsStore : public SettingsStore {
public:
    QString value(const QString& section, const QString& name) const override {
        return values.value(section + QLatin1Char('/') + name);
    }
    void setValue(const QString& section, const QString& name, const QString& value) override {
        values.insert(section + QLatin1Char('/') + name, value);
    }
    void removeSection(const QString& section) override {
        for (auto it = values.begin(); it != values.end();) {
            it = it.key().startsWith(section + QLatin1Char('/')) ? values.erase(it) : std::next(it);
        }
    }
    QMap<QString, QString> values;
};

// A small but complete BMP file (2 x 2 pixels, 24 bits) whose pixel bytes
// include values that code page 1251 leaves undefined and a zero byte.
QByteArray SmallBitmap(unsigned char seed);

// A database that holds nothing of a project (one table "Customers"), made at path; false
// when it could not be made.
bool MakeForeignDatabase(const QString& path);

// A model that uses every field with values other than the defaults.
ProjectModel FullModel(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaces);

} // namespace ksv::test
