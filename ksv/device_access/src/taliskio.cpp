/*
 * Opens a port through the loaded library and reads device values over it. Callers open with
 * OpenPort or LN_OpenPort, read, and finish with ClosePort or the destructor; openKind_ records
 * which open succeeded, so that the matching close is called and a second open is refused. The
 * reads do not check openKind_ themselves. Single-parameter reads pass on the library's result
 * code, while the device reads gather several values, rescale some and reduce a failure to
 * kFamilyReadFailed.
 */
#include "device_access/taliskio.h"

#include "device_access/cp1251.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>

namespace ksv {

namespace {

// Entry point of the library by its export name.
#define TALISK_ENTRY(name) Library().Need(&TaliskExports::name, #name)

QString TrimmedUpper(const QString& text) {
    return text.trimmed().toUpper();
}

std::int32_t SpeedCode(const QString& speed) {
    static const std::array<const char*, 9> kSpeeds = {"2400",  "4800",  "9600",  "14400", "19200",
                                                       "28800", "38400", "57600", "115200"};
    // The position in the table is the code: "4800" gives 1 and "115200" gives 8. Text that
    // matches no entry, an empty field included, falls through to 9600.
    for (std::size_t code = 0; code < kSpeeds.size(); ++code) {
        if (speed == QLatin1String(kSpeeds[code])) {
            return static_cast<std::int32_t>(code);
        }
    }
    return 2; // 9600
}

std::int32_t ParityCode(const QString& parity) {
    if (parity == QLatin1String("E")) {
        return 1;
    }
    if (parity == QLatin1String("O")) {
        return 2;
    }
    return 0; // none
}

std::int32_t DataBitsCode(const QString& dataBits) {
    // Only an exact "7" gives 0; other text, also an empty field, gives 1.
    return dataBits == QLatin1String("7") ? 0 : 1;
}

std::int32_t StopBitsCode(const QString& stopBits) {
    if (stopBits == QLatin1String("1.5")) {
        return 1;
    }
    if (stopBits == QLatin1String("2")) {
        return 2;
    }
    return 0; // 1 stop bit
}

// The library takes 16-bit indices for these reads: -1 (none) stays -1.
std::int32_t AsIndex16(std::int32_t index) {
    // The low 16 bits are kept and read as signed: -1 becomes 0xFFFF and then -1 again, while
    // 40000 becomes -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(index & 0xFFFF));
}

// Counters read with ReadUInt are unsigned; a divisor scales them into units.
float UnsignedToFloat(std::int32_t value, double divisor = 1.0) {
    // The cast to unsigned comes first, so a raw -1 counts as 4294967295; rounding to float
    // happens only after the division.
    return static_cast<float>(static_cast<double>(static_cast<std::uint32_t>(value)) / divisor);
}

template <typename Element, std::size_t Count>
void CopyPrefix(const std::array<Element, Count>& from, std::size_t used, std::span<Element> to) {
    // The smallest of the three sizes wins: a short destination gets fewer values, a longer one
    // keeps its remaining elements.
    const std::size_t count = std::min({used, Count, to.size()});
    std::copy_n(from.begin(), count, to.begin());
}

} // namespace

// Cuts the text at its first three commas, so "19200, e,7,2" gives "19200", "E", "7" and "2". A
// first or second field counts only when a comma follows it: plain "4800" leaves all four empty.
std::array<QString, 4> ParseSettings(const QString& settings) {
    std::array<QString, 4> fields;
    QString rest = settings;
    for (std::size_t field = 0; field < 2; ++field) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) {
            return fields;
        }
        fields[field] = TrimmedUpper(rest.left(comma));
        rest = rest.mid(comma + 1).trimmed();
    }
    // The last two fields are taken together; without a third comma, as in "9600,E,8", both stay
    // empty.
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        fields[2] = TrimmedUpper(rest.left(comma));
        fields[3] = TrimmedUpper(rest.mid(comma + 1));
    }
    return fields;
}

