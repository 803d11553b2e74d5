/*
 * Turns mouse, menu and keyboard input on the scheme into recorded edits of the project model
 * shared through the setup. A command opens a dialog or asks a question first, and then hands a
 * change function to Commit, which records it, pushes it on the undo stack and repaints. A drag
 * works on a frame beside the model and is committed once, on release. Item indices start at 1 and
 * 0 means no item. Edits are refused while the process runs or a drag is in progress. The text and
 * reference dialogs call back into the editor to draw their unsaved record.
 */
#include "editor/scheme_editor.h"

#include "editor/device_dialog.h"
#include "editor/edit_operations.h"
#include "editor/frame_overlay.h"
#include "editor/interface_dialog.h"
#include "editor/reference_dialog.h"
#include "editor/text_dialog.h"
#include "editor/zone_dialog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QUndoCommand>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace ksv::editor {

// One step of the history: the edit was already made when it is pushed.
class SchemeEditor::ModelCommand final : public QUndoCommand {
public:
    // The command keeps a reference to the editor, so the history that owns the commands must not
    // outlive the editor.
    ModelCommand(SchemeEditor& editor, const QString& text, ModelEdit edit)
        : QUndoCommand(text), editor_(editor), edit_(std::move(edit)) {}

    // QUndoStack::push calls redo() at once. The first call is swallowed because Commit has
    // already changed the model; without that the edit would be applied twice.
    void redo() override {
        if (std::exchange(firstRedo_, false)) {
            return;
        }
        // The model is changed before HistoryStepped, which repaints from it.
        edit_.redo(editor_.model_);
        editor_.HistoryStepped();
    }
    void undo() override {
        edit_.undo(editor_.model_);
        editor_.HistoryStepped();
    }

private:
    SchemeEditor& editor_;
    ModelEdit edit_;
    bool firstRedo_ = true;
};

namespace {

// The pointer shape of a drag.
Qt::CursorShape DragCursor(DragMode mode) {
    // SetDragCursor handles None itself by unsetting the cursor, so the arrow at the end is just a
    // fallback.
    switch (mode) {
    case DragMode::Move:
        return Qt::SizeAllCursor;
    case DragMode::ResizeNwse:
        return Qt::SizeFDiagCursor;
    case DragMode::ResizeNesw:
        return Qt::SizeBDiagCursor;
    case DragMode::ResizeHorizontal:
        return Qt::SizeHorCursor;
    case DragMode::ResizeVertical:
        return Qt::SizeVerCursor;
    case DragMode::None:
        break;
    }
    return Qt::ArrowCursor;
}

// Checks that a remembered reference still points at an item, since the lists can shrink after it
// was taken. With three texts, indices 1 to 3 pass while 0 and 4 fail; kind None fails for any
// index.
bool Exists(const ProjectModel& model, ItemRef item) {
    switch (item.kind) {
    case ItemKind::Port:
        return item.index >= 1 && item.index <= model.Ports.count();
    case ItemKind::Object:
        return item.index >= 1 && item.index <= model.Objects.count();
    case ItemKind::Text:
        return item.index >= 1 && item.index <= model.Texts.count();
    case ItemKind::Reference:
        return item.index >= 1 && item.index <= model.References.count();
    case ItemKind::None:
        break;
    }
    return false;
}

// The hourglass while a dialog loads.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so one restore must match one set. A copy of this
    // object would restore twice, hence the deleted copy operations.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A dialog built under the wait cursor: filling its lists can take a moment.
template <typename Dialog, typename... Args> std::unique_ptr<Dialog> BuildDialog(Args&&... args) {
    // The object needs a name to live until the dialog is built. It is destroyed on return, so the
    // hourglass is gone before the caller runs the dialog.
    const WaitCursor loading;
    return std::make_unique<Dialog>(std::forward<Args>(args)...);
}

} // namespace

