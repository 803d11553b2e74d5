/*
 * Reads a project without a display and prints it on stdout as one JSON object, together with the
 * problems found on the way. RunDump drives it: it parses the arguments, checks that the file can
 * be read, fills a ProjectModel, collects problems from several checks into one list and hands
 * both to ProjectToJson. That function builds the object from small converters, one for each kind
 * of record. Problems in the project don't change the exit status; an unreadable file or a failed
 * write does.
 */
#include "project_dump.h"

#include "app_options.h"
#include "console_output.h"
#include "library_port_probe.h"
#include "project/device_catalogue.h"
#include "project/project_file.h"

#include <runtime/protocol_writer.h>
#include <scheme/picture_decode.h>
#include <scheme/scheme_check.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ksv {

namespace {

// Without a display the scheme font cannot be measured; these are the
// metrics of the default 8-point sans-serif scheme font at 96 dpi.
constexpr int kHeadlessCharWidth = 7;
constexpr int kHeadlessLineHeight = 13;

QJsonObject FontToJson(const FontLook& f) {
    return {{"FontName", f.FontName},           {"FontSize", static_cast<double>(f.FontSize)},
            {"FontBold", f.FontBold},           {"FontItalic", f.FontItalic},
            {"FontUnderline", f.FontUnderline}, {"FontStrikethrough", f.FontStrikethrough},
            {"FontColor", f.FontColor}};
}

// `pos` is the record's place in its list, counted from 1 by ListToJson; it is separate from Num,
// which is stored in the record.
QJsonObject PortToJson(int pos, const PortRecord& r) {
    return {{"Pos", pos},   {"Num", r.Num},     {"Visible", r.Visible}, {"Left", r.Left},
            {"Top", r.Top}, {"Width", r.Width}, {"Height", r.Height}};
}

// The keys repeat the field names of ObjectRecord, so a field added there shows up in the dump
// only when it is added here as well.
QJsonObject ObjectToJson(int pos, const ObjectRecord& r) {
    return {{"Pos", pos},
            {"Typ", r.Typ},
            {"Interf1", r.Interf1},
            {"Interf2", r.Interf2},
            {"Interf3", r.Interf3},
            {"Interf4", r.Interf4},
            {"Interf5", r.Interf5},
            {"Firm", r.Firm},
            {"Name", r.Name},
            {"Settings", r.Settings},
            {"Num", r.Num},
            {"NumPort", r.NumPort},
            {"Interval", r.Interval},
            {"Check", r.Check},
            {"Channel", r.Channel},
            {"MaxChannel", r.MaxChannel},
            {"AddrLen", r.AddrLen},
            {"InterfaceMode", r.InterfaceMode},
            {"Addr", r.Addr},
            {"Command", r.Command},
            {"Corrector", r.Corrector},
            {"Visible", r.Visible},
            {"Text", r.Text},
            {"Comment", r.Comment},
            {"DeviceNum", r.DeviceNum},
            {"Left", r.Left},
            {"Top", r.Top},
            {"Width", r.Width},
            {"Height", r.Height},
            {"IsSwitchedOff", r.IsSwitchedOff},
            {"Timeout", r.Timeout},
            {"CatalogueIndex", r.CatalogueIndex},
            {"PictureIndex", r.PictureIndex},
            {"DisplayOffsetX", r.DisplayOffsetX},
            {"DisplayOffsetY", r.DisplayOffsetY}};
}

// The place, fill, border and font a text and a reference share.
template <typename Box> void AddBoxJson(QJsonObject& json, const Box& r) {
    // Works for any record type that has members with these names. A QJsonObject keeps its keys
    // sorted, so adding these after the record's own keys doesn't affect the printed order.
    json.insert(QStringLiteral("Left"), r.Left);
    json.insert(QStringLiteral("Top"), r.Top);
    json.insert(QStringLiteral("Width"), r.Width);
    json.insert(QStringLiteral("Height"), r.Height);
    json.insert(QStringLiteral("Alignment"), r.Alignment);
    json.insert(QStringLiteral("ZalVisible"), r.ZalVisible);
    json.insert(QStringLiteral("ZalColor"), r.ZalColor);
    json.insert(QStringLiteral("RamVisible"), r.RamVisible);
    json.insert(QStringLiteral("RamColor"), r.RamColor);
    json.insert(QStringLiteral("Font"), FontToJson(r.Font));
}

QJsonObject TextToJson(int pos, const TextRecord& r) {
    QJsonObject json{{"Pos", pos}, {"Text", r.Text}, {"Frame", r.Frame}};
    AddBoxJson(json, r);
    return json;
}

QJsonObject ReferenceToJson(int pos, const ReferenceRecord& r) {
    QJsonObject json{{"Pos", pos},
                     {"Description", r.Description},
                     {"Visible", r.Visible},
                     {"Text", r.Text},
                     {"Num", r.Num},
                     {"Frame", r.Frame},
                     {"Interval", r.Interval},
                     {"Channel", r.Channel},
                     {"Value1", r.Value1},
                     {"Value2", r.Value2},
                     {"Value3", r.Value3},
                     {"Value4", r.Value4},
                     {"Diapason1", r.Diapason1},
                     {"Diapason2", r.Diapason2},
                     {"Diapason3", r.Diapason3},
                     {"Deadband", r.Deadband},
                     {"AlarmDelay", r.AlarmDelay},
                     {"Graph", r.Graph},
                     {"GraphColor", r.GraphColor},
                     {"GraphPoint", r.GraphPoint},
                     {"ValColor", r.ValColor},
                     {"MinVisible", r.MinVisible},
                     {"MaxVisible", r.MaxVisible},
                     {"DrawTimeGrid", r.DrawTimeGrid}};
    AddBoxJson(json, r);
    return json;
}

// The size of a picture that can be shown; null for bytes that are no picture or too large
// to show (the problems say which), whatever their header claims.
QJsonValue PictureSize(const QByteArray& bytes) {
    // The size comes from the decoded image and not from the header, so a picture that fails to
    // decode gives null even if its header names a size.
    const QImage image = scheme::DecodePicture(bytes).image;
    if (image.isNull()) {
        return QJsonValue::Null;
    }
    return QJsonObject{{"width", image.width()}, {"height", image.height()}};
}

// PictureSize is null both for a zone without a picture and for one whose picture cannot be shown.
// PictureBytes helps to tell them apart: a null size beside 5000 bytes means that data is stored
// but gave no image.
QJsonObject ZoneToJson(int zone, const ZoneSettings& z) {
    return {{"Zone", zone},
            {"PictureBytes", z.Picture.size()},
            {"PictureSize", z.hasPicture() ? PictureSize(z.Picture) : QJsonValue::Null},
            {"FileName", z.FileName},
            {"StretchPicture", z.StretchPicture}};
}

// The model's lists are counted from 1: a list with count() 3 is read at 1, 2 and 3, and the same
// number is passed on as "Pos". An empty list gives an empty array, so the key is still present in
// the dump.
template <typename List, typename ToJson> QJsonArray ListToJson(const List& list, ToJson toJson) {
    QJsonArray array;
    for (int i = 1; i <= list.count(); ++i) {
        array.append(toJson(i, list[i]));
    }
    return array;
}

} // namespace

