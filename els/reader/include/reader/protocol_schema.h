#pragma once

// Tables and fields of a protocol database as the process manager writes them.

#include <QString>

namespace els::schema {

inline const QString kProtocol = QStringLiteral("Protocol");
inline const QString kReferences = QStringLiteral("References");
inline const QString kEventDate = QStringLiteral("EventDate");
inline const QString kEventTime = QStringLiteral("EventTime");
inline const QString kEvent = QStringLiteral("Event");
inline const QString kFrame = QStringLiteral("Frame");
inline const QString kDevice = QStringLiteral("Device");
inline const QString kReference = QStringLiteral("Reference");
inline const QString kDescription = QStringLiteral("Description");
inline const QString kEventValue = QStringLiteral("EventValue");
inline const QString kOldValue = QStringLiteral("Value"); // files of an older layout
inline const QString kVisible = QStringLiteral("Visible");
inline const QString kPos = QStringLiteral("Pos");

// Every event of a file, in time order.
inline const QString kAllEventsQuery =
    QStringLiteral("Select * From Protocol Order by EventDate, EventTime");

} // namespace els::schema