// The model reference is taken from the member setup_, not from the parameter, which has been
// moved from by then. The menus have to exist before the first UpdateCommands, which uses their
// actions without a null check.
SchemeEditor::SchemeEditor(SchemeEditorSetup setup, EditorServices services, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), model_(*setup_.model),
      services_(CompleteServices(std::move(services))) {
    frames_ = new FrameOverlay(setup_.surface);
    BuildContextMenu();
    BuildEditMenu();
    // Keeps ProjectChanged in step with the history: undoing back to the saved position makes the
    // project count as unchanged again. Both signals are needed, because saving moves the clean
    // mark without moving the index.
    const auto follow = [this] {
        model_.ProjectChanged = !history_.isClean();
        UpdateCommands();
    };
    connect(&history_, &QUndoStack::indexChanged, this, follow);
    connect(&history_, &QUndoStack::cleanChanged, this, follow);
    UpdateCommands();
}

SchemeEditor::~SchemeEditor() {
    // The history empties itself on the way out: no one follows it then.
    history_.disconnect(this);
    // Both menus were created without a parent, so they are deleted by hand.
    delete contextMenu_;
    delete editMenu_;
}

// The common gate for edits. A drag blocks them too, because a command could remove or renumber
// the item being dragged.
bool SchemeEditor::Editable() const {
    return !setup_.processRunning() && grab_.mode == DragMode::None;
}

void SchemeEditor::BuildContextMenu() {
    contextMenu_ = new QMenu();
    contextMenu_->setObjectName(QStringLiteral("ObjectMenu"));
    // Item numbers run from 1, and the same number indexes items_, the plan in ShowContextMenu and
    // the switch in RunCommand. Separators take a number as well, so that the plan can hide them.
    for (int item = 1; item <= kMenuItemCount; ++item) {
        QAction* action = nullptr;
        if (IsMenuSeparator(item)) {
            action = contextMenu_->addSeparator();
        } else {
            action = contextMenu_->addAction(MenuItemCaption(item));
            connect(action, &QAction::triggered, this, [this, item] { RunCommand(item); });
        }
        action->setObjectName(QStringLiteral("mnuObject%1").arg(item));
        items_[static_cast<std::size_t>(item)] = action;
    }
    // The tick is set afresh from the plan at each opening, so the toggle Qt makes on a click does
    // not last.
    items_[kNoPolling]->setCheckable(true);
}

void SchemeEditor::BuildEditMenu() {
    editMenu_ = new QMenu(QStringLiteral("П&равка"));
    editMenu_->setObjectName(QStringLiteral("mnuEdit"));
    undo_ = editMenu_->addAction(QStringLiteral("&Отменить"));
    undo_->setObjectName(QStringLiteral("mnuUndo"));
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = editMenu_->addAction(QStringLiteral("&Повторить"));
    redo_->setObjectName(QStringLiteral("mnuRedo"));
    redo_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    editMenu_->addSeparator();
    delete_ = editMenu_->addAction(QStringLiteral("&Удалить"));
    delete_->setObjectName(QStringLiteral("mnuDelete"));
    delete_->setShortcut(QKeySequence::Delete);
    // The gate is tested again here because UpdateCommands does not look at drags: the shortcut
    // stays enabled while the mouse holds an item.
    connect(undo_, &QAction::triggered, this, [this] {
        if (Editable()) {
            history_.undo();
        }
    });
    connect(redo_, &QAction::triggered, this, [this] {
        if (Editable()) {
            history_.redo();
        }
    });
    connect(delete_, &QAction::triggered, this, &SchemeEditor::DeleteSelection);
    // The keys work on the scheme even where the menu is not in a menu bar.
    setup_.surface->addActions({undo_, redo_, delete_});
}

