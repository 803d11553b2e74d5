/*
 * Saves a project model to a database file, reads it back, and repairs links that do not hold
 * after reading. Saving builds a scratch database beside the target, lets ProjectWriter fill it
 * inside one transaction and installs it over the target only if nothing failed. Reading goes the
 * other way: ProjectReader walks the tables in a fixed order, fills the model directly and
 * collects problems instead of stopping, then RepairLinks drops or hides what points nowhere.
 * Writer and reader share the field names of the schema and the rule that Pos order restores list
 * indices, so a field added to one belongs in the other too.
 */
#include "project/project_file.h"

#include "project_schema.h"
#include "record_io.h"
#include "save_scratch.h"

#include <dbengine/database.h>
#include <dbengine/files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// Messages go out under this category, so Qt's logging rules can filter them by the name
// "ksv.project.file".
Q_LOGGING_CATEGORY(lcProjectFile, "ksv.project.file")

namespace ksv {

namespace {

using dbengine::Database;
using dbengine::Recordset;
using namespace schema;

const QString kStatusCreating = QStringLiteral("Создание файла...");
const QString kStatusWriting = QStringLiteral("Запись файла...");
const QString kStatusOpening = QStringLiteral("Открытие файла...");
const QString kStatusReading = QStringLiteral("Чтение файла...");
const QString kStatusStopped = QStringLiteral("Процесс остановлен");

// Progress over all record tables, told to the window only when it changes.
class ProgressCounter {
public:
    // progress may be null and total may be 0; advance() then only counts and tells nobody.
    ProgressCounter(FileProgress* progress, int total) : progress_(progress), total_(total) {}
    void advance() {
        ++done_;
        if (progress_ == nullptr || total_ < 1) {
            return;
        }
        // The product is taken in 64 bits so that done_ * 100 cannot overflow an int. The cap
        // matters because total can be smaller than the real number of records: with total 3 the
        // calls give 33, 66, 100, and a fourth still gives 100 instead of 133.
        const int percent = static_cast<int>(
            std::min<long long>(100, static_cast<long long>(done_) * 100 / total_));
        // shown_ starts at 0, so 0 percent is not announced here. With 1000 records the first nine
        // calls stay silent and the tenth reports 1.
        if (percent != shown_) {
            shown_ = percent;
            progress_->setProgress(percent);
        }
    }

private:
    FileProgress* progress_;
    int total_;
    int done_ = 0;
    int shown_ = 0;
};

// Sets text and bar together at the start and end of an operation; a null progress is allowed and
// does nothing.
void report(FileProgress* progress, const QString& status, int percent) {
    if (progress != nullptr) {
        progress->setStatusText(status);
        progress->setProgress(percent);
    }
}

// The whole model written into a freshly created file at path.
class ProjectWriter {
public:
    // Keeps references only: the model and the open database must outlive the writer.
    ProjectWriter(const ProjectModel& model, Database& db, FileProgress* progress)
        : model_(model), db_(db), progress_(progress) {}

    // Returns an empty string on success, otherwise the first error. Each step runs only while
    // error is still empty, and an error returns before the commit, so a partly written set of
    // tables is not committed.
    QString write() {
        auto tx = db_.transaction();
        if (!tx) {
            return tx.error().message;
        }
        // Counted before anything is written, because the number is stored in Main and also drives
        // the progress counter below.
        const int total = RecordCount();
        QString error = writeMain(total);
        if (error.isEmpty()) {
            if (progress_ != nullptr) {
                progress_->setStatusText(kStatusWriting);
            }
            // Created after Main is written: total does not include Main's record, so counting it
            // would push the bar ahead by one.
            ProgressCounter counter(progress_, total);
            error = writePorts(counter);
            if (error.isEmpty()) {
                error = writeObjects(counter);
            }
            if (error.isEmpty()) {
                error = writeTexts(counter);
            }
            if (error.isEmpty()) {
                error = writeReferences(counter);
            }
            if (error.isEmpty()) {
                error = writeFrames(counter);
            }
            // The two alarm tables get no counter, as RecordCount() leaves their rows out; the bar
            // has normally reached its end by now.
            if (error.isEmpty()) {
                error = writeAlarmHolds();
            }
            if (error.isEmpty()) {
                error = writeAlarmSettings();
            }
        }
        if (!error.isEmpty()) {
            return error;
        }
        // The commit can fail as well, and its message is then the result of the whole write.
        const dbengine::Status committed = tx->commit();
        return committed ? QString() : committed.error().message;
    }

private:
    // Records of the five tables after "Main"; stored in a 16-bit field and
    // used only for the reader's progress bar.
    int RecordCount() const {
        // Summed in 64 bits, then capped to fit the 16-bit field. A project with 40000 records
        // stores 32767; the bar then reaches 100 at record 32767 and stays there for the rest. The
        // zones add the fixed kZoneCount, however many have a picture.
        const long long count = static_cast<long long>(model_.Ports.count()) +
                                model_.Objects.count() + model_.Texts.count() +
                                model_.References.count() + kZoneCount;
        return static_cast<int>(std::min<long long>(count, std::numeric_limits<qint16>::max()));
    }

