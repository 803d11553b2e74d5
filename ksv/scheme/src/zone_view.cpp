/*
 * Builds the texts shown for a zone from raw value strings and reference records. ChannelItemOf
 * picks one channel's item out of a CR-separated string, and ZoneValueText turns such an item into
 * a message or puts it into the reference text at its "#" mark.
 */
#include "scheme/zone_view.h"

#include "scheme/overlay_layout.h"
#include "scheme/text_layout.h"

#include <QStringList>

namespace ksv::scheme {

namespace {

QString WithValue(const QString& text, const QString& value) {
    const qsizetype mark = text.indexOf(QLatin1Char('#'));
    if (mark < 0) {
        return text;
    }
    // The first "#" alone is replaced: "T#C" with value 25 gives "T 25 C".
    return text.left(mark) + QLatin1Char(' ') + value + QLatin1Char(' ') + text.mid(mark + 1);
}

} // namespace

std::optional<QString> ChannelItemOf(const QString& valueText, int channel) {
    const QStringList items = valueText.split(QLatin1Char('\r'));
    // Channels count from 1. An empty valueText still splits into one empty item, so channel 1
    // then gives an empty string, not nullopt.
    if (channel < 1 || channel > items.size()) {
        return std::nullopt;
    }
    return items.at(channel - 1);
}

QString ZoneValueText(const ReferenceRecord& reference, const QString& item, bool counterMarkers) {
    // Compared before trimming, since this marker begins with a blank that TrimBlanks would
    // remove.
    if (item == QLatin1String(" . . . .")) {
        return QStringLiteral("ОШИБКА ДЕКОДИРОВАНИЯ ДАННЫХ");
    }
    if (item == QLatin1String("----") || (counterMarkers && item == QLatin1String("--------"))) {
        return QStringLiteral("ИНФОРМАЦИЯ ОТСУТСТВУЕТ");
    }
    return WithValue(reference.Text, TrimBlanks(item));
}

QString ZoneOffText(const QString& marker, bool switchedOff) {
    // The two lines of the device's own off mark, on one line.
    const OffMarkLines lines = OffMarkText(marker, switchedOff);
    return lines.first + QLatin1Char(' ') + lines.second;
}

QString ZoneInputText(const ReferenceRecord& reference, float value) {
    return WithValue(reference.Text,
                     value == 1.0F ? QStringLiteral("ВКЛ") : QStringLiteral("ОТКЛ"));
}

} // namespace ksv::scheme
