// The scheme editor on the main window's drawing surface: selects, moves and
// resizes items with the mouse, shows the context menu ("ObjectMenu") and runs
// its commands and dialogs, deletes with the Delete key, and keeps every
// change undoable (menu "Правка": "Отменить" Ctrl+Z, "Повторить" Ctrl+Y).
// Nothing edits while a process runs.
//
// Each change is one step of the undo stack: a move or resize, a dialog's OK,
// a delete with its cascade, the polling switch. The project counts as
// changed exactly when the stack is away from the state last saved or opened.
#pragma once

#include "editor/context_menu_plan.h"
#include "editor/edit_geometry.h"
#include "editor/editor_services.h"
#include "editor/model_edit.h"
#include "editor/scheme_preview.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>
#include <scheme/scheme_canvas.h>
#include <scheme/scheme_input.h>

#include <QObject>
#include <QUndoStack>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace ksv::editor {

class FrameOverlay;

struct SchemeEditorSetup {
    ProjectModel* model = nullptr;
    const DeviceCatalogue* catalogue = nullptr;
    const InterfaceTypeTable* interfaceTypes = nullptr;
    scheme::SchemeCanvas* canvas = nullptr;
    QWidget* surface = nullptr;           // the scheme's drawing surface; the dialogs' parent
    std::function<bool()> processRunning; // a process runs (also while paused)
    bool testMode = false;                // the factory number is shown
};

class SchemeEditor : public QObject, public scheme::SchemeInputHandler, public SchemePreview {
    Q_OBJECT

public:
    SchemeEditor(SchemeEditorSetup setup, EditorServices services = {}, QObject* parent = nullptr);
    ~SchemeEditor() override;

    // The surface's events.
    void schemeMousePress(QPointF at, Qt::MouseButton button,
                          Qt::KeyboardModifiers modifiers) override;
    void schemeMouseMove(QPointF at, Qt::MouseButtons buttons) override;
    void schemeMouseRelease(QPointF at, Qt::MouseButton button, QPoint globalPos) override;
    void schemeDoubleClick(QPointF at) override;
    void schemeContextMenu(QPointF at, QPoint globalPos) override;
    bool schemeHelp() override { return false; }

    // The context menu and its item actions (object names "mnuObject1".."20").
    QMenu* contextMenu() const { return contextMenu_; }
    QAction* menuAction(int item) const { return items_[static_cast<std::size_t>(item)]; }
    // Runs a context menu command on the selection as it is.
    void RunCommand(int item);

    // "Правка": undo, redo and delete; their actions.
    QMenu* editMenu() const { return editMenu_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* deleteAction() const { return delete_; }
    QUndoStack& history() { return history_; }

    // The window opened or created a project: the history starts again.
    void ProjectReplaced();
    // The window saved the project: this is the unchanged state now.
    void ProjectSaved();
    // A process started or stopped: the edit commands follow.
    void UpdateCommands();

    // What the frames show (for the dialogs and the drag).
    FrameOverlay* frames() const { return frames_; }
    // The item the Delete key removes: the last one pressed or right-clicked.
    ItemRef selection() const { return selection_; }

    // SchemePreview.
    void previewText(const TextRecord& working, int editIndex) override;
    void previewReference(const ReferenceRecord& working, int editIndex) override;
    void showFrames(std::optional<QRectF> selection, std::optional<QRectF> graph) override;
    QSize schemeSize() const override;

private:
    class ModelCommand;

    bool Editable() const;
    void BuildContextMenu();
    void BuildEditMenu();
    void ShowContextMenu(QPointF at, QPoint globalPos);
    void SetDragCursor(DragMode mode);
    void Repaint();
    // Runs change on the model as one undoable step named text.
    template <typename Change> void Commit(const QString& text, Change&& change);
    void HistoryStepped();
    void DeleteSelection();

    // The commands.
    void AddInterface();
    void EditInterface(int index);
    void DeleteInterfaceCommand();
    void AddDevice();
    void EditDevice(int index);
    void DeleteDeviceCommand();
    void SwitchPolling();
    // Adds (editIndex 0) or changes a text or a reference through its dialog.
    template <typename Dialog, typename Record>
    void OpenRecordDialog(int editIndex, SlotList<Record> ProjectModel::*records,
                          const QString& adding, const QString& changing);
    void OpenTextDialog(int editIndex);
    void DeleteTextCommand();
    void OpenReferenceDialog(int editIndex);
    void DeleteReferenceCommand();
    void ZoneProperties();

    int RunDialog(QDialog& dialog);

    SchemeEditorSetup setup_;
    ProjectModel& model_;
    EditorServices services_;
    FrameOverlay* frames_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::array<QAction*, kMenuItemCount + 1> items_{};
    bool zonePropertiesEnabled_ = true;
    QMenu* editMenu_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* delete_ = nullptr;
    QUndoStack history_;

    QPointF pressPoint_;
    ItemRef selection_;
    ItemRef dragged_;
    Grab grab_;
    Frame frame_;
};

} // namespace ksv::editor