    // Opens table, empties it and writes count rows through fill(writer, index).
    template <typename Fill>
    QString writeTable(const QString& table, int first, int last, ProgressCounter* counter,
                       Fill fill) {
        // Clearing first makes the table hold exactly the rows written below, whatever it held
        // before.
        if (const dbengine::Status cleared = db_.clearTable(table); !cleared) {
            return table + QStringLiteral(": ") + cleared.error().message;
        }
        auto rs = db_.openRecordset(table);
        if (!rs) {
            return table + QStringLiteral(": ") + rs.error().message;
        }
        // Both ends are included. Lists pass 1..count(), which skips the scratch slot 0; an empty
        // list gives 1..0, so the loop does not run and the table stays empty.
        for (int index = first; index <= last; ++index) {
            RowWriter row(*rs);
            row.begin();
            fill(row, index);
            row.finish();
            // fill() does not check its single set() calls; the row is asked for an error once,
            // after finish(). The message names the table and the index, and the remaining rows
            // are not tried.
            if (!row.error().isEmpty()) {
                return QStringLiteral("%1, запись %2: %3").arg(table).arg(index).arg(row.error());
            }
            if (counter != nullptr) {
                counter->advance();
            }
        }
        return {};
    }

    // Writes the one record of Main. The total goes in here because the reader takes this table
    // first and needs the number before it walks the others.
    QString writeMain(int total) {
        const WindowPlacement& p = model_.Placement;
        return writeTable(kMain, 1, 1, nullptr, [&](RowWriter& row, int) {
            setBounds(row, p);
            row.set(kState, p.State);
            row.set(kNZap, total);
        });
    }

    QString writePorts(ProgressCounter& counter) {
        return writeTable(kPorts, 1, model_.Ports.count(), &counter, [&](RowWriter& row, int i) {
            const PortRecord& r = model_.Ports[i];
            // Pos is the list index. Interfaces refer to ports by that index, so the reader sorts
            // by Pos to put each port back in its place.
            row.set(kPos, i);
            row.set(kNum, r.Num);
            row.set(kVisible, r.Visible);
            setBounds(row, r);
        });
    }

    QString writeObjects(ProgressCounter& counter) {
        return writeTable(kObjects, 1, model_.Objects.count(), &counter,
                          [&](RowWriter& row, int i) {
                              // The catalogue index, picture index and display offsets of an
                              // object are not written; readObjects() looks them up again from
                              // Typ.
                              const ObjectRecord& r = model_.Objects[i];
                              row.set(kPos, i);
                              row.set(kTyp, r.Typ);
                              row.set(kInterf1, r.Interf1);
                              row.set(kInterf2, r.Interf2);
                              row.set(kInterf3, r.Interf3);
                              row.set(kInterf4, r.Interf4);
                              row.set(kInterf5, r.Interf5);
                              row.set(kFirm, r.Firm);
                              row.set(kName, r.Name);
                              row.set(kSettings, r.Settings);
                              // Num is a link, not a plain number: for an interface it is the
                              // negated index of its port, for a device the index of its interface
                              // in this same list. It holds only as long as the object order
                              // survives, which Pos takes care of.
                              row.set(kNum, r.Num);
                              row.set(kNumPort, r.NumPort);
                              row.set(kInterval, r.Interval);
                              row.set(kCheck, r.Check);
                              row.set(kChannel, r.Channel);
                              row.set(kMaxChannel, r.MaxChannel);
                              row.set(kAddrLen, r.AddrLen);
                              row.set(kInterfaceMode, r.InterfaceMode);
                              row.set(kAddr, r.Addr);
                              row.set(kCommand, r.Command);
                              row.set(kCorrector, r.Corrector);
                              row.set(kVisible, r.Visible);
                              row.set(kText, r.Text);
                              row.set(kComment, r.Comment);
                              row.set(kDeviceNum, r.DeviceNum);
                              setBounds(row, r);
                              row.set(kIsSwitchedOff, r.IsSwitchedOff);
                              row.set(kTimeout, r.Timeout);
                          });
    }

    // Left, Top, Width and Height: the place of a window or a scheme element.
    template <typename Placed> static void setBounds(RowWriter& row, const Placed& r) {
        // Needs nothing but these four members, so one helper serves the window placement as well
        // as ports, objects, texts and references.
        row.set(kLeft, r.Left);
        row.set(kTop, r.Top);
        row.set(kWidth, r.Width);
        row.set(kHeight, r.Height);
    }

    // The look that texts and references have in common. readFillBorderFont() is its counterpart;
    // a field added here must be read there, or it is lost on the next load.
    static void setFillBorderFont(RowWriter& row, std::int16_t alignment, bool zalVisible,
                                  std::int32_t zalColor, bool ramVisible, std::int32_t ramColor,
                                  const FontLook& font) {
        row.set(kAlignment, alignment);
        row.set(kZalVisible, zalVisible);
        row.set(kZalColor, zalColor);
        row.set(kRamVisible, ramVisible);
        row.set(kRamColor, ramColor);
        row.set(kFontName, font.FontName);
        row.set(kFontSize, font.FontSize);
        row.set(kFontBold, font.FontBold);
        row.set(kFontItalic, font.FontItalic);
        row.set(kFontUnderline, font.FontUnderline);
        row.set(kFontStrikethrough, font.FontStrikethrough);
        row.set(kFontColor, font.FontColor);
    }

