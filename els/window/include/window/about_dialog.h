#pragma once

#include <QDialog>

namespace els::window {

// "О программе Talisk Report Viewer".
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace els::window
