// A client's address as the web view counts, throttles and logs it.
#pragma once

#include <QHostAddress>
#include <QString>

namespace ksv::web {

// An IPv4 client on a dual-stack socket ("::ffff:a.b.c.d") is the same address as on an IPv4
// one.
inline QString ClientAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace ksv::web