    QString writeTexts(ProgressCounter& counter) {
        return writeTable(kTexts, 1, model_.Texts.count(), &counter, [&](RowWriter& row, int i) {
            const TextRecord& r = model_.Texts[i];
            row.set(kPos, i);
            row.set(kText, r.Text);
            row.set(kFrame, r.Frame);
            setBounds(row, r);
            setFillBorderFont(row, r.Alignment, r.ZalVisible, r.ZalColor, r.RamVisible, r.RamColor,
                              r.Font);
        });
    }

    QString writeReferences(ProgressCounter& counter) {
        return writeTable(kReferences, 1, model_.References.count(), &counter,
                          [&](RowWriter& row, int i) {
                              // Hidden references are written too, with their Visible flag.
                              // Leaving them out would shift the index of the ones behind them,
                              // and the rows of the alarm table point to references by index.
                              const ReferenceRecord& r = model_.References[i];
                              row.set(kDescription, r.Description);
                              row.set(kVisible, r.Visible);
                              row.set(kPos, i);
                              row.set(kText, r.Text);
                              row.set(kNum, r.Num);
                              row.set(kFrame, r.Frame);
                              row.set(kInterval, r.Interval);
                              row.set(kChannel, r.Channel);
                              row.set(kValue1, r.Value1);
                              row.set(kValue2, r.Value2);
                              row.set(kValue3, r.Value3);
                              row.set(kValue4, r.Value4);
                              row.set(kDiapason1, r.Diapason1);
                              row.set(kDiapason2, r.Diapason2);
                              row.set(kDiapason3, r.Diapason3);
                              setBounds(row, r);
                              setFillBorderFont(row, r.Alignment, r.ZalVisible, r.ZalColor,
                                                r.RamVisible, r.RamColor, r.Font);
                              row.set(kGraph, r.Graph);
                              row.set(kGraphColor, r.GraphColor);
                              row.set(kGraphPoint, r.GraphPoint);
                              row.set(kValColor, r.ValColor);
                              row.set(kMinVisible, r.MinVisible);
                              row.set(kMaxVisible, r.MaxVisible);
                              row.set(kDrawTimeGrid, r.DrawTimeGrid);
                          });
    }

    QString writeFrames(ProgressCounter& counter) {
        // Zones count from 0, unlike the lists, so this table runs from 0 to kZoneCount - 1 and
        // always has a row for each zone, with or without a picture.
        return writeTable(kFrames, 0, kZoneCount - 1, &counter, [&](RowWriter& row, int zone) {
            const ZoneSettings& z = model_.Zones[static_cast<std::size_t>(zone)];
            row.set(kPos, zone);
            // The BMP file's bytes go into the field as they are; no picture = null.
            row.setBytes(kPicture, z.Picture);
            row.set(kFileName, z.FileName);
            row.set(kStretchPicture, z.StretchPicture);
        });
    }

    // Deadband and delay live in a table of their own, with a row only for references that set at
    // least one of them. If of three references only the second has a delay, holding is {2} and
    // the table gets a single row with Pos 2.
    QString writeAlarmHolds() {
        std::vector<int> holding;
        for (int i = 1; i <= model_.References.count(); ++i) {
            const ReferenceRecord& r = model_.References[i];
            if (r.Deadband != 0.0 || r.AlarmDelay != 0) {
                holding.push_back(i);
            }
        }
        // Leaving before createTable() keeps the table out of the file; readAlarmHolds() takes a
        // missing table to mean that no reference has a deadband or delay.
        if (holding.empty()) {
            return {};
        }
        if (const dbengine::Status created = db_.createTable(AlarmHoldsTable()); !created) {
            return kAlarmHolds + QStringLiteral(": ") + created.error().message;
        }
        return writeTable(kAlarmHolds, 0, static_cast<int>(holding.size()) - 1, nullptr,
                          [&](RowWriter& row, int n) {
                              // n counts the rows of this table from 0, while i is the index of
                              // the reference. Pos must be i, since that is what the reader uses
                              // to find the reference again.
                              const int i = holding[static_cast<std::size_t>(n)];
                              const ReferenceRecord& r = model_.References[i];
                              row.set(kPos, i);
                              row.set(kDeadband, r.Deadband);
                              row.set(kDelay, r.AlarmDelay);
                          });
    }

    // The table is made only when the horn is on; readAlarmSettings() starts from kHornOff, so a
    // missing table gives the same setting back.
    QString writeAlarmSettings() {
        if (model_.AlarmHorn == kHornOff) {
            return {};
        }
        if (const dbengine::Status created = db_.createTable(AlarmSettingsTable()); !created) {
            return kAlarmSettings + QStringLiteral(": ") + created.error().message;
        }
        return writeTable(kAlarmSettings, 1, 1, nullptr,
                          [&](RowWriter& row, int) { row.set(kHorn, model_.AlarmHorn); });
    }

    const ProjectModel& model_;
    Database& db_;
    FileProgress* progress_;
};

// ---- reading ----

class ProjectReader {
public:
    // Fills the given model in place as the tables are read, so the model already holds new data
    // when a later table turns out to be unreadable.
    ProjectReader(ProjectModel& model, const DeviceCatalogue& catalogue,
                  const InterfaceTypeTable& interfaceTypes, FileProgress* progress)
        : model_(model), catalogue_(catalogue), interfaceTypes_(interfaceTypes),
          progress_(progress) {}

    // Handed out as a changeable list so that ReadFile() can add the link repairs to the reading
    // problems.
    QStringList& problems() { return problems_; }

