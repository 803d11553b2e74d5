#pragma once

// Pieces the graph dialogs share: the twelve line colours with their references, a frame of
// grid lines ("не отображать" / "отображать", count, dash length, texts) and a colour field.

#include <reader/settings_file.h>

#include <QGroupBox>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace els::window {

ColorValue colourValue(const QColor& c);

// The colour dialog of the graph dialogs; null colour when cancelled.
using ColourChooser = std::function<QColor(const QColor&)>;
ColourChooser standardColourChooser(QWidget* parent, const QString& title);

// A small field that shows a colour, 345 twips wide.
QFrame* colourField(QWidget* parent, const QString& objectName);
void showColour(QFrame* field, ColorValue colour);

// The logged references that each of the twelve line colours draws, in ascending order:
// reference N takes colour ((N - 1) mod 12), as on the graph and in the legend.
std::array<QList<int>, 12> referencesByLine(const QList<int>& loggedReferences);

// "Линия:" twelve colour buttons, "Цвет:" their colours, "Ссылка:" the references whose line
// each colours; buttons that colour no logged reference are disabled.
class LineColours : public QWidget {
    Q_OBJECT
public:
    LineColours(const std::array<ColorValue, 12>& colours, const QList<int>& loggedReferences,
                QWidget* parent);

    const std::array<ColorValue, 12>& colours() const { return colours_; }
    QPushButton* button(int k) const { return buttons_[size_t(k)]; }
    QFrame* field(int k) const { return fields_[size_t(k)]; }
    QLabel* referenceLabel(int k) const { return references_[size_t(k)]; }
    void setColourChooser(ColourChooser chooser) { chooser_ = std::move(chooser); }

Q_SIGNALS:
    // A different colour was chosen.
    void changed();

private:
    void choose(int k);

    std::array<ColorValue, 12> colours_{};
    std::array<QPushButton*, 12> buttons_{};
    std::array<QFrame*, 12> fields_{};
    std::array<QLabel*, 12> references_{};
    ColourChooser chooser_;
};

// A list of numbers, optionally headed by "Авто" (0).
QComboBox* numberList(QWidget* parent, const QString& objectName, int from, int to, bool automatic);
// Shows `value` in a list of numbers, or the nearest number the list has.
void selectNumber(QComboBox* box, int value);

// One frame of grid lines: "не отображать" / "отображать", "Число линий:", "Размер
// элемента:" and the check box of its texts. Choosing "отображать" enables the rest
// (`AnalV`, `AnalH`).
class GridLinesBox : public QGroupBox {
    Q_OBJECT
public:
    struct Lists {
        QString countName;
        int countFrom;
        int countTo;
        bool automatic;
        QString dashName;
        int dashFrom;
        int dashTo;
    };
    GridLinesBox(const QString& title, const Lists& lists, const QString& textsCaption,
                 QWidget* parent);

    void setValues(bool visible, int count, int dash, bool texts);
    bool shown() const;
    int count() const;
    int dash() const;
    bool texts() const;

    QRadioButton* hideButton() const { return hide_; }
    QRadioButton* showButton() const { return show_; }
    QComboBox* countList() const { return count_; }
    QComboBox* dashList() const { return dash_; }
    QCheckBox* textsBox() const { return texts_; }

Q_SIGNALS:
    void changed();

private:
    void analyse();

    QRadioButton* hide_ = nullptr;
    QRadioButton* show_ = nullptr;
    QComboBox* count_ = nullptr;
    QComboBox* dash_ = nullptr;
    QCheckBox* texts_ = nullptr;
};

} // namespace els::window
