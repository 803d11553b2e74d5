/*
 * Joins a scheme editor and the main window in both directions: the editor receives the window's
 * model, canvas and surface, and the window receives the editor's input handler and menu. From
 * then on the window's signals tell the editor of project and command changes.
 */
#include "editor_wiring.h"

#include <window/main_window.h>

namespace ksv {

std::unique_ptr<editor::SchemeEditor> AttachEditor(window::MainWindow& window,
                                                   editor::EditorServices services) {
    editor::SchemeEditorSetup setup;
    setup.model = &window.model();
    setup.catalogue = &window.catalogue();
    setup.interfaceTypes = &window.interfaceTypes();
    setup.canvas = &window.canvas();
    setup.surface = window.surface();
    // Asks the runner at each call, so the editor sees the present state of the run.
    setup.processRunning = [&window] { return window.runner().flags().ProcessRunning.load(); };
    setup.testMode = window.startOptions().testMode;
    auto editor = std::make_unique<editor::SchemeEditor>(std::move(setup), std::move(services));
    window.surface()->setInputHandler(editor.get());
    window.InsertEditMenu(editor->editMenu());
    editor::SchemeEditor* attached = editor.get();
    // With the editor as receiver, Qt drops these connections when it is destroyed.
    QObject::connect(&window, &window::MainWindow::projectReplaced, attached,
                     &editor::SchemeEditor::ProjectReplaced);
    QObject::connect(&window, &window::MainWindow::projectSaved, attached,
                     &editor::SchemeEditor::ProjectSaved);
    QObject::connect(&window, &window::MainWindow::commandsChanged, attached,
                     &editor::SchemeEditor::UpdateCommands);
    return editor;
}

} // namespace ksv
