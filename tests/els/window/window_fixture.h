#pragma once

// The viewer's main window on real protocol files, and helpers to answer its modal
// windows.

#include "print_helpers.h"

#include <protocol_fixture.h>
#include <window/main_window.h>

#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace els::window::test {

// Runs `act` on the next modal dialog of type T as soon as it shows (from the event loop of
// its exec()), then gives up after a time-out.
template <typename T> void whenModal(std::function<void(T*)> act);
void whenModalWidget(std::function<bool(QWidget*)> act);

// Answers the next message box with its default button and keeps its title and text.
class MessageCatcher {
public:
    MessageCatcher();
    QString title() const { return seen_->title; }
    QString text() const { return seen_->text; }

private:
    struct Seen {
        QString title;
        QString text;
    };
    std::shared_ptr<Seen> seen_;
};

// Two days of a plant: 14 February 2009 10:00 to 10:10 and 15 February 2009.
struct TwoDays {
    explicit TwoDays(const QString& folder);
    QString first;
    QString second;
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // A window started with `commandLine`, shown.
    MainWindow& start(const QString& commandLine);
    // Waits for the end of the load under way; false on a time-out.
    bool waitForLoad(MainWindow& window);

    QTemporaryDir dir;
    QTemporaryDir temp;
    std::unique_ptr<TwoDays> days;
    std::unique_ptr<MainWindow> window;
    QString settingsPath;
};

template <typename T> void whenModal(std::function<void(T*)> act) {
    whenModalWidget([act](QWidget* w) {
        auto* dialog = qobject_cast<T*>(w);
        if (dialog == nullptr)
            return false;
        act(dialog);
        return true;
    });
}

} // namespace els::window::test
