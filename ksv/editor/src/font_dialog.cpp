/*
 * Shows a modal font chooser with a live sample and turns its widgets back into a FontLook. The
 * constructor loads the initial font, connects the change signals and then runs UpdateSample once.
 * From then on each edit runs UpdateSample, which reads font(), restyles the sample and calls
 * Validate to switch the OK button. font() starts from the initial look, so whatever the dialog
 * does not edit comes back unchanged.
 */
#include "editor/font_dialog.h"

#include "dialog_support.h"

#include <editor/editor_services.h>
#include <editor/form_values.h>
#include <editor/text_form.h>
#include <project/field_limits.h>
#include <scheme/scheme_fonts.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ksv::editor {

namespace {

// The order is a code shared by the constructor and font(): bold adds 2 and italic adds 1.
// Reordering the names would select the wrong style in both directions.
const char16_t* const kStyles[] = {u"Обычный", u"Курсив", u"Полужирный", u"Полужирный курсив"};
// These are only suggestions; the size box is editable and takes other values.
const int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QIcon ColourIcon(std::int32_t colour) {
    QPixmap box(24, 12);
    box.fill(scheme::ToQColor(colour));
    QPainter painter(&box);
    painter.setPen(Qt::gray);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the 24 by 12
    // box is outlined as 23 by 11 to keep the right and bottom edges inside the pixmap.
    painter.drawRect(box.rect().adjusted(0, 0, -1, -1));
    return QIcon(box);
}

// Six significant digits without trailing zeros: 12 gives "12" and 8.25 gives "8.25". font()
// compares the size box with this text to see whether the user changed it, so both places have to
// format through this function.
QString SizeText(float points) {
    return QString::number(static_cast<double>(points), 'g', 6);
}

} // namespace