// The process state is read at the moment of the call and not followed afterwards, which is
// another reason why the command handlers test it themselves.
void SchemeEditor::UpdateCommands() {
    const bool editable = !setup_.processRunning();
    undo_->setEnabled(editable && history_.canUndo());
    redo_->setEnabled(editable && history_.canRedo());
    const QString undoText = history_.undoText();
    const QString redoText = history_.redoText();
    // The name of the step is appended to the verb: after a move the item reads "Отменить
    // перемещение".
    undo_->setText(undoText.isEmpty() ? QStringLiteral("&Отменить")
                                      : QStringLiteral("&Отменить ") + undoText);
    redo_->setText(redoText.isEmpty() ? QStringLiteral("&Повторить")
                                      : QStringLiteral("&Повторить ") + redoText);
    delete_->setEnabled(editable && !selection_.isNone());
}

// To be called after the model got new contents: the recorded edits and remembered indices belong
// to the old ones.
void SchemeEditor::ProjectReplaced() {
    grab_ = {};
    selection_ = {};
    frames_->hideFrames();
    history_.clear();
    // Set by hand, because clearing an already empty history sends no signal, while Commit may
    // have raised the flag without pushing a step.
    model_.ProjectChanged = false;
    UpdateCommands();
}

// Marks the current position as the saved one; later undo and redo steps are measured against it
// through the clean state.
void SchemeEditor::ProjectSaved() {
    history_.setClean();
    UpdateCommands();
}

void SchemeEditor::Repaint() {
    setup_.canvas->RepaintProcess(false);
}

// The single path by which commands and drags change the model for good. The change must do all
// its work on the model it is given, so that undo can reverse it.
template <typename Change> void SchemeEditor::Commit(const QString& text, Change&& change) {
    // Recording also carries out the change, so the model is already new when the command is
    // pushed.
    ModelEdit edit = ModelEdit::Record(model_, std::forward<Change>(change));
    if (!edit.isEmpty()) {
        // The stack takes ownership of the command and drops any steps that could still have been
        // redone.
        history_.push(new ModelCommand(*this, text, std::move(edit)));
    }
    // Confirming without a change still counts as a change.
    model_.ProjectChanged = true;
    Repaint();
}

void SchemeEditor::HistoryStepped() {
    // Indices may point elsewhere now: nothing stays selected.
    model_.SelectedPort = 0;
    model_.SelectedObject = 0;
    model_.SelectedText = 0;
    model_.SelectedReference = 0;
    selection_ = {};
    frames_->hideFrames();
    Repaint();
    // Comes after the selection is cleared, so that the delete action is disabled.
    UpdateCommands();
}

// Unsetting the cursor, rather than setting an arrow, lets the surface show its parent's cursor
// again.
void SchemeEditor::SetDragCursor(DragMode mode) {
    if (mode == DragMode::None) {
        setup_.surface->unsetCursor();
    } else {
        setup_.surface->setCursor(DragCursor(mode));
    }
}

// ---- mouse ----

void SchemeEditor::schemeMousePress(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers) {
    // Stored before any check, because schemeDoubleClick looks for items at this point and ignores
    // its own argument.
    pressPoint_ = at;
    if (setup_.processRunning() || button != Qt::LeftButton || grab_.mode != DragMode::None) {
        return;
    }
    // A press on empty space also passes through here: it clears the selection and disables the
    // delete action, but starts no drag.
    const ItemRef hit = SelectAt(model_, at.x(), at.y());
    selection_ = hit;
    UpdateCommands();
    if (hit.isNone()) {
        return;
    }
    // The drag remembers its own item and frame apart from the selection; the release writes back
    // these two.
    dragged_ = hit;
    frame_ = ItemFrame(model_, hit);
    grab_ = GrabAt(hit.kind, frame_, at.x(), at.y());
    frames_->setFrames(QRectF(frame_.Left, frame_.Top, frame_.Width, frame_.Height), std::nullopt);
    SetDragCursor(grab_.mode);
}