// "19200,e,7,2" becomes 4, 1, 0, 2. Empty text becomes 2, 0, 1, 0, the codes that CanOpenPort
// uses.
PortSettingCodes SettingsToCodes(const QString& settings) {
    const std::array<QString, 4> fields = ParseSettings(settings);
    return {SpeedCode(fields[0]), ParityCode(fields[1]), DataBitsCode(fields[2]),
            StopBitsCode(fields[3])};
}

TaliskIO::TaliskIO() = default;

// Only the address is kept, so the library object must outlive this one, including the ClosePort
// call in the destructor.
TaliskIO::TaliskIO(const TaliskLibrary& library) : library_(&library) {}

TaliskIO::~TaliskIO() {
    try {
        ClosePort();
    } catch (const DeviceAccessError&) {
        // A close entry point that is missing cannot be reported from a destructor;
        // the open that preceded it already proved the library usable.
    }
}

const TaliskLibrary& TaliskIO::Library() const {
    // The shared library is looked up on use and not at construction, so its load waits for the
    // first call that needs it.
    return library_ != nullptr ? *library_ : TaliskLibrary::Default();
}

bool TaliskIO::CanOpenPort(int portNumber) {
    return CanOpenPort(portNumber, TaliskLibrary::Default());
}

bool TaliskIO::CanOpenPort(int portNumber, const TaliskLibrary& library) {
    // The probe's destructor closes the port on return, so a successful check does not keep it
    // open.
    TaliskIO probe(library);
    try {
        // Automatic direction control: no delay calibration, nothing sent.
        return probe.OpenPort(portNumber, 2, 0, 1, 0, kConverterAutomatic) == 0;
    } catch (const DeviceAccessError&) {
        // The port check lists only ports that open; a missing library opens none.
        return false;
    }
}

// openKind_ is 0 while nothing is open, 1 after OpenPort and 2 after LN_OpenPort. A second open
// would overwrite the record of which close is due, so it throws instead.
void TaliskIO::RaiseIfOpen(const char* methodName) const {
    if (openKind_ != 0) {
        throw DeviceAccessError(
            kErrorPortAlreadyOpen, QStringLiteral("TaliskIO"),
            QStringLiteral("Вызов %1 для открытого порта").arg(QLatin1String(methodName)));
    }
}

std::int32_t TaliskIO::OpenPortWithSettings(int port, const QString& settings,
                                            std::int32_t converterType) {
    const PortSettingCodes codes = SettingsToCodes(settings);
    return OpenPort(port, codes.Speed, codes.Parity, codes.DataBits, codes.StopBits, converterType);
}

std::int32_t TaliskIO::OpenPort(int port, std::int32_t speed, std::int32_t parity,
                                std::int32_t dataBits, std::int32_t stopBits,
                                std::int32_t converterType) {
    RaiseIfOpen("OpenPort");
    // Ports count from 1 here and from 0 in the library: port 3 is passed as 2.
    const std::int32_t result =
        TALISK_ENTRY(OpenPort)(port - 1, speed, parity, dataBits, stopBits, converterType);
    // Only a negative result is a failure; openKind_ then stays 0, so the caller may try again and
    // ClosePort does nothing.
    if (result < 0) {
        return result;
    }
    openKind_ = 1;
    return result;
}

std::int32_t TaliskIO::LN_OpenPort(int port) {
    RaiseIfOpen("LN_OpenPort");
    const std::int32_t result = TALISK_ENTRY(LN7_Open)(port - 1);
    // Any nonzero result is a failure here, unlike OpenPort, where a positive one counts as open.
    if (result != 0) {
        return result;
    }
    openKind_ = 2;
    return 0;
}

void TaliskIO::ClosePort() {
    // Results are not examined: after a close the instance holds nothing either way.
    if (openKind_ == 1) {
        // Cleared before the call, so if fetching the entry point throws, the destructor does not
        // try the close again.
        openKind_ = 0;
        TALISK_ENTRY(ClosePort)();
    } else if (openKind_ == 2) {
        openKind_ = 0;
        TALISK_ENTRY(LN7_Close)();
    }
}

std::int32_t TaliskIO::SetTimeout(std::int32_t milliseconds) {
    return TALISK_ENTRY(SetTimeout)(milliseconds);
}

