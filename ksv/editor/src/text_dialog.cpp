/*
 * A modal dialog that edits one text record in a working copy and shows each change on the scheme
 * at once. The constructor builds the controls, fills them from the copy and connects them last,
 * so that filling them is not taken for user input. From then on a control writes its field and
 * calls Changed, which sends the copy to the preview. The first showing completes the loading and
 * draws the first preview. The model is held as a constant reference and just read; storing an
 * accepted record is left to the caller.
 */
#include "editor/text_dialog.h"

#include "appearance_controls.h"
#include "dialog_support.h"

#include <editor/text_form.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ksv::editor {

namespace {

// Builds one scroll bar with its range and start value already set; the caller connects it later.
QScrollBar* MakeBar(Qt::Orientation orientation, const QString& name, const QString& accessible,
                    const BarRange& range, QWidget* parent) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(name);
    bar->setAccessibleName(accessible);
    bar->setPageStep(kBarPageStep);
    bar->setSingleStep(1);
    const QSignalBlocker quiet(bar);
    // The range has to come before the value, because a scroll bar cuts its value to the current
    // range. With the default range of 0 to 99, a value of 300 would end up as 99.
    bar->setRange(range.minimum, range.maximum);
    bar->setValue(range.value);
    if (orientation == Qt::Horizontal) {
        bar->setMinimumWidth(160);
    } else {
        bar->setMinimumHeight(44);
    }
    return bar;
}

} // namespace

