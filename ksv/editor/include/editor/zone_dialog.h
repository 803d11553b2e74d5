// The zone properties dialog (FormProp): the background picture of the zone
// shown and whether it is stretched to the window. It only reads the model;
// the editor stores the settings.
#pragma once

#include "editor/editor_services.h"

#include <project/project_model.h>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace ksv::editor {

// A picture file as the project keeps it: the bytes of a BMP file; empty
// with a reason when the file is no picture QImage can read.
struct LoadedPicture {
    QByteArray bmp;
    QString error;
};
LoadedPicture LoadPictureAsBmp(const QString& path);

class ZoneDialog : public QDialog {
    Q_OBJECT

public:
    ZoneDialog(const ProjectModel& model, const EditorServices& services,
               QWidget* parent = nullptr);

    // The settings "OK" stores for the zone shown.
    ZoneSettings settings() const;

private:
    void LoadPicture();
    void DeletePicture();

    EditorServices services_;
    QByteArray picture_;
    QLabel* file_ = nullptr;
    QCheckBox* stretch_ = nullptr;
    QToolButton* delete_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace ksv::editor
