#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace ksv::window::testing {

// The display of the private X server (":N"), empty when there is none.
const QString& XvfbDisplay();

// Whether a window manager runs on that server.
bool XvfbHasWindowManager();

// The environment of a ksv started on that server: the simulator's port map, and the
// temporary files and settings in `folder` ("tmp" and "config").
inline QProcessEnvironment KsvOnXvfb(const QString& portMap, const QDir& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), XvfbDisplay());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TALISK_PORTS"), portMap);
    env.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    return env;
}

} // namespace ksv::window::testing