TextDialog::TextDialog(const ProjectModel& model, DialogMode mode, int editIndex,
                       SchemePreview& preview, const EditorServices& services, QWidget* parent)
    : QDialog(parent), model_(model), mode_(mode), editIndex_(editIndex), preview_(preview),
      services_(services) {
    setObjectName(QStringLiteral("FormText"));
    setModal(true);
    // An index outside the list turns an edit into an add: with three texts, index 4 gives a new
    // text.
    const bool editing =
        mode_ == DialogMode::Edit && editIndex_ >= 1 && editIndex_ <= model_.Texts.count();
    // The members are corrected as well, because Preview passes editIndex_ on and 0 there stands
    // for a text not yet in the list.
    if (!editing) {
        mode_ = DialogMode::Add;
        editIndex_ = 0;
    }
    // A copy, so cancelling the dialog leaves the stored text as it was.
    working_ = editing ? model_.Texts[editIndex_] : NewText(model_);
    setWindowTitle(editing ? QStringLiteral("Редактирование текста")
                           : QStringLiteral("Новый текст"));

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Общие свойства"));

    // Font.
    auto* fontFrame = new QGroupBox(QStringLiteral("Шрифт"), page);
    fontName_ = MakeFontNameLabel(QStringLiteral("FontName"), fontFrame);
    fontColour_ =
        new ColourSwatch(QStringLiteral("FontColor"), QStringLiteral("Цвет шрифта"), fontFrame);
    QToolButton* fontButton = MakeToolButton(QStringLiteral("Font"), QStringLiteral("Шрифт..."),
                                             QStringLiteral("Выбор шрифта"), fontFrame);
    QToolButton* fontColourButton =
        MakeToolButton(QStringLiteral("Color"), QStringLiteral("Цвет..."),
                       QStringLiteral("Выбор цвета"), fontFrame);
    auto* fontLayout = new QHBoxLayout(fontFrame);
    fontLayout->addWidget(fontName_, 1);
    fontLayout->addWidget(new QLabel(QStringLiteral("Цвет >>"), fontFrame));
    fontLayout->addWidget(fontColour_);
    fontLayout->addWidget(fontButton);
    fontLayout->addWidget(fontColourButton);

    // Border and fill.
    const auto makeBoxFrame = [page](const QString& title, const QString& name, QCheckBox*& check,
                                     ColourSwatch*& swatch, QToolButton*& button) {
        // The name is a prefix for the object names: "Ram" gives RamVisible, RamColor and
        // RamColorButton. The check box, swatch and button are returned through the reference
        // parameters.
        auto* frame = new QGroupBox(title, page);
        check = new QCheckBox(QStringLiteral("Видна"), frame);
        check->setObjectName(name + QStringLiteral("Visible"));
        check->setAccessibleName(title + QStringLiteral(" видна"));
        swatch = new ColourSwatch(name + QStringLiteral("Color"),
                                  QStringLiteral("Цвет: ") + title.toLower(), frame);
        button = MakeToolButton(name + QStringLiteral("ColorButton"), QStringLiteral("Цвет..."),
                                QStringLiteral("Выбор цвета"), frame);
        auto* layout = new QHBoxLayout(frame);
        layout->addWidget(check);
        layout->addStretch(1);
        layout->addWidget(new QLabel(QStringLiteral("Цвет >>"), frame));
        layout->addWidget(swatch);
        layout->addWidget(button);
        return frame;
    };
    // The buttons stay local because they are needed once more, for the connections at the end;
    // the check boxes and swatches are kept as members.
    QToolButton* borderButton = nullptr;
    QToolButton* fillButton = nullptr;
    QGroupBox* borderFrame = makeBoxFrame(QStringLiteral("Рамка"), QStringLiteral("Ram"), border_,
                                          borderColour_, borderButton);
    QGroupBox* fillFrame = makeBoxFrame(QStringLiteral("Заливка"), QStringLiteral("Zal"), fill_,
                                        fillColour_, fillButton);

    // Text and alignment.
    auto* textFrame = new QGroupBox(QStringLiteral("Текст"), page);
    text_ = new QPlainTextEdit(textFrame);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setAccessibleName(QStringLiteral("Текст"));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFixedSize(kNewTextWidth + 60, kNewTextHeight + 50);
    alignment_ = new QButtonGroup(this);
    alignment_->setExclusive(true);
    auto* alignmentRow = new QVBoxLayout;
    // Listed in the order shown on screen, which is not the order of the codes: the centre is 2
    // and the right is 1.
    const std::tuple<int, const char*, const char16_t*> alignments[] = {
        {0, "Left", u"Выравнивание по левому краю"},
        {2, "Center", u"Выравнивание по центру"},
        {1, "Right", u"Выравнивание по правому краю"}};
    for (const auto& [code, name, tip] : alignments) {
        QToolButton* button = MakeToolButton(QString::fromLatin1(name), QString(),
                                             QString::fromUtf16(tip), textFrame);
        button->setIcon(AlignmentIcon(code));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setCheckable(true);
        // The code serves as the button id, so idClicked delivers the value to store and showEvent
        // can find the button from the stored value.
        alignment_->addButton(button, code);
        alignmentRow->addWidget(button);
    }
    alignmentRow->addStretch(1);
    auto* textLayout = new QHBoxLayout(textFrame);
    textLayout->addWidget(text_, 1);
    textLayout->addLayout(alignmentRow);

    // Place and size.
    const QSize scheme = preview_.schemeSize();
    const TextBars bars = TextDialogBars(working_, scheme.width(), scheme.height(),
                                         model_.MinItemWidth, model_.MinItemHeight);
    auto* placeFrame = new QGroupBox(QStringLiteral("Положение, размер"), page);
    left_ = MakeBar(Qt::Horizontal, QStringLiteral("HPol"),
                    QStringLiteral("Положение по горизонтали"), bars.left, placeFrame);
    top_ = MakeBar(Qt::Vertical, QStringLiteral("VPol"), QStringLiteral("Положение по вертикали"),
                   bars.top, placeFrame);
    width_ = MakeBar(Qt::Horizontal, QStringLiteral("HRazm"), QStringLiteral("Ширина"), bars.width,
                     placeFrame);
    height_ = MakeBar(Qt::Vertical, QStringLiteral("VRazm"), QStringLiteral("Высота"), bars.height,
                      placeFrame);
    placeText_ = new QLabel(placeFrame);
    placeText_->setObjectName(QStringLiteral("PlaceText"));
    sizeText_ = new QLabel(placeFrame);
    sizeText_->setObjectName(QStringLiteral("SizeText"));
    // Each pair of bars: the horizontal one along the bottom, the vertical one at the side.
    auto* placeLayout = new QGridLayout(placeFrame);
    placeLayout->addWidget(new QLabel(QStringLiteral("Положение:"), placeFrame), 0, 0);
    placeLayout->addWidget(placeText_, 0, 1);
    placeLayout->addWidget(left_, 1, 0, 1, 2);
    placeLayout->addWidget(top_, 0, 2, 2, 1);
    placeLayout->addWidget(new QLabel(QStringLiteral("Размер:"), placeFrame), 2, 0);
    placeLayout->addWidget(sizeText_, 2, 1);
    placeLayout->addWidget(width_, 3, 0, 1, 2);
    placeLayout->addWidget(height_, 2, 2, 2, 1);
    placeLayout->setColumnStretch(1, 1);

    auto* pageLayout = new QGridLayout(page);
    pageLayout->addWidget(fontFrame, 0, 0, 1, 2);
    pageLayout->addWidget(borderFrame, 1, 0);
    pageLayout->addWidget(fillFrame, 1, 1);
    pageLayout->addWidget(textFrame, 2, 0);
    pageLayout->addWidget(placeFrame, 2, 1);

    const DialogButtons buttons = LayOutDialog(this, tabs, nullptr, kTextHelp, services_.showHelp);
    buttons.ok->setEnabled(true);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

    // Loading.
    text_->setPlainText(EditorText(working_.Text));
    border_->setChecked(working_.RamVisible);
    fill_->setChecked(working_.ZalVisible);
    ShowFont(fontName_, fontColour_, working_.Font);
    borderColour_->setColour(working_.RamColor);
    fillColour_->setColour(working_.ZalColor);
    // This already puts the frame on the scheme, before the dialog itself becomes visible.
    ShowFrame();

    // The text box and the record hold the text in different forms: EditorText converts on the way
    // in, StoredText on the way out.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        working_.Text = StoredText(text_->toPlainText());
        Changed();
    });
    connect(border_, &QCheckBox::toggled, this, [this](bool on) {
        working_.RamVisible = on;
        Changed();
    });
    connect(fill_, &QCheckBox::toggled, this, [this](bool on) {
        working_.ZalVisible = on;
        Changed();
    });
    // idClicked reports user clicks and not setChecked, so pressing the initial button in
    // showEvent does not come back here.
    connect(alignment_, &QButtonGroup::idClicked, this, [this](int code) {
        working_.Alignment = static_cast<std::int16_t>(code);
        Changed();
    });
    // Makes the handler for one bar. The inner function keeps a reference to the field inside
    // working_, so working_ must stay in place as long as the bars are connected. The cast is
    // exact only up to 32767, which the bar ranges have to respect.
    const auto barReaction = [this](std::int16_t& field) {
        return [this, &field](int value) {
            field = static_cast<std::int16_t>(value);
            // The frame and labels are refreshed even during loading, while Changed holds the
            // preview back until then.
            ShowFrame();
            Changed();
        };
    };
    connect(left_, &QScrollBar::valueChanged, this, barReaction(working_.Left));
    connect(top_, &QScrollBar::valueChanged, this, barReaction(working_.Top));
    connect(width_, &QScrollBar::valueChanged, this, barReaction(working_.Width));
    connect(height_, &QScrollBar::valueChanged, this, barReaction(working_.Height));
    const auto changed = [this] { Changed(); };
    // The font button and the font colour button share one colour: the second edits FontColor
    // inside the very font the first one edits, and both are given the same swatch.
    ConnectFontButton(fontButton, this, services_, working_.Font, fontName_, fontColour_, changed);
    ConnectColourButton(fontColourButton, this, services_, working_.Font.FontColor, fontColour_,
                        changed);
    ConnectColourButton(borderButton, this, services_, working_.RamColor, borderColour_, changed);
    ConnectColourButton(fillButton, this, services_, working_.ZalColor, fillColour_, changed);
}

