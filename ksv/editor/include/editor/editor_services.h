// What the editor and its dialogs ask of the desktop: questions and notices,
// the colour and font choosers, the picture file chooser, modal dialogs and
// the context menu, and help. Each has a standard form; tests put in their
// own to drive the editor without a person.
#pragma once

#include <project/project_model.h>

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace ksv::editor {

class EditorMessages {
public:
    virtual ~EditorMessages() = default;
    // A beep, then the question with Yes and No, titled "ВНИМАНИЕ!"; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& question) = 0;
    // A beep, then a warning with OK, titled "ВНИМАНИЕ!".
    virtual void warn(QWidget* parent, const QString& text) = 0;
    // Something that could not be done, with OK.
    virtual void error(QWidget* parent, const QString& text) = 0;
};

// The platform's colour and font dialogs.
class EditorPickers {
public:
    virtual ~EditorPickers() = default;
    // The colour dialog started on `initial`; none when cancelled.
    virtual std::optional<std::int32_t> chooseColour(QWidget* parent, std::int32_t initial) = 0;
    // The font dialog started on `initial`; none when cancelled.
    virtual std::optional<FontLook> chooseFont(QWidget* parent, const FontLook& initial) = 0;
    // "Чтение фонового изображения из файла": the chosen path, empty when cancelled.
    virtual QString choosePictureFile(QWidget* parent) = 0;
};

struct EditorServices {
    EditorMessages* messages = nullptr; // message boxes when null
    EditorPickers* pickers = nullptr;   // the standard dialogs when null
    // Runs a modal dialog to its end and returns its result (exec() when empty).
    std::function<int(QDialog&)> runDialog;
    // Shows the context menu at a screen point (exec() when empty); the chosen
    // item's action is triggered.
    std::function<void(QMenu&, QPoint)> runMenu;
    // Opens a help topic (the program's help window when empty).
    std::function<void(int)> showHelp;
    // The standard choosers `pickers` points to when CompleteServices made
    // them; copies of the services share them.
    std::shared_ptr<EditorPickers> standardPickers;
};

// The services with the standard forms filled in where they were left empty.
// The message boxes live as long as the program; the standard choosers as long
// as a copy of the returned services.
EditorServices CompleteServices(EditorServices services);

// Help topics of the editor's windows.
inline constexpr int kTextHelp = 48;
inline constexpr int kInterfaceHelp = 52;
inline constexpr int kDeviceHelp = 66;
inline constexpr int kReferenceHelp = 67;
inline constexpr int kZoneHelp = 29;
inline constexpr int kColourHelp = 89;
inline constexpr int kFontHelp = 90;
inline constexpr int kPictureFileHelp = 94;

} // namespace ksv::editor
