/*
 * Builds the fixed data the project tests share: a tiny bitmap, a populated ProjectModel and a
 * database without project tables. FullModel takes interfaces and devices from the two tables
 * through InterfaceRecord and DeviceRecord, then overrides single fields and appends the records.
 * The order of the appends matters, because the links between records are positions in the lists.
 */
#include "test_support.h"

#include <dbengine/database.h>

#include <QtEndian>

namespace ksv::test {

namespace {

// Writes four bytes in little-endian order whatever the host's own order is. The caller must keep
// offset + 4 within the array.
void PutLe32(QByteArray& bytes, int offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}
// The parameter type sets the width: two bytes here, as the 16-bit header fields need.
void PutLe16(QByteArray& bytes, int offset, quint16 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

} // namespace

// The seed fills one byte of the second pixel, so bitmaps made with different seeds differ in just
// that byte and can be told apart after a round trip.
QByteArray SmallBitmap(unsigned char seed) {
    // The 14-byte file header plus the 40-byte info header.
    constexpr int kHeaderSize = 54;
    constexpr int kRowSize = 8; // two 24-bit pixels padded to four bytes
    // 54 + 2 * 8 = 70 bytes. The zero fill also supplies the header fields not written below,
    // among them the compression field, where zero means uncompressed.
    QByteArray bmp(kHeaderSize + 2 * kRowSize, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe32(bmp, 2, static_cast<quint32>(bmp.size()));
    // Offset of the pixel data, which follows the headers directly.
    PutLe32(bmp, 10, kHeaderSize);
    // Size of the info header, counted from this field.
    PutLe32(bmp, 14, 40);
    // Width, then height. A positive height means that the rows are stored bottom up.
    PutLe32(bmp, 18, 2);
    PutLe32(bmp, 22, 2);
    // One colour plane, then 24 bits per pixel.
    PutLe16(bmp, 26, 1);
    PutLe16(bmp, 28, 24);
    // Size of the pixel data with the row padding: 2 * 8 = 16.
    PutLe32(bmp, 34, 2 * kRowSize);
    // Horizontal and vertical resolution in pixels per metre.
    PutLe32(bmp, 38, 2835);
    PutLe32(bmp, 42, 2835);
    const unsigned char pixels[2 * kRowSize] = {0x98, 0x00, 0xFF, seed, 0x0D, 0x0A, 0, 0,
                                                0x81, 0xC0, 0x7F, 0x3F, 0xAD, 0x1A, 0, 0};
    for (int i = 0; i < 2 * kRowSize; ++i) {
        bmp[kHeaderSize + i] = static_cast<char>(pixels[i]);
    }
    return bmp;
}

namespace {

// Makes an interface object from its table row, including the caption size measured when the table
// was built. The key must exist in the table, since the row found is used directly.
ObjectRecord InterfaceRecord(const InterfaceTypeTable& interfaces, const char* key, int portIndex) {
    const InterfaceTypeRecord& row = interfaces[interfaces.FindByKey(QString::fromLatin1(key))];
    ObjectRecord r;
    r.Typ = row.Key;
    r.Firm = row.Firm;
    r.Name = row.Name;
    r.Text = row.Caption;
    r.Width = row.CaptionWidth;
    r.Height = row.CaptionHeight;
    r.Visible = true;
    // The minus sign marks an interface. portIndex is a place in Ports and not a port number:
    // FullModel passes 2 for the port whose Num is 3.
    r.Num = static_cast<std::int16_t>(-portIndex);
    r.Check = 5; // the reader raises every Check below 5
    return r;
}

// Makes a device object by copying its catalogue row and adding the links. interfaceIndex is a
// place in Objects, whereas portNumber is the port's own number, unlike the index InterfaceRecord
// takes. The typ must be in the catalogue.
ObjectRecord DeviceRecord(const DeviceCatalogue& catalogue, const QString& typ, int interfaceIndex,
                          int portNumber) {
    const int slot = catalogue.FindByTyp(typ);
    ObjectRecord r = catalogue[slot];
    r.Interf1.clear();
    r.CatalogueIndex = static_cast<std::int16_t>(slot);
    r.Num = static_cast<std::int16_t>(interfaceIndex);
    r.NumPort = static_cast<std::int16_t>(portNumber);
    r.Visible = true;
    r.Check = 5;
    return r;
}

// One bool sets four flags in alternation: true gives true, false, true, false. Exchanging two
// neighbouring flags therefore changes the record and shows up in a comparison.
FontLook Font(const char* name, float size, bool flags, std::int32_t color) {
    return {QString::fromUtf8(name), size, flags, !flags, flags, !flags, color};
}

} // namespace

// Links are written as literal positions, and the numbers beside the appends give them. Inserting
// or moving an object means correcting the Num of the devices and references that point past it.
ProjectModel FullModel(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaces) {
    ProjectModel m;
    m.Ports.append({1, true, 10, 10, 28, 13});
    // The negative Left checks that coordinates keep their sign.
    m.Ports.append({3, false, -5, 36, 28, 13});

    ObjectRecord ln7 = InterfaceRecord(interfaces, kInterfaceKeyLN7, 1);
    ln7.Left = 100;
    ln7.Top = 20;
    ln7.Timeout = 150;
    m.Objects.append(ln7); // 1

    ObjectRecord zn20 = DeviceRecord(catalogue, QStringLiteral("ZN20"), 1, 1);
    zn20.Settings = QStringLiteral("9600,E,8,2");
    zn20.Interval = 65;
    zn20.Check = 7;
    zn20.Channel = 3;
    zn20.Corrector = QStringLiteral("1.5");
    // Combines Cyrillic letters, a character outside the alphabet and a CR LF break in one string.
    zn20.Comment = QStringLiteral("Печь № 1\r\nвторая строка");
    zn20.DeviceNum = QStringLiteral("SN-0042");
    zn20.IsSwitchedOff = true;
    zn20.Left = 200;
    zn20.Top = -3;
    m.Objects.append(zn20); // 2

    ObjectRecord rs485 = InterfaceRecord(interfaces, kInterfaceKeyRS485, 2);
    rs485.InterfaceMode = 2;
    rs485.Timeout = 300;
    rs485.Left = 100;
    rs485.Top = 300;
    m.Objects.append(rs485); // 3

    // The first 3 is the position of the RS485 interface in Objects, the second the number of the
    // port at Ports[2]; they are equal by coincidence.
    ObjectRecord gl50 = DeviceRecord(catalogue, QStringLiteral("GL-50 v.02"), 3, 3);
    gl50.Settings = QStringLiteral("115200,N,7,1");
    gl50.Addr = 2047;
    gl50.AddrLen = 11;
    gl50.Interval = -30;
    gl50.Corrector = QStringLiteral("0.25");
    gl50.Check = 15;
    gl50.Left = 250;
    gl50.Top = 310;
    m.Objects.append(gl50); // 4

    ObjectRecord hd70 = DeviceRecord(catalogue, QStringLiteral("LN7B - HD-70"), 3, 3);
    hd70.Settings = QStringLiteral("9600,N,8,1");
    hd70.Addr = 16;
    hd70.AddrLen = 8;
    m.Objects.append(hd70); // 5

    // Built without DeviceRecord, so the text, size and channel limit that the other devices copy
    // from the catalogue are set by hand, and CatalogueIndex keeps its default.
    ObjectRecord unknown;
    unknown.Typ = QStringLiteral("XYZ-1");
    unknown.Name = QStringLiteral("Неизвестный прибор");
    unknown.Firm = QStringLiteral("Другая");
    unknown.Text = QStringLiteral("X\rY");
    unknown.Width = 50;
    unknown.Height = 40;
    unknown.MaxChannel = 2;
    unknown.Num = 3;
    unknown.NumPort = 3;
    unknown.Visible = true;
    unknown.Check = 6;
    unknown.Command = QStringLiteral("rEAd");
    unknown.Corrector = QStringLiteral("1.0");
    m.Objects.append(unknown); // 6

    TextRecord title;
    title.Text = QStringLiteral("Котельная № 2\r\nНасосная станция «Север»");
    title.Frame = 0;
    title.Left = 300;
    title.Top = 5;
    title.Width = 161;
    title.Height = 57;
    title.Alignment = 2;
    title.ZalVisible = true;
    title.ZalColor = kColorWhite;
    title.RamVisible = true;
    title.RamColor = kColorRed;
    title.Font = Font("Arial Cyr", 12.5F, true, RgbColor(10, 20, 30));
    m.Texts.append(title);
    TextRecord zoneText;
    zoneText.Text = QStringLiteral("Зона 5");
    zoneText.Frame = 5;
    zoneText.Alignment = 1;
    zoneText.Font = Font("MS Sans Serif", 8.25F, false, kColorBlack);
    m.Texts.append(zoneText);
    // Apart from Frame this record keeps its defaults, which covers a text with no characters.
    TextRecord empty;
    empty.Frame = 3;
    m.Texts.append(empty);

    ReferenceRecord temperature;
    temperature.Description = QStringLiteral("Ссылка № 1");
    temperature.Visible = true;
    temperature.Text = QStringLiteral("Температура: # °C");
    temperature.Num = 2;
    temperature.Frame = 1;
    temperature.Interval = 300;
    temperature.Channel = 3;
    temperature.Value1 = -12.5;
    temperature.Value2 = 85.25;
    // The unset markers stand in two of the four limits here, while pressure has ordinary numbers
    // in all four, so both forms occur.
    temperature.Value3 = kLowerLimitUnset;
    temperature.Value4 = kUpperLimitUnset;
    temperature.Diapason1 = true;
    temperature.Diapason3 = true;
    temperature.Left = 40;
    temperature.Top = 200;
    temperature.Width = 233;
    temperature.Height = 145;
    temperature.Alignment = 2;
    temperature.ZalVisible = true;
    temperature.ZalColor = kColorWhite;
    temperature.RamColor = kColorRed;
    temperature.Font = Font("Times New Roman", 10.0F, false, kColorBlue);
    temperature.Graph = 3;
    temperature.GraphColor = RgbColor(0, 128, 0);
    temperature.GraphPoint = 100;
    temperature.ValColor = kColorGrey;
    temperature.MinVisible = true;
    temperature.DrawTimeGrid = true;
    m.References.append(temperature); // 1

    // Copied once temperature is complete, so fields not changed below are equal in both. It is
    // hidden but still names device 4, whereas orphan is hidden and has no Num assigned.
    ReferenceRecord deleted = temperature;
    deleted.Description = QStringLiteral("Ссылка № 2");
    deleted.Visible = false;
    deleted.Num = 4;
    deleted.Interval = -60;
    m.References.append(deleted); // 2

    ReferenceRecord pressure;
    pressure.Description = QStringLiteral("Давление");
    pressure.Visible = true;
    pressure.Text = QStringLiteral("P = #");
    pressure.Num = 4;
    pressure.Frame = 5;
    pressure.Channel = 1;
    // The four limits range from 1e-9 to 1e6 in size and include a negative, so a conversion that
    // loses digits or the exponent shows up.
    pressure.Value1 = 0.001;
    pressure.Value2 = 1e6;
    pressure.Value3 = -1e-9;
    pressure.Value4 = 123456.789;
    pressure.Diapason2 = true;
    pressure.Graph = 5;
    pressure.GraphColor = kColorBlue;
    pressure.GraphPoint = 3;
    pressure.ValColor = RgbColor(1, 2, 3);
    pressure.MaxVisible = true;
    pressure.Font = Font("Courier", 9.0F, true, RgbColor(255, 255, 0));
    m.References.append(pressure); // 3

    ReferenceRecord orphan;
    orphan.Description = QStringLiteral("Удалённая");
    orphan.Visible = false;
    orphan.Frame = 2;
    orphan.GraphPoint = 50;
    m.References.append(orphan); // 4

    // Zones are indexed from 0, unlike the lists above. Zones 0 and 3 get different seeds so that
    // exchanged pictures are noticed.
    m.Zones[0].Picture = SmallBitmap(1);
    m.Zones[0].FileName = QStringLiteral("C:\\ПРОЕКТЫ\\СХЕМА.BMP");
    m.Zones[0].StretchPicture = true;
    m.Zones[3].Picture = SmallBitmap(2);
    m.Zones[3].FileName = QStringLiteral("/HOME/USER/ЗОНА3.BMP");
    // A stretch flag without a picture, so the flag has to be kept independently of the image.
    m.Zones[5].StretchPicture = true;

    m.Placement = {1200, 900, 12000, 9000, kWindowMaximised};
    return m;
}

bool MakeForeignDatabase(const QString& path) {
    // False covers both a failed create and a failed createTable; the && keeps createTable from
    // being called on an empty handle.
    auto db = dbengine::Database::create(path);
    return db && db->createTable({QStringLiteral("Customers"),
                                  {dbengine::FieldDef::text(QStringLiteral("Name"), 50, true)}});
}

} // namespace ksv::test