FontDialog::FontDialog(const FontLook& initial, std::function<void(int)> showHelp, QWidget* parent)
    : QDialog(parent), initial_(initial) {
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Шрифт"));
    setModal(true);

    name_ = new QFontComboBox(this);
    name_->setObjectName(QStringLiteral("FontName"));
    name_->setEditable(true);
    name_->lineEdit()->setMaxLength(kNameFieldLength);
    size_ = MakeList(QStringLiteral("FontSize"), this);
    size_->setEditable(true);
    for (const int points : kSizes) {
        size_->addItem(QString::number(points));
    }
    style_ = MakeList(QStringLiteral("FontStyle"), this);
    for (const char16_t* style : kStyles) {
        style_->addItem(QString::fromUtf16(style));
    }
    auto* effects = new QGroupBox(QStringLiteral("Видоизменение"), this);
    strikeout_ = new QCheckBox(QStringLiteral("&Зачеркнутый"), effects);
    strikeout_->setObjectName(QStringLiteral("FontStrikethrough"));
    underline_ = new QCheckBox(QStringLiteral("&Подчеркнутый"), effects);
    underline_->setObjectName(QStringLiteral("FontUnderline"));
    colour_ = MakeList(QStringLiteral("FontColor"), effects);
    for (const NamedColour& colour : FontColours()) {
        // The numeric colour is stored as item data, so loading and font() match by value and not
        // by the displayed name.
        colour_->addItem(ColourIcon(colour.colour), colour.name, colour.colour);
    }
    auto* effectsLayout = new QGridLayout(effects);
    effectsLayout->addWidget(strikeout_, 0, 0, 1, 2);
    effectsLayout->addWidget(underline_, 1, 0, 1, 2);
    effectsLayout->addWidget(Caption(QStringLiteral("&Цвет:"), colour_, effects), 2, 0);
    effectsLayout->addWidget(colour_, 2, 1);

    auto* sampleFrame = new QGroupBox(QStringLiteral("Образец"), this);
    sample_ = new QLabel(QStringLiteral("АаБбВв AaBbYyZz 0123"), sampleFrame);
    sample_->setObjectName(QStringLiteral("Sample"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumSize(220, 60);
    auto* sampleLayout = new QVBoxLayout(sampleFrame);
    sampleLayout->addWidget(sample_);

    auto* box = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    ok_ = box->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    box->button(QDialogButtonBox::Help)->setText(QStringLiteral("Справка"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(box, &QDialogButtonBox::helpRequested, this, [showHelp] { showHelp(kFontHelp); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(Caption(QStringLiteral("&Шрифт:"), name_, this), 0, 0);
    layout->addWidget(Caption(QStringLiteral("&Начертание:"), style_, this), 0, 1);
    layout->addWidget(Caption(QStringLiteral("&Размер:"), size_, this), 0, 2);
    layout->addWidget(name_, 1, 0);
    layout->addWidget(style_, 1, 1);
    layout->addWidget(size_, 1, 2);
    layout->addWidget(effects, 2, 0);
    layout->addWidget(sampleFrame, 2, 1, 1, 2);
    layout->addWidget(box, 3, 0, 1, 3);
    // The window keeps the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The callback is moved away here, so the Help button has to take its copy earlier and nothing
    // below may use showHelp.
    InstallHelpKey(this, kFontHelp, std::move(showHelp));

    // Name and size are set as text, not picked from the lists, so a font or a size such as 8.25
    // that has no list item is still shown.
    name_->setEditText(initial.FontName);
    size_->setEditText(SizeText(initial.FontSize));
    // Bold italic gives 2 + 1 = 3, the last style; plain gives 0.
    style_->setCurrentIndex((initial.FontBold ? 2 : 0) + (initial.FontItalic ? 1 : 0));
    strikeout_->setChecked(initial.FontStrikethrough);
    underline_->setChecked(initial.FontUnderline);
    const int colourItem = colour_->findData(initial.FontColor);
    // findData() returns -1 for a colour that is not in the list; the first item is then selected,
    // so that font() has item data to read.
    colour_->setCurrentIndex(colourItem >= 0 ? colourItem : 0);

    // Connected only after loading, so that UpdateSample does not run for each value while the
    // widgets are half filled.
    connect(name_, &QComboBox::editTextChanged, this, &FontDialog::UpdateSample);
    connect(size_, &QComboBox::editTextChanged, this, &FontDialog::UpdateSample);
    for (QComboBox* list : {style_, colour_}) {
        connect(list, &QComboBox::currentIndexChanged, this, &FontDialog::UpdateSample);
    }
    for (QCheckBox* check : {strikeout_, underline_}) {
        connect(check, &QCheckBox::toggled, this, &FontDialog::UpdateSample);
    }
    UpdateSample();
}

FontLook FontDialog::font() const {
    FontLook font = initial_;
    font.FontName = name_->currentText().trimmed();
    const QString size = size_->currentText().trimmed();
    // An untouched size keeps its stored value exactly; parsing the displayed text again could
    // lose digits beyond the sixth.
    if (size != SizeText(initial_.FontSize)) {
        font.FontSize = static_cast<float>(
            BoxNumber(QString(size).replace(QLatin1Char(','), QLatin1Char('.'))));
    }
    // Decodes the style index: 1 is italic only, 2 is bold only and 3 is both.
    font.FontBold = style_->currentIndex() >= 2;
    font.FontItalic = style_->currentIndex() % 2 == 1;
    font.FontStrikethrough = strikeout_->isChecked();
    font.FontUnderline = underline_->isChecked();
    font.FontColor = colour_->currentData().toInt();
    return font;
}

// Goes through font(), so the sample shows the very values the caller would receive on OK.
void FontDialog::UpdateSample() {
    const FontLook chosen = font();
    sample_->setFont(scheme::ToQFont(chosen));
    QPalette palette = sample_->palette();
    palette.setColor(QPalette::WindowText, scheme::ToQColor(chosen.FontColor));
    sample_->setPalette(palette);
    Validate();
}

void FontDialog::Validate() {
    const FontLook chosen = font();
    // The name arrives trimmed from font(), so a name made of spaces also disables OK.
    ok_->setEnabled(!chosen.FontName.isEmpty() && scheme::FontSizeUsable(chosen.FontSize));
}

} // namespace ksv::editor