void SchemeEditor::schemeMouseMove(QPointF at, Qt::MouseButtons buttons) {
    if (!(buttons & Qt::LeftButton) || grab_.mode == DragMode::None || setup_.processRunning()) {
        return;
    }
    // The frame is computed from the grab and the present pointer position, not from the previous
    // frame, so rounding cannot add up over many moves. The model stays untouched, which makes a
    // whole drag one history step.
    frame_ = DragTo(grab_, at.x(), at.y(), model_.MinItemWidth, model_.MinItemHeight);
    frames_->setFrames(QRectF(frame_.Left, frame_.Top, frame_.Width, frame_.Height), std::nullopt);
}

void SchemeEditor::schemeMouseRelease(QPointF at, Qt::MouseButton button, QPoint globalPos) {
    if (setup_.processRunning()) {
        return;
    }
    if (button == Qt::RightButton) {
        ShowContextMenu(at, globalPos);
        return;
    }
    if (button != Qt::LeftButton || grab_.mode == DragMode::None) {
        return;
    }
    SetDragCursor(DragMode::None);
    // Read before the grab is reset, since the name of the history step depends on it.
    const bool moved = grab_.mode == DragMode::Move;
    // Ends the drag before the commit, so that Editable no longer reports one in progress.
    grab_ = {};
    frames_->hideFrames();
    UpdateCommands();
    if (!Exists(model_, dragged_)) {
        return;
    }
    // A click without movement also gets here. If recording finds no difference, no history step
    // is added, yet Commit still marks the project as changed.
    const ItemRef item = dragged_;
    const Frame frame = frame_;
    Commit(moved ? QStringLiteral("перемещение") : QStringLiteral("изменение размера"),
           [&](ProjectModel& model) { WriteBack(model, item, frame); });
}

void SchemeEditor::schemeDoubleClick(QPointF) {
    if (!Editable()) {
        return;
    }
    const double x = pressPoint_.x();
    const double y = pressPoint_.y();
    // An object with Num of 0 or less opens the interface dialog, one with a positive Num the
    // device dialog.
    if (const int object = HitObject(model_, x, y); object != 0) {
        model_.SelectedObject = object;
        if (model_.Objects[object].Num <= 0) {
            EditInterface(object);
        } else {
            EditDevice(object);
        }
    }
    // Not an alternative to the object test: where a reference and an object overlap, its dialog
    // opens after the object's dialog has closed.
    if (const int reference = HitReference(model_, x, y); reference != 0) {
        model_.SelectedReference = reference;
        OpenReferenceDialog(reference);
    }
}

void SchemeEditor::schemeContextMenu(QPointF at, QPoint globalPos) {
    if (!setup_.processRunning()) {
        ShowContextMenu(at, globalPos);
    }
}

void SchemeEditor::ShowContextMenu(QPointF at, QPoint globalPos) {
    if (!Editable()) {
        return;
    }
    const ItemRef hit = SelectAt(model_, at.x(), at.y());
    selection_ = hit;
    // The point is kept only for clicks on empty space. AddDevice later centres the new device on
    // it.
    if (hit.isNone()) {
        model_.LastClickX = RoundHalfEven(at.x());
        model_.LastClickY = RoundHalfEven(at.y());
    }
    const ContextMenuPlan plan = PlanContextMenu(model_, hit, zonePropertiesEnabled_);
    // The plan's answer for this item is fed into the next plan, so its enabled state carries over
    // from one opening to the next.
    zonePropertiesEnabled_ = plan[kZoneProperties].enabled;
    for (int item = 1; item <= kMenuItemCount; ++item) {
        QAction* action = items_[static_cast<std::size_t>(item)];
        const MenuItemState& state = plan[static_cast<std::size_t>(item)];
        action->setVisible(state.visible);
        action->setEnabled(state.enabled);
        // Setting the tick does not emit triggered, so preparing the menu never runs the polling
        // command.
        if (action->isCheckable()) {
            action->setChecked(state.checked);
        }
    }
    UpdateCommands();
    services_.runMenu(*contextMenu_, globalPos);
}

// ---- commands ----

