/*
 * Lets the user set up a graph page on three tabs: a first page left to the derived dialog, one
 * for lines and grid, and one for title and caption. Each FontRow edits the font record it was
 * given, so a chosen font or colour lands in the page settings at once. The other widgets hold
 * their edits until dialogSettings gathers them over a copy of page_ and takeValues stores the
 * result. Stored fonts must pass through usableFont before the rows are built, because a row shows
 * its record on construction.
 */
#include "window/page_dialog.h"

#include "window/line_settings.h"

#include <graph/page_drawing.h>
#include <graph/screen_graph.h>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

namespace els::window {

namespace {

// These hints are joined with + and shown literally, so the percent marks reach the user as typed.
const QString kHint1 = QStringLiteral("Используйте в заголовке и  подписи::");
const QString kHint2 = QStringLiteral("%d1, %t1 - дата и время начала интервала");
const QString kHint3 = QStringLiteral("%d2, %t2 - дата и время окончания интервала");

// QFontDialog::getFont returns the initial font on cancel, so the ok flag is what tells a cancel
// from an accepted but unchanged font. The closure keeps the bare parent pointer, so the parent
// must outlive it.
FontChooser standardFontChooser(QWidget* parent) {
    return [parent](const QFont& initial) -> std::optional<QFont> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, parent, QStringLiteral("Шрифт"));
        return ok ? std::optional<QFont>(chosen) : std::nullopt;
    };
}

} // namespace