QString TaliskIO::GetErrorDescription() {
    std::array<char, TALISK_IO_ERROR_TEXT_SIZE> buffer{};
    TALISK_ENTRY(LastErrToStr)(buffer.data());
    // The conversion below reads up to the first zero byte, so the buffer must end with one.
    buffer.back() = '\0';
    return Cp1251ToString(QByteArray(buffer.data()));
}

QString TaliskIO::GetPortDiagnosis() {
    // Fetched without TALISK_ENTRY because this export may be absent; the caller then gets an
    // empty text and no error.
    const auto diagnose = Library().Find(&TaliskExports::GetPortDiagnosis);
    if (diagnose == nullptr) {
        return {};
    }
    std::array<char, TALISK_IO_DIAGNOSIS_SIZE> buffer{};
    // The result only tells the length: a text too long for the buffer comes back cut (which
    // still says the most), and nothing is written when there is nothing to say.
    (void)diagnose(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    buffer.back() = '\0';
    return Cp1251ToString(QByteArray(buffer.data())).trimmed();
}

std::int32_t TaliskIO::ReadParameter(std::int32_t adr, std::int32_t adrType,
                                     const QString& commandName, QString& text) {
    std::array<std::uint8_t, 32> buffer{};
    std::int32_t length = 0;
    // The converted command is a temporary that lasts until the end of this statement, so its
    // pointer must not be kept for later use.
    const std::int32_t result = TALISK_ENTRY(TaliskIO)(
        adr, adrType, 1, StringToCp1251(commandName).constData(), buffer.data(), &length);
    if (result >= 0) {
        // The reported length is held within 0 to 32, so the loop below stays inside the buffer
        // whatever the library reports.
        const auto used = static_cast<std::size_t>(
            std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(buffer.size())));
        // The bytes arrive last character first: "321" with length 3 becomes "123". After a failed
        // read text stays unchanged.
        QByteArray reversed;
        for (std::size_t i = used; i > 0; --i) {
            reversed.append(static_cast<char>(buffer[i - 1]));
        }
        text = Cp1251ToString(reversed);
    }
    return result;
}

std::int32_t TaliskIO::ReadFloat24(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                                   std::int32_t index, float& value) {
    return TALISK_ENTRY(ReadFloat24)(adr, adrType, StringToCp1251(cmd).constData(), &value,
                                     AsIndex16(index));
}

std::int32_t TaliskIO::ReadStoredDot(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                                     std::int32_t index, float& value) {
    return TALISK_ENTRY(ReadStoredDotS)(adr, adrType, StringToCp1251(cmd).constData(), &value,
                                        AsIndex16(index));
}

std::int32_t TaliskIO::ReadUInt(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                                std::int32_t index, std::int32_t& value) {
    // The index goes through in full width here, not cut to 16 bits as in the float reads around
    // it.
    return TALISK_ENTRY(ReadUInt)(adr, adrType, StringToCp1251(cmd).constData(), &value, index);
}

std::int32_t TaliskIO::ReadIEEE32(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                                  std::int32_t index, float& value, std::int32_t& tm) {
    return TALISK_ENTRY(ReadIEEE32)(adr, adrType, StringToCp1251(cmd).constData(), &value, &tm,
                                    AsIndex16(index));
}