// The result depends on the arguments alone: `problems` is copied out as given, and "file" is the
// name held in the model. RunDump replaces that name afterwards with the one to show.
QJsonObject ProjectToJson(const ProjectModel& model, const QStringList& problems) {
    const WindowPlacement& p = model.Placement;
    QJsonArray zones;
    // Zones are counted from 0, unlike the lists below, and all kZoneCount of them are written,
    // with or without a picture.
    for (int zone = 0; zone < kZoneCount; ++zone) {
        zones.append(ZoneToJson(zone, model.Zones[static_cast<std::size_t>(zone)]));
    }
    return {{"file", model.ProjectFileName},
            {"placement", QJsonObject{{"Left", p.Left},
                                      {"Top", p.Top},
                                      {"Width", p.Width},
                                      {"Height", p.Height},
                                      {"State", p.State}}},
            {"ports", ListToJson(model.Ports, PortToJson)},
            {"objects", ListToJson(model.Objects, ObjectToJson)},
            {"texts", ListToJson(model.Texts, TextToJson)},
            {"references", ListToJson(model.References, ReferenceToJson)},
            {"zones", zones},
            {"alarmHorn", model.AlarmHorn},
            {"problems", QJsonArray::fromStringList(problems)}};
}

// The steps run from cheap to costly: a bad command line or an unreadable file ends the run before
// the catalogue, the probe and the model are built. Nothing goes to stdout until the whole object
// is ready, so a run that fails earlier leaves no partial JSON.
int RunDump(const QStringList& args) {
    const ParsedOptions parsed = ParseDumpOptions(args);
    if (!parsed.options) {
        return parsed.exitStatus;
    }
    const QString& file = parsed.options->projectPath;
    // ReadFile returns only a list of problems, which would end up inside a normal dump. A file
    // that cannot be read has to be caught here to give its own exit status.
    if (const QString unreadable = ProjectFile::CheckCanRead(file); !unreadable.isEmpty()) {
        PrintError(unreadable);
        return kExitProjectUnreadable;
    }
    // Built from the bottom up: the interface table needs the measurer, and the project file needs
    // the catalogue, the table, the probe and the measurer.
    const DeviceCatalogue catalogue;
    const FixedTextMeasurer measurer(kHeadlessCharWidth, kHeadlessLineHeight);
    const InterfaceTypeTable interfaces(measurer);
    LibraryPortProbe probe;
    const ProjectFile projectFile(catalogue, interfaces, probe, measurer);
    ProjectModel model;
    QStringList problems = projectFile.ReadFile(model, file);
    // Without this line a dump made while the library is not loaded would not explain why its
    // ports were not detected.
    if (const QString reason = LibraryPortProbe::Unavailable(); !reason.isEmpty()) {
        problems.append(QStringLiteral("Порты не определены: %1").arg(reason));
    }
    problems.append(runtime::ProtocolLimitProblems(model, false));
    problems.append(scheme::PictureProblems(model));
    // A file that cannot be saved is no failure of the dump: the reason joins the problems,
    // "canSave" becomes false and the exit status can still be 0.
    const SaveOutcome saving = ProjectFile::CheckCanSave(file);
    if (!saving.ok) {
        problems.append(saving.error);
    }
    // The file and its problems as the paths given, not as the names that reach them.
    for (QString& problem : problems) {
        // Runs after the last append, so that the texts of every check above pass through Shown; a
        // problem added below this loop would keep the internal name.
        problem = Shown(problem);
    }
    QJsonObject dump = ProjectToJson(model, problems);
    // insert replaces the value ProjectToJson stored under the same key.
    dump.insert(QStringLiteral("file"), Shown(model.ProjectFileName));
    dump.insert(QStringLiteral("canSave"), saving.ok);
    const QByteArray json = QJsonDocument(dump).toJson();
    // Both calls are needed: fwrite may only fill the stdio buffer. A short dump sent to a full
    // disk can pass fwrite in full and fail only in fflush. The flush is skipped after a short
    // write, so errno still belongs to the call that failed.
    if (std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout) !=
            static_cast<std::size_t>(json.size()) ||
        std::fflush(stdout) != 0) {
        PrintError(QStringLiteral("JSON не записан: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return kExitRunFailed;
    }
    return kExitOk;
}

} // namespace ksv
