// The scheme editor put into the main window: on its drawing surface, with
// its "Правка" menu, following the window's project and run.
#pragma once

#include <editor/scheme_editor.h>

#include <memory>

namespace ksv::window {
class MainWindow;
}

namespace ksv {

// An editor for the window's project; it lives as long as the returned object
// and must go before the window.
std::unique_ptr<editor::SchemeEditor> AttachEditor(window::MainWindow& window,
                                                   editor::EditorServices services = {});

} // namespace ksv