// Reads one group of values for a channel counted from 1. The entry points fill 8 to 16 outputs,
// but only the leading ones, counted in used, reach the caller: 4, 3, 4 or 8 for device types 0 to
// 3. values is written only after a successful read.
std::int32_t TaliskIO::ReadGL4x(int channel, int deviceType, std::span<float> values) {
    std::array<float, 16> outputs{};
    std::int32_t result = 0;
    std::size_t used = 0;
    const std::int32_t c = channel - 1;
    switch (deviceType) {
    case 0: {
        // The eighth output of this entry is an integer and cannot share the float array; it is
        // not passed on.
        std::int32_t word8 = 0;
        result = TALISK_ENTRY(LN7_ReadGL41)(c, &outputs[0], &outputs[1], &outputs[2], &outputs[3],
                                            &outputs[4], &outputs[5], &outputs[6], &word8);
        used = 4;
        break;
    }
    case 1:
        result = TALISK_ENTRY(LN7_ReadGL42)(c, &outputs[0], &outputs[1], &outputs[2], &outputs[3],
                                            &outputs[4], &outputs[5], &outputs[6], &outputs[7],
                                            &outputs[8], &outputs[9], &outputs[10], &outputs[11]);
        used = 3;
        break;
    case 2:
        result = TALISK_ENTRY(LN7_ReadGL43)(c, &outputs[0], &outputs[1], &outputs[2], &outputs[3],
                                            &outputs[4], &outputs[5], &outputs[6], &outputs[7],
                                            &outputs[8], &outputs[9], &outputs[10], &outputs[11]);
        used = 4;
        break;
    case 3:
        result = TALISK_ENTRY(LN7_ReadGL44_ZN20_T_and_U)(
            c, &outputs[0], &outputs[1], &outputs[2], &outputs[3], &outputs[4], &outputs[5],
            &outputs[6], &outputs[7], &outputs[8], &outputs[9], &outputs[10], &outputs[11],
            &outputs[12], &outputs[13], &outputs[14], &outputs[15]);
        used = 8;
        break;
    default:
        return 0; // no such kind: nothing to read
    }
    if (result != 0) {
        return kFamilyReadFailed;
    }
    CopyPrefix(outputs, used, values);
    return 0;
}

std::int32_t TaliskIO::ReadZN20SH4(int channel, int deviceType, std::span<float> values) {
    // The three entries take the same arguments, so one pointer serves them and the long call is
    // written once.
    decltype(&::LN7_ReadZN20_IU) read = nullptr;
    switch (deviceType) {
    case 0:
        read = TALISK_ENTRY(LN7_ReadZN20_IU);
        break;
    case 1:
        read = TALISK_ENTRY(LN7_ReadZN20_trp);
        break;
    case 2:
        read = TALISK_ENTRY(LN7_ReadZN20_res);
        break;
    default:
        return 0; // no such kind: nothing to read
    }
    std::array<float, 24> o{};
    const std::int32_t result =
        read(channel - 1, 2, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &o[9],
             &o[10], &o[11], &o[12], &o[13], &o[14], &o[15], &o[16], &o[17], &o[18], &o[19], &o[20],
             &o[21], &o[22], &o[23]);
    if (result != 0) {
        return kFamilyReadFailed;
    }
    // Of the 24 outputs only the first eight are handed over, or fewer if values is shorter.
    CopyPrefix(o, 8, values);
    return 0;
}

std::int32_t TaliskIO::ReadHD70(int channel, std::array<float, 4>& values) {
    // Read into a local array first, so values keeps its old content when the read fails.
    std::array<float, 4> read{};
    const std::int32_t result =
        TALISK_ENTRY(LN7_ReadHd70)(channel - 1, 2, &read[0], &read[1], &read[2], &read[3]);
    if (result != 0) {
        return kFamilyReadFailed;
    }
    values = read;
    return 0;
}

// Reads four parameters one by one and goes on after a failure, so kFamilyReadFailed may still
// come with some new values; elements whose read failed keep what the caller put there. The tm
// output is dropped.
std::int32_t TaliskIO::ReadHD70_LN7B(std::int32_t adr, std::int32_t adrType,
                                     std::array<float, 4>& values) {
    static const std::array<QString, 4> kNames = {QStringLiteral("PV.Pr"), QStringLiteral("PV.Dr"),
                                                  QStringLiteral("PV.wE"), QStringLiteral("PV.Hu")};
    bool failed = false;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        float value = 0.0F;
        std::int32_t tm = 0;
        if (ReadIEEE32(adr, adrType, kNames[i], -1, value, tm) < 0) {
            failed = true;
        } else {
            values[i] = value;
        }
    }
    return failed ? kFamilyReadFailed : 0;
}

std::int32_t TaliskIO::ReadJE5(std::int32_t adr, std::int32_t adrType,
                               std::array<float, 3>& values) {
    static const std::array<const char*, 3> kNames = {"dprc", "dcur", "dtme"};
    // The entry is fetched once for all three reads. As in ReadHD70_LN7B, values that were read
    // are stored even when another read fails.
    const auto read = TALISK_ENTRY(ReadJeBCD);
    bool failed = false;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        float value = 0.0F;
        if (read(adr, adrType, kNames[i], &value) < 0) {
            failed = true;
        } else {
            values[i] = value;
        }
    }
    return failed ? kFamilyReadFailed : 0;
}