void SchemeEditor::RunCommand(int item) {
    // Tested again because the process may have started while the menu was open.
    if (!Editable()) {
        return;
    }
    // Edit commands look up their target in the model, where 0 means there is nothing to act on.
    // Add commands for texts and references pass 0 as the index instead.
    switch (item) {
    case kAddInterface:
        AddInterface();
        break;
    case kEditInterface:
        if (const int index = InterfaceForCommand(model_); index != 0) {
            EditInterface(index);
        }
        break;
    case kDeleteInterface:
        DeleteInterfaceCommand();
        break;
    case kAddDevice:
        AddDevice();
        break;
    case kEditDevice:
        if (const int index = DeviceForCommand(model_); index != 0) {
            EditDevice(index);
        }
        break;
    case kDeleteDevice:
        DeleteDeviceCommand();
        break;
    case kNoPolling:
        SwitchPolling();
        break;
    case kAddText:
        OpenTextDialog(0);
        break;
    case kEditText:
        if (const int index = TextForCommand(model_); index != 0) {
            OpenTextDialog(index);
        }
        break;
    case kDeleteText:
        DeleteTextCommand();
        break;
    case kAddReference:
        OpenReferenceDialog(0);
        break;
    case kEditReference:
        if (const int index = ReferenceForCommand(model_); index != 0) {
            OpenReferenceDialog(index);
        }
        break;
    case kDeleteReference:
        DeleteReferenceCommand();
        break;
    case kZoneProperties:
        ZoneProperties();
        break;
    default: // "Продолжить работу" only closes the menu
        break;
    }
}

// Focus returns to the scheme whether the dialog was accepted or cancelled.
int SchemeEditor::RunDialog(QDialog& dialog) {
    const int result = services_.runDialog(dialog);
    setup_.surface->setFocus();
    return result;
}

void SchemeEditor::AddInterface() {
    // Read once, so that the dialog and the later commit work with the same port.
    const int onPort = model_.SelectedPort;
    const auto dialog = BuildDialog<InterfaceDialog>(
        model_, *setup_.interfaceTypes, DialogMode::Add, onPort, 0, services_, setup_.surface);
    if (RunDialog(*dialog) != QDialog::Accepted) {
        return;
    }
    const InterfaceChoice choice = dialog->choice();
    Commit(QStringLiteral("добавление интерфейса"), [&](ProjectModel& model) {
        // The namespace is spelled out to reach the free function; the bare name would find this
        // member function.
        editor::AddInterface(model, *setup_.interfaceTypes, choice, onPort);
    });
}

void SchemeEditor::EditInterface(int index) {
    const auto dialog = BuildDialog<InterfaceDialog>(
        model_, *setup_.interfaceTypes, DialogMode::Edit, 0, index, services_, setup_.surface);
    if (RunDialog(*dialog) != QDialog::Accepted) {
        return;
    }
    const InterfaceChoice choice = dialog->choice();
    Commit(QStringLiteral("изменение интерфейса"), [&](ProjectModel& model) {
        editor::EditInterface(model, *setup_.interfaceTypes, index, choice);
    });
}

void SchemeEditor::DeleteInterfaceCommand() {
    const int index = InterfaceForCommand(model_);
    // The index is tested first, so no question is composed for a missing interface.
    if (index == 0 ||
        !services_.messages->askYesNo(setup_.surface, DeleteInterfaceQuestion(model_, index))) {
        return;
    }
    Commit(QStringLiteral("удаление интерфейса"),
           [&](ProjectModel& model) { model.DeleteInterfaceWithDevices(index); });
}

