/*
 * Splits the broker's address into host, port and TLS flag, or gives one Russian error line. The
 * scheme is cut off first and sets the default port, then one trailing slash is dropped and a
 * login is refused, and only what is left meets the pattern for host and port. Refusals go through
 * Fail, which quotes the address as Shown returns it.
 */
#include "mqtt/broker_url.h"

#include <QRegularExpression>

namespace ksv::mqtt {

namespace {

constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

// The address as a line may show it: a user name and password in it are left out.
QString Shown(const QString& url) {
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    const qsizetype start = url.indexOf(QLatin1String("://"));
    if (at < 0 || start < 0 || at < start) {
        return url;
    }
    return url.left(start + 3) + QStringLiteral("***") + url.mid(at);
}

std::optional<BrokerAddress> Fail(QString* error, const QString& url, const QString& why) {
    *error = QStringLiteral("неверный адрес брокера MQTT «%1»: %2").arg(Shown(url), why);
    return std::nullopt;
}

} // namespace

std::optional<BrokerAddress> ParseBrokerUrl(const QString& url, QString* error) {
    BrokerAddress address;
    QString rest;
    if (url.startsWith(QLatin1String("mqtt://"), Qt::CaseInsensitive)) {
        rest = url.mid(7);
        address.port = kPlainPort;
    } else if (url.startsWith(QLatin1String("mqtts://"), Qt::CaseInsensitive)) {
        rest = url.mid(8);
        address.tls = true;
        address.port = kTlsPort;
    } else {
        return Fail(error, url, QStringLiteral("нужно mqtt://УЗЕЛ[:ПОРТ] или mqtts://УЗЕЛ[:ПОРТ]"));
    }
    if (rest.endsWith(QLatin1Char('/'))) {
        rest.chop(1);
    }
    // The pattern below would refuse "@" too, but its message would not say where the login
    // belongs.
    if (rest.contains(QLatin1Char('@'))) {
        return Fail(error, url,
                    QStringLiteral("имя и пароль в адресе не принимаются (их видно в списке "
                                   "процессов); задайте их файлом --mqtt-credentials или "
                                   "переменными TALISK_MQTT_USERNAME и TALISK_MQTT_PASSWORD"));
    }
    // Group 1 is the address in brackets, group 2 a name or IPv4 address, group 3 the port:
    // "[::1]:8884" gives "::1" and 8884.
    static const QRegularExpression form(QStringLiteral(
        R"re(^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)))re"
        R"re((?::([0-9]{1,5}))?$)re"));
    const QRegularExpressionMatch m = form.match(rest);
    if (!m.hasMatch()) {
        return Fail(error, url,
                    rest.isEmpty() ? QStringLiteral("не указан узел")
                                   : QStringLiteral("нужно УЗЕЛ[:ПОРТ]: имя, адрес IPv4 или "
                                                    "адрес IPv6 в скобках, без пути и "
                                                    "параметров"));
    }
    address.host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    // At most five digits get here, so toInt cannot overflow, but 0 and 70000 still can. Without a
    // port the scheme's default stays.
    if (m.hasCaptured(3)) {
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535) {
            return Fail(error, url, QStringLiteral("порт должен быть от 1 до 65535"));
        }
        address.port = port;
    }
    return address;
}

} // namespace ksv::mqtt