    void open(const QString& path) {
        // Reading changes nothing in the file, and works in read-only places too.
        auto db = Database::openForReading(path);
        // On failure db_ stays empty. The later steps can still be called: they find no database,
        // read no rows and add no further messages.
        if (!db) {
            problem(QStringLiteral("Файл \"%1\" не открыт: %2").arg(path, db.error().message));
            return;
        }
        db_.emplace(std::move(*db));
    }

    void readMain() {
        // Values are collected in locals that start at their defaults, so a file without a
        // readable Main gives a default placement and a count of 0, not leftovers of the previous
        // project.
        WindowPlacement placement;
        std::int16_t nZap = 0;
        forEachRow(kMain, [&](RowReader& row) {
            readBounds(row, placement);
            row.read(kState, placement.State);
            row.read(kNZap, nZap);
            return false; // one record
        });
        model_.Placement = placement;
        // Takes effect only after Main has been walked, so Main's own record is not counted. A
        // count of 0 leaves the bar still for the rest of the reading.
        counter_ = ProgressCounter(progress_, nZap);
    }

    void readPorts(const SlotList<PortRecord>& detected) {
        model_.Ports.clear();
        // Rows are appended in Pos order, which gives each port the index it had when saved. The
        // interfaces' links rely on that.
        forEachRow(QStringLiteral("SELECT * FROM Ports ORDER BY Pos"), [&](RowReader& row) {
            PortRecord r;
            row.read(kNum, r.Num);
            row.read(kVisible, r.Visible);
            readBounds(row, r);
            model_.Ports.append(r);
            return true;
        });
        // Ports found on this machine but not in the file go to the end, so the saved ports keep
        // their indices. With 1 and 3 in the file and 1 and 2 detected the order becomes 1, 3, 2.
        // Saved ports that were not detected stay in the list.
        for (int i = 1; i <= detected.count(); ++i) {
            if (model_.FindPortByNum(detected[i].Num) == 0) {
                model_.Ports.append(detected[i]);
            }
        }
    }

    void readObjects() {
        model_.Objects.clear();
        forEachRow(QStringLiteral("SELECT * FROM Objects ORDER BY Pos"), [&](RowReader& row) {
            ObjectRecord r;
            // Defaults for fields that older files lack.
            r.MaxChannel = 1;
            // Such defaults must be set before the reads below, since they stand only for a field
            // the table does not have.
            r.Corrector = QStringLiteral("1.0");
            row.read(kTyp, r.Typ);
            row.read(kInterf1, r.Interf1);
            row.read(kInterf2, r.Interf2);
            row.read(kInterf3, r.Interf3);
            row.read(kInterf4, r.Interf4);
            row.read(kInterf5, r.Interf5);
            row.read(kFirm, r.Firm);
            row.read(kName, r.Name);
            row.read(kSettings, r.Settings);
            row.read(kNum, r.Num);
            row.read(kNumPort, r.NumPort);
            row.read(kInterval, r.Interval);
            row.read(kCheck, r.Check);
            row.read(kChannel, r.Channel);
            row.read(kMaxChannel, r.MaxChannel);
            row.read(kAddrLen, r.AddrLen);
            row.read(kInterfaceMode, r.InterfaceMode);
            row.read(kAddr, r.Addr);
            row.read(kCommand, r.Command);
            row.read(kCorrector, r.Corrector);
            row.read(kVisible, r.Visible);
            row.read(kText, r.Text);
            row.read(kComment, r.Comment);
            row.read(kDeviceNum, r.DeviceNum);
            readBounds(row, r);
            row.read(kIsSwitchedOff, r.IsSwitchedOff);
            row.read(kTimeout, r.Timeout);
            // Check is never less than 5 after reading: a stored 0 or 2 becomes 5, while 60 stays
            // as it is.
            r.Check = std::max<std::int16_t>(r.Check, 5);
            // Slot 0 means the type was not found. The object then keeps the name from the file;
            // otherwise the catalogue's name replaces it, and the picture and offsets, which the
            // file does not hold, are filled in.
            if (const int slot = catalogue_.FindByTyp(r.Typ); slot != 0) {
                const ObjectRecord& entry = catalogue_[slot];
                r.CatalogueIndex = static_cast<std::int16_t>(slot);
                r.Name = entry.Name;
                r.PictureIndex = entry.PictureIndex;
                r.DisplayOffsetX = entry.DisplayOffsetX;
                r.DisplayOffsetY = entry.DisplayOffsetY;
            }
            // Runs after the catalogue lookup on purpose of order: if Typ is found in both tables,
            // the name from the interface types is the one that stays.
            if (const int slot = interfaceTypes_.FindByKey(r.Typ); slot != 0) {
                r.Name = interfaceTypes_[slot].Name;
            }
            model_.Objects.append(r);
            return true;
        });
    }

    // Counterpart of setBounds() in the writer, for any record with these four members.
    template <typename Placed> static void readBounds(RowReader& row, Placed& r) {
        row.read(kLeft, r.Left);
        row.read(kTop, r.Top);
        row.read(kWidth, r.Width);
        row.read(kHeight, r.Height);
    }

