// A FamilyContext that writes down every call in order, for checking what a
// family routine reports and in which order.
#pragma once

#include <families/family_context.h>
#include <project/project_model.h>
#include <qstring_printer.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace ksv::families::testing {

class RecordingContext : public FamilyContext {
public:
    // Journal lines: "status <text>", "sbros <text>", "paint <painter> <text>",
    // "store <text>"; CR shows as "|".
    std::vector<std::string> Journal;
    // Port open results apart from the journal: "COM<n> opened" or "COM<n> failed <why>".
    std::vector<std::string> PortResults;
    std::vector<float> LastRaw;      // raw values of the last Sbros_66
    std::vector<float> LastNkValues; // values of the last PaintNK
    QString Status = QStringLiteral("Опрос: GL-66");
    std::atomic<bool> Keep{true};
    int KeepPollingCalls = 0;

    bool KeepPolling() override {
        ++KeepPollingCalls;
        return Keep;
    }
    QString StatusText() override { return Status; }
    void SetStatusText(const QString& text) override {
        Status = text;
        Add("status " + text);
    }
    void Sbros_66(int, const QString& text, const std::vector<float>& raw) override {
        LastRaw = raw;
        Add("sbros " + text);
    }
    void StoreLastValues(int, const QString& text) override { Add("store " + text); }
    void PortOpenResult(int port, bool opened, const QString& diagnosis) override {
        PortResults.push_back(
            QStringLiteral("COM%1 %2 %3")
                .arg(port)
                .arg(opened ? QStringLiteral("opened") : QStringLiteral("failed"), diagnosis)
                .trimmed()
                .toStdString());
    }
    void PaintGL_66(int, const QString& text) override { Add("paint GL_66 " + text); }
    void Paint50(int, const QString& text) override { Add("paint 50 " + text); }
    void PaintWF3(int, const QString& text) override { Add("paint WF3 " + text); }
    void PaintJE5(int, const QString& text) override { Add("paint JE5 " + text); }
    void PaintNK(int, const std::vector<float>& values) override {
        LastNkValues = values;
        Add("paint NK");
    }
    void PaintGL_66_Off(int, const QString& marker) override { Add("paint off " + marker); }

    // Journal lines that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : Journal) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

private:
    void Add(const QString& line) {
        QString shown = line;
        shown.replace(QLatin1Char('\r'), QLatin1Char('|'));
        Journal.push_back(shown.toStdString());
    }
};

// A project with one RS-485 (or LN7) interface at index 1 and one device at index 2.
struct DeviceSetup {
    QString Typ;
    int NumPort = 1;
    QString Settings = QStringLiteral("9600,E,8,2");
    std::int32_t Addr = 16;
    std::int32_t AddrLen = 8;
    QString Command = QStringLiteral("rEAd");
    int MaxChannel = 1;
    int Channel = 0;
    QString Corrector = QStringLiteral("1.0");
    std::int32_t Timeout = 0;
    std::int32_t InterfaceMode = 1;
    QString Interface = QStringLiteral("RS485");
};

inline constexpr int kDeviceIndex = 2;

inline ProjectModel MakeProject(const DeviceSetup& setup) {
    ProjectModel model;
    ObjectRecord interfaceRecord;
    interfaceRecord.Typ = setup.Interface;
    interfaceRecord.Num = -1;
    interfaceRecord.Timeout = setup.Timeout;
    interfaceRecord.InterfaceMode = setup.InterfaceMode;
    model.Objects.append(interfaceRecord);
    ObjectRecord device;
    device.Typ = setup.Typ;
    device.Num = 1;
    device.NumPort = static_cast<std::int16_t>(setup.NumPort);
    device.Settings = setup.Settings;
    device.Addr = setup.Addr;
    device.AddrLen = setup.AddrLen;
    device.Command = setup.Command;
    device.MaxChannel = static_cast<std::int16_t>(setup.MaxChannel);
    device.Channel = static_cast<std::int16_t>(setup.Channel);
    device.Corrector = setup.Corrector;
    model.Objects.append(device);
    return model;
}

} // namespace ksv::families::testing