void SchemeEditor::AddDevice() {
    const auto dialog = BuildDialog<DeviceDialog>(model_, *setup_.catalogue, DialogMode::Add, 0,
                                                  setup_.testMode, services_, setup_.surface);
    if (RunDialog(*dialog) != QDialog::Accepted) {
        return;
    }
    ObjectRecord device = dialog->record();
    // The click becomes the centre of the device: a click at 200 with a width of 60 gives a left
    // edge of 170. Dividing by 2.0 keeps the half of an odd width until ToCoordinate converts the
    // result.
    device.Left = ToCoordinate(model_.LastClickX - device.Width / 2.0);
    device.Top = ToCoordinate(model_.LastClickY - device.Height / 2.0);
    Commit(QStringLiteral("добавление прибора"),
           [&](ProjectModel& model) { model.Objects.append(device); });
}

void SchemeEditor::EditDevice(int index) {
    const auto dialog =
        BuildDialog<DeviceDialog>(model_, *setup_.catalogue, DialogMode::Edit, index,
                                  setup_.testMode, services_, setup_.surface);
    if (RunDialog(*dialog) != QDialog::Accepted) {
        return;
    }
    const ObjectRecord device = dialog->record();
    // The whole record is overwritten, so the dialog must hand back the fields it does not show as
    // well.
    Commit(QStringLiteral("изменение прибора"),
           [&](ProjectModel& model) { model.Objects[index] = device; });
}

void SchemeEditor::DeleteDeviceCommand() {
    const int index = DeviceForCommand(model_);
    if (index == 0 ||
        !services_.messages->askYesNo(setup_.surface, DeleteDeviceQuestion(model_, index))) {
        return;
    }
    Commit(QStringLiteral("удаление прибора"),
           [&](ProjectModel& model) { DeleteDevice(model, index); });
}

void SchemeEditor::SwitchPolling() {
    const int index = DeviceForCommand(model_);
    if (index == 0) {
        return;
    }
    // The name describes what is about to happen, so it is chosen from the state before the
    // toggle.
    Commit(model_.Objects[index].IsSwitchedOff ? QStringLiteral("включение опроса")
                                               : QStringLiteral("отключение опроса"),
           [&](ProjectModel& model) { ToggleSwitchedOff(model, index); });
}

// Shared by texts and references. The member pointer picks the list and fixes the record type, and
// editIndex 0 means a new record. The editor passes itself to the dialog as the preview.
template <typename Dialog, typename Record>
void SchemeEditor::OpenRecordDialog(int editIndex, SlotList<Record> ProjectModel::*records,
                                    const QString& adding, const QString& changing) {
    const auto dialog =
        BuildDialog<Dialog>(model_, editIndex == 0 ? DialogMode::Add : DialogMode::Edit, editIndex,
                            *this, services_, setup_.surface);
    const int result = RunDialog(*dialog);
    // The dialog shows frames through showFrames while it is open and leaves them for this line to
    // remove.
    frames_->hideFrames();
    if (result != QDialog::Accepted) {
        // After a cancel the model needs no restoring, but the canvas may still show the last
        // preview.
        Repaint();
        return;
    }
    const Record record = dialog->record();
    if (editIndex == 0) {
        Commit(adding, [&](ProjectModel& model) { (model.*records).append(record); });
    } else {
        Commit(changing, [&](ProjectModel& model) { (model.*records)[editIndex] = record; });
    }
}

void SchemeEditor::OpenTextDialog(int editIndex) {
    OpenRecordDialog<TextDialog>(editIndex, &ProjectModel::Texts,
                                 QStringLiteral("добавление текста"),
                                 QStringLiteral("изменение текста"));
}

void SchemeEditor::DeleteTextCommand() {
    const int index = TextForCommand(model_);
    if (index == 0 || !services_.messages->askYesNo(setup_.surface, DeleteTextQuestion())) {
        return;
    }
    Commit(QStringLiteral("удаление текста"),
           [&](ProjectModel& model) { DeleteText(model, index); });
}

void SchemeEditor::OpenReferenceDialog(int editIndex) {
    OpenRecordDialog<ReferenceDialog>(editIndex, &ProjectModel::References,
                                      QStringLiteral("добавление ссылки"),
                                      QStringLiteral("изменение ссылки"));
}

