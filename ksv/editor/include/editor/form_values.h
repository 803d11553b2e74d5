// Small pieces the dialogs share: the list items of a port, reading the
// leading number of a box, periods split into list positions, and the
// dialogs' modes.
#pragma once

#include <project/project_model.h>

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace ksv::editor {

enum class DialogMode { Add, Edit };

// Whether a dialog's entries may be stored ("OK" enabled).
struct FormValidation {
    bool ok = false;
    // Said to the user: a text longer than its field holds.
    QString note;
};

// "Com" followed by the port's number.
QString PortItemText(const PortRecord& port);

// The leading decimal number of a box ("12abc" 12, "1,5" 1, "abc" 0); a
// number too large for a double reads as 0 too.
double BoxNumber(const QString& text);

// A period in seconds split over lists of whole units, largest first (for
// example hours, minutes, seconds with the units 3600, 60, 1), each list
// holding 0..its cap. Each unit takes what it can up to its cap, so the
// longest period the lists show (60 min 60 s = 3660 s) comes back as it was
// entered; none when the period cannot be shown.
std::optional<std::vector<int>> SplitPeriod(int seconds, const std::vector<int>& units,
                                            const std::vector<int>& caps);

// Where a new text or reference of the given size goes: centred on the last
// click on empty space, not above or left of the scheme.
struct BoxPlace {
    std::int16_t Left = 0;
    std::int16_t Top = 0;
};
BoxPlace CentredOnLastClick(const ProjectModel& model, int width, int height);

// The texts "from".."to" of a list of numbers.
QList<QString> NumberItems(int from, int to);

} // namespace ksv::editor