namespace {

// Three ReadUInt calls, all attempted; false when any failed.
bool ReadThreeUInt(TaliskIO& io, std::int32_t adr, std::int32_t adrType,
                   const std::array<QString, 3>& names, std::array<std::int32_t, 3>& raw) {
    bool failed = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (io.ReadUInt(adr, adrType, names[i], -1, raw[i]) < 0) {
            failed = true;
        }
    }
    return !failed;
}

} // namespace

// All or nothing, unlike ReadJE5: one failed read leaves values unchanged.
std::int32_t TaliskIO::ReadJE5A(std::int32_t adr, std::int32_t adrType,
                                std::array<float, 3>& values) {
    std::array<std::int32_t, 3> raw{};
    if (!ReadThreeUInt(*this, adr, adrType,
                       {QStringLiteral("dprc"), QStringLiteral("dcur"), QStringLiteral("dtme")},
                       raw)) {
        return kFamilyReadFailed;
    }
    // The first and third counters are divided by 10, so raw 523 becomes 52.3; the second is taken
    // as it is.
    values = {UnsignedToFloat(raw[0], 10.0), UnsignedToFloat(raw[1]),
              UnsignedToFloat(raw[2], 10.0)};
    return 0;
}

std::int32_t TaliskIO::ReadJE5B(std::int32_t adr, std::int32_t adrType,
                                std::array<float, 3>& values) {
    std::array<std::int32_t, 3> raw{};
    if (!ReadThreeUInt(*this, adr, adrType,
                       {QStringLiteral("dprc"), QStringLiteral("dper"), QStringLiteral("dpls")},
                       raw)) {
        return kFamilyReadFailed;
    }
    // Only the first counter is divided by 10 here.
    values = {UnsignedToFloat(raw[0], 10.0), UnsignedToFloat(raw[1]), UnsignedToFloat(raw[2])};
    return 0;
}

// Fills values[0] from dcnt, values[1] from dspd and values[2] to values[5] from the four ReadDTMR
// outputs. Each part is stored if its own read succeeds, and one failure is enough for
// kFamilyReadFailed.
std::int32_t TaliskIO::ReadWF3(std::int32_t adr, std::int32_t adrType,
                               std::array<std::int32_t, 6>& values) {
    const auto readBcd = TALISK_ENTRY(ReadWf3BCD);
    bool failed = false;
    std::int32_t count = 0;
    if (readBcd(adr, adrType, "dcnt", &count) < 0) {
        failed = true;
    } else {
        values[0] = count;
    }
    std::int32_t rate = 0;
    if (readBcd(adr, adrType, "dspd", &rate) < 0) {
        failed = true;
    } else {
        values[1] = rate;
    }
    // The local array keeps a failed ReadDTMR from leaving partly written times in values.
    std::array<std::int32_t, 4> time{};
    if (TALISK_ENTRY(ReadDTMR)(adr, adrType, &time[0], &time[1], &time[2], &time[3]) < 0) {
        failed = true;
    } else {
        std::copy(time.begin(), time.end(), values.begin() + 2);
    }
    return failed ? kFamilyReadFailed : 0;
}

std::int32_t TaliskIO::ReadWF9(std::int32_t adr, std::int32_t adrType,
                               std::array<float, 3>& values) {
    std::array<std::int32_t, 3> raw{};
    if (!ReadThreeUInt(*this, adr, adrType,
                       {QStringLiteral("ceu"), QStringLiteral("Ost1"), QStringLiteral("Ost2")},
                       raw)) {
        return kFamilyReadFailed;
    }
    // Nothing is scaled, but the conversion keeps a counter above 2147483647 from turning
    // negative.
    values = {UnsignedToFloat(raw[0]), UnsignedToFloat(raw[1]), UnsignedToFloat(raw[2])};
    return 0;
}

#undef TALISK_ENTRY

} // namespace ksv