    // Counterpart of setFillBorderFont(). The fill, border and alignment come in as separate
    // references because they are separate members of the records, while the font is one struct.
    static void readFillBorderFont(RowReader& row, std::int16_t& alignment, bool& zalVisible,
                                   std::int32_t& zalColor, bool& ramVisible, std::int32_t& ramColor,
                                   FontLook& font) {
        row.read(kAlignment, alignment);
        row.read(kZalVisible, zalVisible);
        row.read(kZalColor, zalColor);
        row.read(kRamVisible, ramVisible);
        row.read(kRamColor, ramColor);
        row.read(kFontName, font.FontName);
        row.read(kFontSize, font.FontSize);
        row.read(kFontBold, font.FontBold);
        row.read(kFontItalic, font.FontItalic);
        row.read(kFontUnderline, font.FontUnderline);
        row.read(kFontStrikethrough, font.FontStrikethrough);
        row.read(kFontColor, font.FontColor);
    }

    void readTexts() {
        model_.Texts.clear();
        forEachRow(QStringLiteral("SELECT * FROM Texts ORDER BY Pos"), [&](RowReader& row) {
            // No defaults are set here, unlike for objects and references: a missing field leaves
            // the value a new TextRecord starts with.
            TextRecord r;
            row.read(kText, r.Text);
            row.read(kFrame, r.Frame);
            readBounds(row, r);
            readFillBorderFont(row, r.Alignment, r.ZalVisible, r.ZalColor, r.RamVisible, r.RamColor,
                               r.Font);
            model_.Texts.append(r);
            return true;
        });
    }

    void readReferences() {
        model_.References.clear();
        // Each row is appended, the hidden ones included, so the indices match those at saving
        // time. readAlarmHolds() looks references up by them and must run later.
        forEachRow(QStringLiteral("SELECT * FROM References ORDER BY Pos"), [&](RowReader& row) {
            ReferenceRecord r;
            // Defaults for fields that older files lack.
            r.Visible = true;
            r.Channel = 1;
            r.GraphColor = kColorBlue;
            // The same 3 is the least value RepairLinks() accepts, so a file without this field
            // does not cause a repair message.
            r.GraphPoint = 3;
            r.ValColor = kColorGrey;
            row.read(kDescription, r.Description);
            row.read(kVisible, r.Visible);
            row.read(kText, r.Text);
            row.read(kNum, r.Num);
            row.read(kFrame, r.Frame);
            row.read(kInterval, r.Interval);
            row.read(kChannel, r.Channel);
            row.read(kValue1, r.Value1);
            row.read(kValue2, r.Value2);
            row.read(kValue3, r.Value3);
            row.read(kValue4, r.Value4);
            row.read(kDiapason1, r.Diapason1);
            row.read(kDiapason2, r.Diapason2);
            row.read(kDiapason3, r.Diapason3);
            readBounds(row, r);
            readFillBorderFont(row, r.Alignment, r.ZalVisible, r.ZalColor, r.RamVisible, r.RamColor,
                               r.Font);
            row.read(kGraph, r.Graph);
            row.read(kGraphColor, r.GraphColor);
            row.read(kGraphPoint, r.GraphPoint);
            row.read(kValColor, r.ValColor);
            row.read(kMinVisible, r.MinVisible);
            row.read(kMaxVisible, r.MaxVisible);
            row.read(kDrawTimeGrid, r.DrawTimeGrid);
            model_.References.append(r);
            return true;
        });
    }

    void readFrames() {
        // The zone is the running number of the row in Pos order, not the value of Pos itself:
        // rows with Pos 0, 1, 2 fill zones 0, 1, 2.
        int zone = 0;
        forEachRow(QStringLiteral("SELECT * FROM Frames ORDER BY Pos"), [&](RowReader& row) {
            // The first surplus row is reported and ends the walk, so the message appears once
            // however many rows follow, and the index below stays inside Zones.
            if (zone >= kZoneCount) {
                problem(
                    QStringLiteral("Frames: записей больше %1, лишние пропущены").arg(kZoneCount));
                return false;
            }
            ZoneSettings& z = model_.Zones[static_cast<std::size_t>(zone)];
            // Reset first, so that a missing field does not leave the picture or file name of an
            // earlier project in this zone.
            z = ZoneSettings{};
            row.readBitmap(kPicture, z.Picture);
            row.read(kFileName, z.FileName);
            row.read(kStretchPicture, z.StretchPicture);
            ++zone;
            return true;
        });
    }

    // Whether the file holds one of the added tables, which older files lack.
    bool hasTable(const QString& name) const {
        if (!db_) {
            return false;
        }
        // A failure to list the tables counts as "not there". Asking first keeps forEachRow() from
        // reporting an absent alarm table as a problem, since its absence is normal.
        const auto tables = db_->tableNames();
        return tables && tables->contains(name, Qt::CaseInsensitive);
    }

    void readAlarmSettings() {
        // Set before the early return, so a project without the table does not inherit the horn of
        // the one read before.
        model_.AlarmHorn = kHornOff;
        if (!hasTable(kAlarmSettings)) {
            return;
        }
        forEachRow(kAlarmSettings, [&](RowReader& row) {
            std::int16_t horn = kHornOff;
            row.read(kHorn, horn);
            // The accepted values run from kHornOff to kHornRepeat. Anything outside is reported
            // with its number and replaced by kHornOff.
            if (horn < kHornOff || horn > kHornRepeat) {
                problem(QStringLiteral("%1: звуковой сигнал %2 неизвестен, сигнал выключен")
                            .arg(kAlarmSettings)
                            .arg(horn));
                horn = kHornOff;
            }
            model_.AlarmHorn = horn;
            return false; // one record
        });
    }

