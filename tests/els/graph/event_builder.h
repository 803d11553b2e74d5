#pragma once

// Event sets made in memory, for drawing tests.
//
//   EventBuilder b(QDateTime({2009, 2, 14}, {10, 0}));
//   b.at(0).value(1, 25.0F).at(60).event("Приостановка процесса");
//   std::unique_ptr<els::EventSet> set = b.build();

#include <reader/event_set.h>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>

#include <memory>

class EventBuilder {
public:
    explicit EventBuilder(QDateTime start) : start_(std::move(start)) {}

    // The time of the next events, in seconds from the start.
    EventBuilder& at(qint64 seconds);
    EventBuilder& value(int reference, float value);
    EventBuilder& event(const QString& text);
    // References rows (Pos, Description).
    EventBuilder& reference(int pos, const QString& description);

    std::unique_ptr<els::EventSet> build() const;

private:
    QDateTime start_;
    QDateTime now_ = start_;
    std::vector<els::EventRecord> events_;
    QList<els::EventText> texts_;
    QHash<QString, quint32> textIndex_;
    QList<els::ReferenceInfo> references_;
};

inline QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}
