/*
 * Builds the table definitions of the project file from the names in the header and the length
 * limits. Small helpers add the column groups that several tables share, and each append puts its
 * columns at the current end, so the order of the statements is the order of the columns.
 * ProjectTables returns the six main tables, while the two alarm tables come from functions of
 * their own and must be requested separately.
 */
#include "project_schema.h"

#include "project/field_limits.h"

namespace ksv::schema {

using dbengine::FieldDef;
using dbengine::TableDef;

namespace {

// Passes the same last argument for each sized text column, as memo does for the unsized ones, so
// the tables cannot differ in it by accident.
FieldDef text(const QString& name, int size) {
    return FieldDef::text(name, size, true);
}
FieldDef memo(const QString& name) {
    return FieldDef::memo(name, true);
}

// Used by Ports, Objects, Texts and References. Main lists its own four columns because it stores
// them as long integers.
void appendBox(QList<FieldDef>& fields) {
    fields << FieldDef::integer(kLeft) << FieldDef::integer(kTop) << FieldDef::integer(kWidth)
           << FieldDef::integer(kHeight);
}

// Texts and References get this block right after their box, with the same types and order. A
// column added here changes both tables.
void appendFillBorderFont(QList<FieldDef>& fields) {
    fields << FieldDef::integer(kAlignment) << FieldDef::boolean(kZalVisible)
           << FieldDef::longInt(kZalColor) << FieldDef::boolean(kRamVisible)
           << FieldDef::longInt(kRamColor) << text(kFontName, kNameFieldLength)
           << FieldDef::single(kFontSize) << FieldDef::boolean(kFontBold)
           << FieldDef::boolean(kFontItalic) << FieldDef::boolean(kFontUnderline)
           << FieldDef::boolean(kFontStrikethrough) << FieldDef::longInt(kFontColor);
}

} // namespace

QList<TableDef> ProjectTables() {
    TableDef main{kMain,
                  {FieldDef::longInt(kLeft), FieldDef::longInt(kTop), FieldDef::longInt(kWidth),
                   FieldDef::longInt(kHeight), FieldDef::integer(kState),
                   FieldDef::integer(kNZap)}};

    TableDef ports{kPorts,
                   {FieldDef::integer(kPos), FieldDef::integer(kNum), FieldDef::boolean(kVisible)}};
    appendBox(ports.fields);

    // Text is a column of limited length in this table but a memo in Texts and References, so code
    // handling the column by name alone must not assume one type.
    TableDef objects{kObjects,
                     {FieldDef::integer(kPos),
                      text(kTyp, kNameFieldLength),
                      text(kInterf1, kNameFieldLength),
                      text(kInterf2, kNameFieldLength),
                      text(kInterf3, kNameFieldLength),
                      text(kInterf4, kNameFieldLength),
                      text(kInterf5, kNameFieldLength),
                      text(kFirm, kNameFieldLength),
                      text(kName, kNameFieldLength),
                      text(kSettings, kSettingsFieldLength),
                      FieldDef::integer(kNum),
                      FieldDef::integer(kNumPort),
                      FieldDef::longInt(kInterval),
                      FieldDef::integer(kCheck),
                      FieldDef::integer(kChannel),
                      FieldDef::integer(kMaxChannel),
                      FieldDef::integer(kAddrLen),
                      FieldDef::integer(kInterfaceMode),
                      FieldDef::integer(kAddr),
                      text(kCommand, kCommandFieldLength),
                      text(kCorrector, kCorrectorFieldLength),
                      FieldDef::boolean(kVisible),
                      text(kText, kNameFieldLength),
                      memo(kComment),
                      text(kDeviceNum, kDeviceNumFieldLength)}};
    appendBox(objects.fields);
    // These two come after the box, so they cannot be moved into the list above without changing
    // the column order.
    objects.fields << FieldDef::boolean(kIsSwitchedOff) << FieldDef::integer(kTimeout);

    TableDef texts{kTexts, {FieldDef::integer(kPos), memo(kText), FieldDef::integer(kFrame)}};
    appendBox(texts.fields);
    appendFillBorderFont(texts.fields);

    TableDef references{kReferences,
                        {text(kDescription, kNameFieldLength), FieldDef::boolean(kVisible),
                         FieldDef::integer(kPos), memo(kText), FieldDef::integer(kNum),
                         FieldDef::integer(kFrame), FieldDef::longInt(kInterval),
                         FieldDef::integer(kChannel), FieldDef::dbl(kValue1),
                         FieldDef::dbl(kValue2), FieldDef::dbl(kValue3), FieldDef::dbl(kValue4),
                         FieldDef::boolean(kDiapason1), FieldDef::boolean(kDiapason2),
                         FieldDef::boolean(kDiapason3)}};
    appendBox(references.fields);
    appendFillBorderFont(references.fields);
    // The graph columns close the table and belong to References alone; Texts ends with the shared
    // font block.
    references.fields << FieldDef::integer(kGraph) << FieldDef::longInt(kGraphColor)
                      << FieldDef::integer(kGraphPoint) << FieldDef::longInt(kValColor)
                      << FieldDef::boolean(kMinVisible) << FieldDef::boolean(kMaxVisible)
                      << FieldDef::boolean(kDrawTimeGrid);

    TableDef frames{kFrames,
                    {FieldDef::integer(kPos), memo(kPicture), memo(kFileName),
                     FieldDef::boolean(kStretchPicture)}};

    // The order here is the creation order the header promises, so a new table's place in this
    // list matters.
    return {main, ports, objects, texts, references, frames};
}

TableDef AlarmSettingsTable() {
    // One column and no Pos, because the table holds a single record.
    return {kAlarmSettings, {FieldDef::integer(kHorn)}};
}

TableDef AlarmHoldsTable() {
    // Pos comes first, as in Ports, Objects, Texts and Frames, and the two limits are stored per
    // reference rather than as columns of References.
    return {kAlarmHolds,
            {FieldDef::integer(kPos), FieldDef::dbl(kDeadband), FieldDef::longInt(kDelay)}};
}

} // namespace ksv::schema