    // Deadband and delay of the references that set them; files without the table have none.
    void readAlarmHolds() {
        if (!hasTable(kAlarmHolds)) {
            return;
        }
        // Each row changes a reference that is already in the model, so readReferences() has to be
        // done by now.
        forEachRow(QStringLiteral("SELECT * FROM AlarmHolds ORDER BY Pos"), [&](RowReader& row) {
            std::int16_t pos = 0;
            double deadband = 0.0;
            std::int32_t delay = 0;
            row.read(kPos, pos);
            row.read(kDeadband, deadband);
            row.read(kDelay, delay);
            // Pos 0 is refused as well, because slot 0 is the scratch slot and not a reference.
            // Returning true skips just this row and goes on with the next.
            if (pos < 1 || pos > model_.References.count()) {
                problem(QStringLiteral("%1: нет ссылки %2, запись пропущена")
                            .arg(kAlarmHolds)
                            .arg(pos));
                return true;
            }
            // A negative or endless deadband would keep a value from ever coming back.
            const bool deadbandSound = std::isfinite(deadband) && deadband >= 0.0;
            // The two values are judged apart, so one bad value does not cost the other: deadband
            // -1 with delay 30 becomes 0 and 30, deadband 2.5 with delay -5 becomes 2.5 and 0. The
            // message is built before the change and shows the numbers from the file. The
            // finiteness test is needed for infinity, which would pass a plain "not below zero".
            if (!deadbandSound || delay < 0) {
                problem(QStringLiteral("%1: ссылка %2: зона нечувствительности %3 или задержка %4 "
                                       "меньше нуля или не число, взят 0")
                            .arg(kAlarmHolds)
                            .arg(pos)
                            .arg(deadband)
                            .arg(delay));
                deadband = deadbandSound ? deadband : 0.0;
                delay = std::max(delay, 0);
            }
            ReferenceRecord& r = model_.References[pos];
            r.Deadband = deadband;
            r.AlarmDelay = delay;
            return true;
        });
    }

    // Lets go of the file once the last table is read; repairing the links works on the model
    // alone.
    void close() { db_.reset(); }

private:
    // Each problem goes both to the log and into the list that ReadFile() returns to its caller.
    void problem(const QString& text) {
        qCWarning(lcProjectFile).noquote() << text;
        problems_.append(text);
    }

    // Runs read(row) for each record of source until it returns false. A source
    // that cannot be opened or walked is reported and skipped.
    template <typename Read> void forEachRow(const QString& source, Read read) {
        // Silent, because open() has already reported the failure; otherwise each table would
        // repeat it.
        if (!db_) {
            return;
        }
        auto rs = db_->openRecordset(source);
        if (!rs) {
            problem(QStringLiteral("%1: %2").arg(source, rs.error().message));
            return;
        }
        // source may be a whole SELECT, so the recordset's own table name is used in the messages
        // and to find the expected fields.
        const QString table = rs->tableName();
        reportMissingFields(*rs);
        int rowNumber = 0;
        while (!rs->eof()) {
            ++rowNumber;
            RowReader row(*rs, QStringLiteral("%1, запись %2").arg(table).arg(rowNumber),
                          [this](const QString& text) { problem(text); });
            const bool more = read(row);
            // Counted before the loop can end, so a record whose read() returned false is included
            // as well.
            counter_.advance();
            if (!more) {
                break;
            }
            // A failed move must end the walk: eof() might otherwise never come true. The records
            // read up to here stay in the model.
            if (const dbengine::Status moved = rs->moveNext(); !moved) {
                problem(QStringLiteral("%1: %2").arg(table, moved.error().message));
                break;
            }
        }
    }

    // Older files lack some fields; their defaults are used. Said once per table.
    void reportMissingFields(const Recordset& rs) {
        // The expected fields come from the same table definitions that new files are created
        // with, plus the two optional alarm tables. A field added to a definition is therefore
        // reported for files that lack it without a change here.
        QList<dbengine::TableDef> tables = ProjectTables();
        tables << AlarmHoldsTable() << AlarmSettingsTable();
        for (const dbengine::TableDef& table : tables) {
            if (table.name.compare(rs.tableName(), Qt::CaseInsensitive) != 0) {
                continue;
            }
            QStringList missing;
            for (const dbengine::FieldDef& field : table.fields) {
                if (!rs.hasField(field.name)) {
                    missing.append(field.name);
                }
            }
            if (!missing.isEmpty()) {
                problem(QStringLiteral("%1: нет полей %2, взяты значения по умолчанию")
                            .arg(table.name, missing.join(QStringLiteral(", "))));
            }
        }
    }

