// What the page shows, kept on the web server's thread: each zone's picture drawn by the
// scheme's own routine on a copy of the project, the values and their age, the process state,
// the alarm list and the alarm messages. It turns the run's events into the page's messages (JSON):
// one full state for a page that connects, and the changes after it.
#pragma once

#include "web/feed_queue.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>
#include <scheme/scheme_canvas.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ksv::web {

// The alarm messages kept for the page (the window's text area holds them all; a page that
// connects gets at most these).
inline constexpr int kMaxMessages = 200;

class LiveView {
public:
    LiveView(const ProjectModel& model, const DeviceCatalogue& catalogue);
    ~LiveView();

    // The run's events, applied in order; the page messages they give: the state, alarm
    // messages and the message window's changes in order, then one tile per part of a
    // picture drawn, the last state of every value that changed and the alarm list as the
    // last of them left it.
    std::vector<QByteArray> apply(const std::deque<FeedEvent>& events);
    // Once a second: the values that went stale or fresh since the last tick.
    std::vector<QByteArray> tick(qint64 nowMs);
    // Everything, for a page that connects.
    QByteArray fullState(qint64 nowMs) const;
    // The project's name, as the page and the login page show it.
    const QString& projectName() const { return projectName_; }

private:
    struct Zone {
        int zone = 0;
        ProjectModel model; // CurrentZone is this zone
        std::unique_ptr<scheme::SchemeCanvas> canvas;
        std::vector<QRect> dirty; // drawn since the last tiles
        mutable QString png;      // the whole picture, for pages that connect
        mutable bool pngValid = false;
    };
    struct Item { // a device on zone 0, or a reference on its display zone
        QString id;
        int zone = 0;
        int device = 0;
        int reference = 0;
        QRect box;
    };
    struct DeviceTiming {
        qint64 readAtMs = 0; // last poll that answered
        bool answered = false;
        bool stale = true;
    };

    void applyOne(const FeedEvent& event, std::vector<QByteArray>& out, std::set<int>& changed);
    void replay(Zone& zone, const FeedEvent& event);
    void repaintAll(bool runActive);
    void takeTiles(std::vector<QByteArray>& out);
    bool staleNow(int device, qint64 nowMs) const;
    // An "item" message for each item of `devices`, in the items' order.
    void itemMessages(const std::set<int>& devices, std::vector<QByteArray>& out) const;
    QJsonObject itemJson(const Item& item) const;
    QString valueOf(const Item& item) const;
    QString stateName() const;
    QJsonArray alarmsJson() const;
    static QByteArray Message(const QJsonObject& object);

    const DeviceCatalogue& catalogue_;
    QString projectName_;
    std::vector<Zone> zones_;
    std::vector<Item> items_;
    std::map<int, DeviceTiming> timing_;
    std::map<int, bool> portFails_;
    std::vector<QJsonObject> messages_; // newest last
    std::vector<runtime::AlarmEntry> alarms_;
    bool alarmsChanged_ = false; // since the last apply's messages
    runtime::RunState state_ = runtime::RunState::Stopped;
    bool started_ = false;
    bool messageWindowOpen_ = false;
    qint64 passMs_ = 0;
    qint64 lastReadMs_ = 0;
};

} // namespace ksv::web
