#pragma once

#include <QStringList>

namespace ksv {

// `ksv --render OUT.png [--zone N] FILE.ksv`: draws the scheme of a project (zone 0, or
// display zone N with the references' own texts) as the window shows it when no process
// runs, into a PNG large enough for everything drawn, and exits. Needs no display. What
// cannot be drawn as stored is printed on stderr. `args` are the arguments after "--render".
// Returns 0, 1 when the project or the picture cannot be read or written, 2 for a bad
// command line.
int RunRender(const QStringList& args);

} // namespace ksv