void SchemeEditor::DeleteReferenceCommand() {
    const int index = ReferenceForCommand(model_);
    if (index == 0 || !services_.messages->askYesNo(setup_.surface, DeleteReferenceQuestion())) {
        return;
    }
    Commit(QStringLiteral("удаление ссылки"),
           [&](ProjectModel& model) { DeleteReference(model, index); });
}

void SchemeEditor::ZoneProperties() {
    const auto dialog = BuildDialog<ZoneDialog>(model_, services_, setup_.surface);
    if (RunDialog(*dialog) != QDialog::Accepted) {
        return;
    }
    const ZoneSettings settings = dialog->settings();
    // Zones count from 0, unlike the item lists. The clamp keeps the array index in range: with
    // four zones, -1 becomes 0 and 7 becomes 3.
    const int zone = std::clamp(model_.CurrentZone, 0, kZoneCount - 1);
    Commit(QStringLiteral("изменение свойств зоны"),
           [&](ProjectModel& model) { model.Zones[static_cast<std::size_t>(zone)] = settings; });
}

// The delete commands find their target through the model's Selected fields, so the editor's own
// selection is copied there first. Exists rejects an empty or outdated selection before anything
// is indexed.
void SchemeEditor::DeleteSelection() {
    if (!Editable() || !Exists(model_, selection_)) {
        return;
    }
    switch (selection_.kind) {
    case ItemKind::Port:
        model_.SelectedPort = selection_.index;
        DeleteInterfaceCommand();
        break;
    case ItemKind::Object:
        // A port chosen earlier is cleared, so that the model points at the object and not at
        // both.
        model_.SelectedPort = 0;
        model_.SelectedObject = selection_.index;
        if (model_.Objects[selection_.index].isInterface()) {
            DeleteInterfaceCommand();
        } else {
            DeleteDeviceCommand();
        }
        break;
    case ItemKind::Text:
        model_.SelectedText = selection_.index;
        DeleteTextCommand();
        break;
    case ItemKind::Reference:
        model_.SelectedReference = selection_.index;
        DeleteReferenceCommand();
        break;
    case ItemKind::None:
        break;
    }
}

// ---- preview ----

void SchemeEditor::previewText(const TextRecord& working, int editIndex) {
    if (editIndex >= 1 && editIndex <= model_.Texts.count()) {
        // The working record sits in the list just for the repaint and the stored one goes
        // straight back. Nothing is recorded in the history, and cancelling the dialog needs no
        // rollback.
        const TextRecord stored = std::exchange(model_.Texts[editIndex], working);
        Repaint();
        model_.Texts[editIndex] = stored;
        return;
    }
    // A new text has no place in the list yet. The scheme is drawn first and the scratch record,
    // addressed as index 0, on top of it; the other order would let the full repaint cover the
    // text.
    Repaint();
    model_.Texts.scratch() = working;
    setup_.canvas->RepaintText(0);
}

void SchemeEditor::previewReference(const ReferenceRecord& working, int editIndex) {
    if (editIndex >= 1 && editIndex <= model_.References.count()) {
        const ReferenceRecord stored = std::exchange(model_.References[editIndex], working);
        // A hidden reference is shown while it is being edited. The flag is changed in the
        // temporary copy, so the stored value returns with the next assignment.
        model_.References[editIndex].Visible = true;
        Repaint();
        model_.References[editIndex] = stored;
        return;
    }
    Repaint();
    model_.References.scratch() = working;
    // Applies to the scratch record alone; the dialog's own record keeps its Visible value.
    model_.References.scratch().Visible = true;
    setup_.canvas->RepaintReference(0, QString());
}

void SchemeEditor::showFrames(std::optional<QRectF> selection, std::optional<QRectF> graph) {
    frames_->setFrames(selection, graph);
}

QSize SchemeEditor::schemeSize() const {
    return setup_.canvas->viewSize();
}

} // namespace ksv::editor