// The work after the base call is done on the first showing only; the exchange clears loading_ and
// so also opens the way for Changed.
void TextDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!std::exchange(loading_, false)) {
        return;
    }
    // The group returns null for a code without a button. Such a record shows no alignment pressed
    // and keeps its value until the user picks one.
    if (QAbstractButton* pressed = alignment_->button(working_.Alignment)) {
        pressed->setChecked(true);
    }
    // Brings the text into its stored form even if the user never types, so an untouched text is
    // handled like an edited one.
    working_.Text = StoredText(text_->toPlainText());
    // The record takes the current zone even when an existing text is edited, so accepting the
    // dialog ties the text to the zone in view.
    working_.Frame = static_cast<std::int16_t>(model_.CurrentZone);
    Preview();
}

// Reads the working record and not the bars, so a field has to be written before this is called,
// as the bar handlers do.
void TextDialog::ShowFrame() {
    preview_.showFrames(QRectF(working_.Left, working_.Top, working_.Width, working_.Height),
                        std::nullopt);
    placeText_->setText(QStringLiteral("слева %1, сверху %2").arg(working_.Left).arg(working_.Top));
    sizeText_->setText(QStringLiteral("%1 × %2").arg(working_.Width).arg(working_.Height));
}

// Stays quiet until the first showing, when showEvent draws the first preview itself.
void TextDialog::Changed() {
    if (!loading_) {
        Preview();
    }
}

void TextDialog::Preview() {
    preview_.previewText(working_, editIndex_);
}

} // namespace ksv::editor