    ProjectModel& model_;
    const DeviceCatalogue& catalogue_;
    const InterfaceTypeTable& interfaceTypes_;
    FileProgress* progress_;
    // Holds a value only between a successful open() and close(); forEachRow() and hasTable() test
    // it before use.
    std::optional<Database> db_;
    // A silent counter until readMain() has the real total, so forEachRow() can advance it without
    // a check.
    ProgressCounter counter_{nullptr, 0};
    QStringList problems_;
};

} // namespace

// progress may be null, in which case reading and saving run without status text or bar.
ProjectFile::ProjectFile(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaceTypes,
                         PortProbe& probe, const TextMeasurer& measurer, FileProgress* progress)
    : catalogue_(catalogue), interfaceTypes_(interfaceTypes), probe_(probe), measurer_(measurer),
      progress_(progress) {}

namespace {

// The six empty tables in a new database at `path` (which must be free); the database stays
// open for writing the records.
dbengine::Result<Database> CreateProjectDatabase(const QString& path) {
    auto db = Database::create(path);
    if (!db) {
        return db.error();
    }
    // The alarm tables are not among these; the writer adds them only when there is something to
    // put in them.
    for (const dbengine::TableDef& table : ProjectTables()) {
        if (const dbengine::Status created = db->createTable(table); !created) {
            // Closed before removal, because an open file cannot be deleted on some systems.
            db->close();
            (void)dbengine::removeDatabaseFiles(path); // ours, and holding nothing yet
            return created.error();
        }
    }
    return db;
}

// What killed saves left beside the project goes at its next open or save.
void RemoveLeftovers(const QString& path) {
    for (const QString& removed : RemoveDeadSaves(path)) {
        qCInfo(lcProjectFile).noquote() << "removed" << removed << "left by a save that ended";
    }
}

// Builds a file under a free name beside `path` with `write` and puts it at `path` in one
// step, so that the file there is whole, old or new, whatever fails and whenever the program
// ends. The file being built keeps every commit in itself (no WAL waits to be folded back).
QString BuildInPlaceOf(const QString& path, dbengine::InstallMode mode,
                       const std::function<QString(Database&)>& write) {
    // Done before the new scratch name is picked, so files of earlier broken saves do not pile up
    // beside the project.
    RemoveLeftovers(path);
    SaveScratch scratch(path);
    const QString& temporary = scratch.path();
    QString error;
    {
        // The inner block limits the life of db: the Database object is gone before the file is
        // installed or removed below.
        auto db = CreateProjectDatabase(temporary);
        if (!db) {
            return db.error().message;
        }
        // A missing mark does not stop the save; it is only logged, and writing goes on.
        if (!scratch.MarkLive()) {
            qCWarning(lcProjectFile).noquote()
                << "the save's scratch file" << temporary << "is not marked as in use";
        }
        error = write(*db);
    }
    // Installing is tried only after write() succeeded. Its own failure lands in the same error
    // string, so both kinds of failure lead to the removal of the scratch file below, and path
    // keeps what it had.
    if (error.isEmpty()) {
        if (const dbengine::Status installed = dbengine::installDatabaseFile(temporary, path, mode);
            !installed) {
            error = installed.error().message;
        }
    }
    if (!error.isEmpty()) {
        (void)dbengine::removeDatabaseFiles(temporary); // never the file the user has
    }
    return error;
}

} // namespace

SaveOutcome ProjectFile::CheckCanSave(const QString& path) {
    const dbengine::Status writable = dbengine::checkCanSave(path);
    return {writable.ok(), writable ? QString() : writable.error().message};
}

// An empty result means the file can be read; otherwise it is the message for the user. The checks
// go from the plainest cause to the most special one, so that a missing file or a folder gets its
// own wording instead of a database error.
QString ProjectFile::CheckCanRead(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("Файл процесса \"%1\" не найден.").arg(path);
    }
    if (info.isDir()) {
        return QStringLiteral("\"%1\" — папка, а не файл процесса.").arg(path);
    }
    auto db = Database::openForReading(path);
    if (!db) {
        return QStringLiteral("Файл процесса не читается: %1").arg(db.error().message);
    }
    auto tables = db->tableNames();
    if (!tables) {
        return QStringLiteral("Файл процесса не читается: %1").arg(tables.error().message);
    }
    QStringList expected;
    for (const dbengine::TableDef& table : ProjectTables()) {
        // One known table is enough. A file that lacks some of the others is still accepted, and
        // ReadFile() reports those as problems.
        if (tables->contains(table.name, Qt::CaseInsensitive)) {
            return {};
        }
        expected.append(table.name);
    }
    return QStringLiteral(
               "Файл \"%1\" не является файлом процесса: в нём нет ни одной из таблиц %2.")
        .arg(path, expected.join(QStringLiteral(", ")));
}

// The callback writes nothing and returns no error, so the result is a database with the empty
// project tables, without even a record in Main.
SaveOutcome ProjectFile::CreateNewFile(const QString& path) const {
    const QString error =
        BuildInPlaceOf(path, dbengine::InstallMode::New, [](Database&) { return QString(); });
    return {error.isEmpty(), error};
}

// The model is not const because a successful save updates its last saved placement; the project
// data itself is only read.
SaveOutcome ProjectFile::SaveFile(ProjectModel& model, const QString& path) const {
    report(progress_, kStatusCreating, 0);
    // Asked first, so that no scratch file is built and filled for a target that cannot be saved
    // to.
    SaveOutcome outcome = CheckCanSave(path);
    if (outcome.ok) {
        const QString error =
            BuildInPlaceOf(path, dbengine::InstallMode::Replace, [&](Database& db) {
                return ProjectWriter(model, db, progress_).write();
            });
        outcome = {error.isEmpty(), error};
    }
    if (!outcome.ok) {
        qCWarning(lcProjectFile).noquote() << "saving" << path << "failed:" << outcome.error;
    } else {
        // Only after success: the file now holds this placement, so later comparisons must start
        // from it. After a failure the old value stays and a moved window still counts as unsaved.
        model.LastSavedPlacement = model.Placement;
    }
    report(progress_, kStatusStopped, 0);
    return outcome;
}

