#pragma once

#include <QString>
#include <QStringList>

#include <variant>

namespace ksv {

// What `ksv --render` is asked to draw.
struct RenderArguments {
    QString output;
    int outputIndex = 0; // the argument that named the picture
    QString project;
    int zone = 0;
};

// The arguments after "--render", or their fault (one line, in Russian): told before any
// drawing machinery starts.
std::variant<RenderArguments, QString> ParseRenderArguments(QStringList args);

// `ksv --render OUT.png [--zone N] FILE.ksv`: draws the scheme of a project (zone 0, or
// display zone N with the references' own texts) as the window shows it when no process
// runs, into a PNG large enough for everything drawn, and exits. Needs no display. What
// cannot be drawn as stored is printed on stderr. Returns 0, 1 when the picture cannot be
// written and 3 when the project cannot be read.
int RunRender(const RenderArguments& arguments);

} // namespace ksv
