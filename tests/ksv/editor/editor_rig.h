#pragma once

// The editor on a real drawing surface (offscreen), with questions, pickers, dialogs and
// the context menu answered by the test: mouse events at pixel positions go through the
// surface, a dialog runs the test's script while it is shown, the context menu triggers
// the item the test names.

#include "plant_fixture.h"

#include <editor/editor_services.h>
#include <editor/frame_overlay.h>
#include <editor/scheme_editor.h>
#include <window/scheme_surface.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace ksv::editor::testing {

class ScriptedMessages final : public EditorMessages {
public:
    bool askYesNo(QWidget*, const QString& question) override {
        questions.append(question);
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void warn(QWidget*, const QString& text) override { warnings.append(text); }
    void error(QWidget*, const QString& text) override { errors.append(text); }

    std::deque<bool> answers; // Yes / No, in order; No when none is left
    QStringList questions;
    QStringList warnings;
    QStringList errors;
};

class ScriptedPickers final : public EditorPickers {
public:
    std::optional<std::int32_t> chooseColour(QWidget*, std::int32_t initial) override {
        colourAsked.append(initial);
        return colour;
    }
    std::optional<FontLook> chooseFont(QWidget*, const FontLook& initial) override {
        fontAsked.append(initial);
        return font;
    }
    QString choosePictureFile(QWidget*) override { return picture; }

    std::optional<std::int32_t> colour; // none: cancelled
    std::optional<FontLook> font;
    QString picture;
    QList<std::int32_t> colourAsked;
    QList<FontLook> fontAsked;
};

// Sends one mouse event to the surface with the buttons held after it.
inline void SendMouse(QWidget* surface, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, at, surface->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
}

struct EditorRig {
    explicit EditorRig(QSize size = {800, 600})
        : canvas(plant.model, plant.catalogue, size), surface(canvas) {
        surface.resize(size);
        EditorServices services;
        services.messages = &messages;
        services.pickers = &pickers;
        services.showHelp = [this](int context) { helpShown.append(context); };
        services.runDialog = [this](QDialog& dialog) {
            dialog.show();
            dialogsSeen.append(dialog.objectName() + QLatin1Char(':') + dialog.windowTitle());
            if (dialogScript) {
                dialogScript(dialog);
            }
            if (dialog.isVisible()) {
                dialog.reject();
            }
            return dialog.result();
        };
        services.runMenu = [this](QMenu& menu, QPoint) {
            ++menusShown;
            if (menuItem > 0) {
                QAction* action = editor->menuAction(menuItem);
                if (action->isVisible() && action->isEnabled()) {
                    action->trigger();
                }
            }
            (void)menu;
        };
        SchemeEditorSetup setup;
        setup.model = &plant.model;
        setup.catalogue = &plant.catalogue;
        setup.interfaceTypes = &plant.types;
        setup.canvas = &canvas;
        setup.surface = &surface;
        setup.processRunning = [this] { return running; };
        editor = std::make_unique<SchemeEditor>(std::move(setup), services);
        surface.setInputHandler(editor.get());
        canvas.RepaintProcess(false);
    }

    // A left-button drag from `from` through `to`, released there.
    void Drag(QPointF from, QPointF to) {
        SendMouse(&surface, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(&surface, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        SendMouse(&surface, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(&surface, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void Click(QPointF at) { Drag(at, at); }
    // A right click at `at` that chooses context menu item `item` (0: none).
    void RightClick(QPointF at, int item) {
        menuItem = item;
        SendMouse(&surface, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        SendMouse(&surface, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        menuItem = 0;
    }
    void DoubleClick(QPointF at) {
        Click(at);
        SendMouse(&surface, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(&surface, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Runs the next dialogs with script (it may press OK or leave; the rig cancels).
    template <typename Dialog> void OnDialog(std::function<void(Dialog&)> script) {
        dialogScript = [script = std::move(script)](QDialog& dialog) {
            auto* typed = qobject_cast<Dialog*>(&dialog);
            ASSERT_NE(typed, nullptr) << dialog.objectName().toStdString();
            script(*typed);
        };
    }

    Plant plant;
    scheme::SchemeCanvas canvas;
    window::SchemeSurface surface;
    ScriptedMessages messages;
    ScriptedPickers pickers;
    bool running = false;
    int menuItem = 0;
    int menusShown = 0;
    QStringList dialogsSeen;
    QList<int> helpShown;
    std::function<void(QDialog&)> dialogScript;
    std::unique_ptr<SchemeEditor> editor;
};

// Presses a dialog's button by object name.
inline void Press(QWidget& dialog, const char* name) {
    auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
}

// A control of a dialog by object name.
template <typename Control> Control* Find(QWidget& dialog, const char* name) {
    auto* control = dialog.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace ksv::editor::testing