// Has no overall failure result; what went wrong is in the returned list, and an empty list means
// nothing was reported. The order of the steps matters: Main gives the record count, references
// come before their alarm holds, and the links are repaired last, when ports, objects and
// references are all there.
QStringList ProjectFile::ReadFile(ProjectModel& model, const QString& path) const {
    report(progress_, kStatusOpening, 0);
    RemoveLeftovers(path);
    ProjectReader reader(model, catalogue_, interfaceTypes_, progress_);
    reader.open(path);
    reader.readMain();
    if (progress_ != nullptr) {
        progress_->setStatusText(kStatusReading);
    }
    reader.readPorts(DetectPorts(probe_, measurer_));
    reader.readObjects();
    reader.readTexts();
    reader.readReferences();
    reader.readFrames();
    reader.readAlarmHolds();
    reader.readAlarmSettings();
    reader.close();
    // The repairs join the reading problems, so the caller gets a single list.
    for (const QString& repaired : RepairLinks(model)) {
        qCWarning(lcProjectFile).noquote() << repaired;
        reader.problems().append(repaired);
    }
    model.ProjectFileName = path;
    report(progress_, kStatusStopped, 0);
    return reader.problems();
}

// Changes the model until its links hold and returns one message per change. The passes build on
// each other: removing interfaces and devices shifts object indices, so the references, which
// point to objects by index, are checked last.
QStringList RepairLinks(ProjectModel& model) {
    QStringList repaired;
    // Interfaces: on an existing port that carries no other interface.
    std::vector<bool> portTaken(static_cast<std::size_t>(model.Ports.count()) + 1, false);
    // The loop head has no increment: after a removal the next object has moved down to index i
    // and must be checked there, so i advances only past an object that is kept.
    for (int i = 1; i <= model.Objects.count();) {
        const ObjectRecord& r = model.Objects[i];
        if (!r.isInterface()) {
            ++i;
            continue;
        }
        // An interface stores its port as a negated index, so Num -2 means port 2. If two
        // interfaces name port 2, the first in the list keeps it and the second is removed.
        const int port = -r.Num;
        if (port >= 1 && port <= model.Ports.count() &&
            !portTaken[static_cast<std::size_t>(port)]) {
            portTaken[static_cast<std::size_t>(port)] = true;
            ++i;
            continue;
        }
        repaired.append(
            QStringLiteral("Объект %1: интерфейс на порту с номером %2 удалён вместе со "
                           "своими приборами (такого порта нет или он занят)")
                .arg(i)
                .arg(port));
        // r refers into the list and must not be used after this call; the message above is
        // therefore put together first.
        model.DeleteInterfaceWithDevices(i);
    }
    // Devices: their interface lies before them.
    for (int i = 1; i <= model.Objects.count();) {
        const ObjectRecord& r = model.Objects[i];
        // The test Num < i comes first and keeps the lookup from running past the list. For the
        // device at 4, Num 2 is kept if object 2 is an interface, while Num 5 is refused without a
        // lookup. A removal at i moves only later objects, so links between those already checked
        // still hold.
        if (r.isInterface() || (r.Num < i && model.Objects[r.Num].isInterface())) {
            ++i;
            continue;
        }
        repaired.append(
            QStringLiteral("Объект %1: прибор без интерфейса (Num %2) удалён").arg(i).arg(r.Num));
        model.DeleteObjectAt(i);
    }
    for (int i = 1; i <= model.References.count(); ++i) {
        ReferenceRecord& r = model.References[i];
        if (!r.Visible) {
            continue; // a deleted reference is never used again
        }
        // The message is made before the clamp and shows the stored value: 0 is reported and
        // becomes 3. This does not hide the reference.
        if (r.GraphPoint < 3 || r.GraphPoint > kGraphRingSize) {
            repaired.append(QStringLiteral("Ссылка %1: GraphPoint %2 приведён к 3..%3")
                                .arg(i)
                                .arg(r.GraphPoint)
                                .arg(kGraphRingSize));
            r.GraphPoint =
                static_cast<std::int16_t>(std::clamp<int>(r.GraphPoint, 3, kGraphRingSize));
        }
        // The range is tested before the lookup, so a Num beyond the list never reaches
        // operator[]. The target must be a device, since an interface cannot supply a reference.
        const bool deviceOk =
            r.Num >= 1 && r.Num <= model.Objects.count() && !model.Objects[r.Num].isInterface();
        // Channels above MaxChannel are kept: files without "MaxChannel" read it as 1.
        const bool channelOk = r.Channel >= 1;
        // Zone 0 is refused here although it has a row in Frames; a visible reference needs a zone
        // from 1 to kZoneCount - 1.
        const bool zoneOk = r.Frame >= 1 && r.Frame < kZoneCount;
        if (!deviceOk || !channelOk || !zoneOk) {
            repaired.append(QStringLiteral("Ссылка %1: скрыта (прибор %2, канал %3, зона %4)")
                                .arg(i)
                                .arg(r.Num)
                                .arg(r.Channel)
                                .arg(r.Frame));
            // Hidden instead of removed, so the references behind it keep their indices.
            r.Visible = false;
        }
    }
    return repaired;
}

} // namespace ksv
