#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace ksv::runtime {

// What the run learns about its serial ports, said once per change: a port that does not
// open, the same port failing for another reason, and a port that opens again after failing.
// A port that opens as it always did has nothing to say.
class PortWatch {
public:
    struct Change {
        int port = 0;       // COM number
        bool opens = false; // the port opens again
        QString text;       // one line for the operator
    };

    // The outcome of one open attempt of COM `port`, with the library's diagnosis when it
    // failed (one finding per line; "" when it cannot tell). Returns what changed, if anything.
    std::optional<Change> Update(int port, bool opened, const QString& diagnosis);

    // Forgets every port (the run has stopped; the next one says everything again).
    void Clear() { failing_.clear(); }

private:
    QHash<int, QString> failing_; // COM number -> why it last failed
};

} // namespace ksv::runtime
