/*
 * Turns the result of each port opening into a change only when the port starts failing, fails for
 * another reason or recovers.
 */
#include "runtime/port_watch.h"

#include <QStringList>

namespace ksv::runtime {

std::optional<PortWatch::Change> PortWatch::Update(int port, bool opened,
                                                   const QString& diagnosis) {
    if (opened) {
        // Nothing removed means the port was not known as failing, so an ordinary successful
        // opening stays silent.
        if (failing_.remove(port) == 0) {
            return std::nullopt;
        }
        return Change{port, true, QStringLiteral("Порт COM%1 снова открыт.").arg(port)};
    }
    // The findings are one per line; the operator gets them on one.
    const QString why =
        diagnosis.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral("; "));
    const auto known = failing_.constFind(port);
    if (known != failing_.cend() && *known == why) {
        return std::nullopt;
    }
    failing_.insert(port, why);
    return Change{port, false,
                  why.isEmpty() ? QStringLiteral("Порт COM%1 не открыт.").arg(port)
                                : QStringLiteral("Порт не открыт: ") + why};
}

} // namespace ksv::runtime