// The record is taken by reference and edited in place; it has to outlive the row. The name is a
// prefix for the object names, so "Grid" gives "GridFontName" and "GridFontButton".
FontRow::FontRow(FontLook& record, const QString& name, QWidget* parent)
    : QWidget(parent), record_(record) {
    name_ = new QLabel(this);
    name_->setObjectName(name + QStringLiteral("FontName"));
    name_->setFrameShape(QFrame::StyledPanel);
    name_->setMinimumWidth(120);
    auto* colourCaption = new QLabel(QStringLiteral("Цвет >>"), this);
    colour_ = window::colourField(this, name + QStringLiteral("FontColor"));
    colour_->setAccessibleName(QStringLiteral("Цвет шрифта"));
    fontButton_ = new QPushButton(QStringLiteral("Шрифт..."), this);
    fontButton_->setObjectName(name + QStringLiteral("FontButton"));
    colourButton_ = new QPushButton(QStringLiteral("Цвет..."), this);
    colourButton_->setObjectName(name + QStringLiteral("ColorButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(name_, 1);
    layout->addWidget(colourCaption);
    layout->addWidget(colour_);
    layout->addWidget(fontButton_);
    layout->addWidget(colourButton_);
    // The standard dialogs are installed before the buttons are connected, so a click finds a
    // chooser even if setChoosers is not called from outside.
    setChoosers(standardFontChooser(this),
                standardColourChooser(this, QStringLiteral("Цвет шрифта")));
    connect(fontButton_, &QPushButton::clicked, this, &FontRow::chooseFont);
    connect(colourButton_, &QPushButton::clicked, this, &FontRow::chooseColour);
    refresh();
}

// Replaces both dialogs at once. An empty function must not be passed, since the click handlers
// call the choosers without testing them.
void FontRow::setChoosers(FontChooser font, ColourChooser colour) {
    fontChooser_ = std::move(font);
    colourChooser_ = std::move(colour);
}

// Copies the record to the labels; it has to follow every change of record_, because nothing else
// updates them. The accessible name repeats the text so that a screen reader announces the current
// font.
void FontRow::refresh() {
    name_->setText(QStringLiteral("%1, %2").arg(record_.name, fontSizeText(record_.size)));
    name_->setAccessibleName(name_->text());
    showColour(colour_, record_.color);
}

// Opens the chooser on the font built from the record, and leaves the record untouched if it
// returns nothing.
void FontRow::chooseFont() {
    const std::optional<QFont> chosen = fontChooser_(graph::pageFont(record_));
    if (!chosen)
        return;
    // The font dialog has no colour: the record keeps its own.
    FontLook f = record_;
    f.name = chosen->family();
    // The size is read in fractional points, so 10.5 is not rounded to a whole number.
    f.size = float(chosen->pointSizeF());
    f.bold = chosen->bold();
    f.italic = chosen->italic();
    f.underline = chosen->underline();
    f.strikethrough = chosen->strikeOut();
    // Choosing the same font again ends here, with no write and no redraw.
    if (f == record_)
        return;
    record_ = f;
    refresh();
}

// An invalid QColor means the chooser was cancelled. The comparison is made on colourValue, the
// form in which the record stores its colour, so picking the present colour changes nothing.
void FontRow::chooseColour() {
    const QColor chosen = colourChooser_(graph::toColor(record_.color));
    if (!chosen.isValid() || colourValue(chosen) == record_.color)
        return;
    record_.color = colourValue(chosen);
    refresh();
}

// Edits one text block: visibility, text, alignment and font. A maxLength of 0 leaves the line
// edit at its default limit, as the caption does; the title passes 30.
TextBlockBox::TextBlockBox(const QString& title, const QString& checkCaption, TextBlockSpec& record,
                           int maxLength, const QString& name, QWidget* parent)
    : QGroupBox(title, parent), record_(record) {
    check_ = new QCheckBox(checkCaption, this);
    check_->setObjectName(name + QStringLiteral("Visible"));
    text_ = new QLineEdit(record.text, this);
    text_->setObjectName(name + QStringLiteral("Text"));
    // The text is already in the field here, and setMaxLength cuts it: with a limit of 30, a
    // stored text of 40 characters keeps its first 30, and values() returns the shortened one.
    if (maxLength > 0)
        text_->setMaxLength(maxLength);
    auto* textLabel = new QLabel(QStringLiteral("&Текст:"), this);
    textLabel->setBuddy(text_);
    // The group is exclusive by default and the button ids are the alignment constants themselves,
    // so checkedId() gives the value to store without a lookup.
    alignment_ = new QButtonGroup(this);
    const std::pair<int, QString> aligns[] = {{kAlignLeft, QStringLiteral("По левому краю")},
                                              {kAlignCentre, QStringLiteral("По центру")},
                                              {kAlignRight, QStringLiteral("По правому краю")}};
    // Runs parallel to aligns: both arrays must keep the same order, or a button gets the object
    // name of another alignment.
    const char* names[] = {"Left", "Center", "Right"};
    auto* alignLayout = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(name + QString::fromLatin1(names[i]));
        button->setText(aligns[i].second);
        button->setToolTip(aligns[i].second);
        button->setCheckable(true);
        alignment_->addButton(button, aligns[i].first);
        alignLayout->addWidget(button);
    }
    alignLayout->addStretch();
    // A stored alignment outside the range becomes centred. Without this, button() would return
    // null for an unknown id and the next call would dereference it.
    const int pending = record.alignment >= kAlignLeft && record.alignment <= kAlignRight
                            ? record.alignment
                            : kAlignCentre;
    alignment_->button(pending)->setChecked(true);
    font_ = new FontRow(record.font, name, this);
    auto* fontLabel = new QLabel(QStringLiteral("Шрифт:"), this);
    fontLabel->setBuddy(font_->fontButton());

    auto* form = new QFormLayout;
    form->addRow(textLabel, text_);
    form->addRow(QString(), alignLayout);
    form->addRow(fontLabel, font_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(check_);
    layout->addLayout(form);
    // The state is set before the signal is connected, so analyse() is called once by hand to
    // bring the other fields in line with it.
    check_->setChecked(record.visible);
    connect(check_, &QCheckBox::toggled, this, &TextBlockBox::analyse);
    analyse();
}

// Gives null for an alignment that has no button.
QToolButton* TextBlockBox::alignButton(int alignment) const {
    return qobject_cast<QToolButton*>(alignment_->button(alignment));
}

// Starts from the record because the font is edited there directly by the FontRow; only the three
// fields held in widgets are overwritten. Outer spaces of the text are dropped.
TextBlockSpec TextBlockBox::values() const {
    TextBlockSpec b = record_;
    b.visible = check_->isChecked();
    b.alignment = alignment_->checkedId();
    b.text = text_->text().trimmed();
    return b;
}

// Greys out the fields of a hidden block but does not clear them, so values() still returns its
// text and alignment and they are there when the block is switched on again.
void TextBlockBox::analyse() {
    const bool on = check_->isChecked();
    text_->setEnabled(on);
    for (QAbstractButton* b : alignment_->buttons())
        b->setEnabled(on);
    font_->setEnabled(on);
}

// The kind decides captions, button names and whether line thickness is offered. The page is
// edited through the caller's reference.
PageDialog::PageDialog(Kind kind, PageSettings& page, const QList<int>& loggedReferences,
                       PageJob job, QWidget* parent)
    : QDialog(parent), page_(page), job_(std::move(job)) {
    // Guarantees a folder store, so derived dialogs can use job_.folders without a null test.
    if (!job_.folders)
        job_.folders = std::make_shared<help::DialogFolders>();
    const bool print = kind == Kind::Print;
    // A font the device cannot use gives way to the device's own, in black.
    page_.font = graph::usableFont(page_.font);
    // Title and caption carry fonts of their own, apart from the grid font, and each needs the
    // same check before its row is created.
    page_.title.font = graph::usableFont(page_.title.font);
    page_.caption.font = graph::usableFont(page_.caption.font);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    // Stays empty here; PrintDialog lays out its printer details on it.
    first_ = new QWidget(tabs_);
    tabs_->addTab(first_, print ? QStringLiteral("Принтер") : QStringLiteral("Рисунок"));
    tabs_->setTabToolTip(0, print ? QStringLiteral("Параметры принтера")
                                  : QStringLiteral("Общие параметры рисунка"));

    // Page 2: line colours, grids and the grid font.
    auto* lines = new QWidget(tabs_);
    auto* linesBox = new QGroupBox(QStringLiteral("Параметры линий"), lines);
    auto* linesLayout = new QVBoxLayout(linesBox);
    thickness_ = new QComboBox(linesBox);
    thickness_->setObjectName(QStringLiteral("Combo5"));
    thickness_->addItems({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")});
    // Maps widths 1, 3, 5 to indexes 0, 1, 2. An even width goes down, 4 giving (4 + 1) / 2 - 1 =
    // 1 and so 3; the clamp turns 0 into the first entry and 9 into the last.
    thickness_->setCurrentIndex(std::clamp((page_.pix + 1) / 2 - 1, 0, 2));
    if (print) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Т&олщина (пикс.):"), linesBox);
        label->setBuddy(thickness_);
        row->addWidget(label);
        row->addWidget(thickness_);
        row->addStretch();
        linesLayout->addLayout(row);
    } else {
        // The hidden box still holds the width, which dialogSettings reads for both kinds.
        thickness_->hide();
    }
    colours_ = new LineColours(page_.colors, loggedReferences, linesBox);
    linesLayout->addWidget(colours_);

    auto* gridBox = new QGroupBox(QStringLiteral("Отображение сетки"), lines);
    vertical_ =
        new GridLinesBox(QStringLiteral("Вертикальные линии"),
                         {QStringLiteral("Combo1"), 5, 15, true, QStringLiteral("Combo2"), 3, 10},
                         QStringLiteral("Показать время"), gridBox);
    horizontal_ =
        new GridLinesBox(QStringLiteral("Горизонтальные линии"),
                         {QStringLiteral("Combo3"), 5, 15, false, QStringLiteral("Combo4"), 3, 10},
                         QStringLiteral("Показать значения"), gridBox);
    // The arguments are shown, count, dash and texts, the same four that dialogSettings reads
    // back.
    const GridSettings& g = page_.grid;
    vertical_->setValues(g.vVisible, g.vLin, g.vPix, g.time);
    horizontal_->setValues(g.hVisible, g.hLin, g.hPix, g.value);
    auto* fontBox = new QGroupBox(QStringLiteral("Шрифт"), gridBox);
    // Works on page_.font itself, which is why dialogSettings has no line for the grid font.
    gridFont_ = new FontRow(page_.font, QStringLiteral("Grid"), fontBox);
    auto* fontLayout = new QVBoxLayout(fontBox);
    fontLayout->addWidget(gridFont_);
    auto* gridLayout = new QGridLayout(gridBox);
    gridLayout->addWidget(vertical_, 0, 0);
    gridLayout->addWidget(horizontal_, 0, 1);
    gridLayout->addWidget(fontBox, 1, 0, 1, 2);
    auto* linesPage = new QVBoxLayout(lines);
    linesPage->addWidget(linesBox);
    linesPage->addWidget(gridBox);
    tabs_->addTab(lines, QStringLiteral("Линии"));
    tabs_->setTabToolTip(1, QStringLiteral("Свойства линий и сетки"));

    // Page 3: title and caption.
    auto* texts = new QWidget(tabs_);
    title_ = new TextBlockBox(QStringLiteral("Заголовок графика"),
                              print ? QStringLiteral("Печатать заголовок")
                                    : QStringLiteral("Отображать заголовок"),
                              page_.title, 30, QStringLiteral("Title"), texts);
    caption_ = new TextBlockBox(QStringLiteral("Подпись под графиком"),
                                print ? QStringLiteral("Печатать подпись")
                                      : QStringLiteral("Отображать подпись"),
                                page_.caption, 0, QStringLiteral("Caption"), texts);
    auto* hints =
        new QLabel(kHint1 + QLatin1Char('\n') + kHint2 + QLatin1Char('\n') + kHint3, texts);
    hints->setObjectName(QStringLiteral("Hints"));
    auto* textsPage = new QVBoxLayout(texts);
    textsPage->addWidget(title_);
    textsPage->addWidget(caption_);
    textsPage->addWidget(hints);
    textsPage->addStretch();
    tabs_->addTab(texts, QStringLiteral("Текст"));
    tabs_->setTabToolTip(2, QStringLiteral("Свойства заголовка и подписи под графиком"));

    // Only Cancel is connected here; the derived dialog must connect the preview and output
    // buttons to its own commands.
    preview_ = new QPushButton(QStringLiteral("Просмотр"), this);
    preview_->setObjectName(QStringLiteral("PreviewButton"));
    output_ =
        new QPushButton(print ? QStringLiteral("Печать") : QStringLiteral("Копирование"), this);
    output_->setObjectName(print ? QStringLiteral("PrintButton") : QStringLiteral("CopyButton"));
    output_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(preview_);
    buttons->addWidget(output_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    // Holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tabs_->setCurrentIndex(0);
}

// The choosers are copied, not moved, into each receiver, since several widgets share them.
void PageDialog::setChoosers(FontChooser font, ColourChooser colour) {
    colours_->setColourChooser(colour);
    for (FontRow* row : {gridFont_, title_->font(), caption_->font()})
        row->setChoosers(font, colour);
}

// Returns the settings as the widgets show them, without changing page_. Starting from a copy
// carries over whatever has no widget read here, such as the grid font.
PageSettings PageDialog::dialogSettings() const {
    PageSettings s = page_;
    s.colors = colours_->colours();
    // Reverses the mapping of the constructor: indexes 0, 1, 2 give 1, 3, 5.
    s.pix = thickness_->currentIndex() * 2 + 1;
    s.grid.vVisible = vertical_->shown();
    s.grid.vLin = vertical_->count();
    s.grid.vPix = vertical_->dash();
    s.grid.time = vertical_->texts();
    s.grid.hVisible = horizontal_->shown();
    s.grid.hLin = horizontal_->count();
    s.grid.hPix = horizontal_->dash();
    s.grid.value = horizontal_->texts();
    s.title = title_->values();
    s.caption = caption_->values();
    return s;
}

// The new value is complete before it is assigned, and page_ is overwritten in place, so the font
// records the rows refer to stay valid.
void PageDialog::takeValues() {
    page_ = dialogSettings();
}

void PageDialog::showError(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("ОШИБКА!"), text);
}

} // namespace els::window
