/*
 * Lets the user edit a working copy of a scheme reference on two tabs and shows the copy on the
 * scheme meanwhile. The constructor builds the pages, Load fills them, and only then are most
 * controls connected. Appearance, device and graph choices go straight into working_, and Changed
 * repaints the preview from it, while the protocol period, limits, channel and description stay in
 * their controls until entries() collects them. Validate judges those entries to enable OK, and
 * record() merges them with working_. Until the first showEvent the loading_ flag holds back both
 * validation and preview.
 */
#include "editor/reference_dialog.h"

#include "appearance_controls.h"
#include "dialog_support.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ksv::editor {

namespace {

// Item 0 of the points list means this many points, so item and count differ by 3 wherever they
// are converted.
constexpr int kFirstGraphPoint = 3;
constexpr int kLastGraphPoint = 100;
// More channels than any device type has: a damaged file's count is not listed.
constexpr int kMaxListedChannels = 999;

QCheckBox* MakeCheck(const QString& name, const QString& text, QWidget* parent) {
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(name);
    return check;
}

QLineEdit* MakeBox(const QString& name, const QString& accessible, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setMaximumWidth(90);
    return box;
}

// Sets the box without its toggled signal. Whoever needs the reaction calls it afterwards, as Load
// does with ProtocolToggled and RangeBoxesChanged.
void SetChecked(QCheckBox* box, bool checked) {
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void SetText(QLineEdit* box, const QString& text) {
    const QSignalBlocker quiet(box);
    box->setText(text);
}

} // namespace

ReferenceDialog::ReferenceDialog(const ProjectModel& model, DialogMode mode, int editIndex,
                                 SchemePreview& preview, const EditorServices& services,
                                 QWidget* parent)
    : QDialog(parent), model_(model), mode_(mode), editIndex_(editIndex), preview_(preview),
      services_(services) {
    setObjectName(QStringLiteral("FormRefr"));
    setModal(true);
    // Edit mode with an index outside the list falls back to adding. Index 0 then also tells the
    // preview that the record is a new one.
    if (mode_ != DialogMode::Edit || editIndex_ < 1 || editIndex_ > model_.References.count()) {
        mode_ = DialogMode::Add;
        editIndex_ = 0;
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    auto* referencePage = new QWidget(tabs_);
    referencePage->setObjectName(QStringLiteral("k0"));
    auto* protocolPage = new QWidget(tabs_);
    protocolPage->setObjectName(QStringLiteral("k1"));
    tabs_->addTab(referencePage, QStringLiteral("Ссылка"));
    tabs_->addTab(protocolPage, QStringLiteral("Протокол и график"));
    BuildReferencePage(referencePage);
    BuildProtocolPage(protocolPage);

    note_ = MakeNoteLabel(this);
    const DialogButtons buttons =
        LayOutDialog(this, tabs_, note_, kReferenceHelp, services_.showHelp);
    ok_ = buttons.ok;
    // OK merely closes the dialog as accepted; the caller fetches the outcome through record().
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

    // Must come before the connections below: Load fills the text and description boxes with plain
    // setters, which would otherwise run the handlers on a half-loaded dialog.
    Load();

    connect(device_, &QComboBox::currentIndexChanged, this, &ReferenceDialog::DeviceChosen);
    connect(channel_, &QComboBox::currentIndexChanged, this, &ReferenceDialog::Validate);
    connect(description_, &QLineEdit::textChanged, this, &ReferenceDialog::Validate);
    // The text is part of the picture, so it goes into working_ at once and the preview follows.
    // The description is not copied there and just triggers a validation.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        working_.Text = StoredText(text_->toPlainText());
        Changed();
    });
    connect(protocol_, &QCheckBox::toggled, this, &ReferenceDialog::ProtocolToggled);
    for (QComboBox* list : {hours_, minutes_, seconds_}) {
        connect(list, &QComboBox::currentIndexChanged, this, &ReferenceDialog::Validate);
    }
    for (QCheckBox* box : {rangeControl_, allowed_, warnings_}) {
        connect(box, &QCheckBox::toggled, this, &ReferenceDialog::RangeBoxesChanged);
    }
    // One number serves two ranges: the lower limit is where the allowed values begin and where
    // the lower warning range ends. The copy box shows it in that second place; the upper limit
    // below works likewise.
    connect(lowValue_, &QLineEdit::textChanged, this, [this](const QString& text) {
        lowValueCopy_->setText(text);
        Validate();
    });
    connect(highValue_, &QLineEdit::textChanged, this, [this](const QString& text) {
        highValueCopy_->setText(text);
        Validate();
    });
    for (QLineEdit* box : {lowDeadband_, highDeadband_, alarmDeadband_, alarmDelay_}) {
        connect(box, &QLineEdit::textChanged, this, &ReferenceDialog::Validate);
    }
    connect(graphMode_, &QComboBox::currentIndexChanged, this, &ReferenceDialog::GraphModeChosen);
    connect(graphPoints_, &QComboBox::currentIndexChanged, this, [this](int item) {
        // Item 7 means 10 points. With nothing selected (-1) the stored count stays as it is.
        if (item >= 0) {
            working_.GraphPoint = static_cast<std::int16_t>(item + kFirstGraphPoint);
        }
        Changed();
    });
    // Makes a handler that writes a check box into one field of working_. The handler keeps a
    // reference to the field, which holds because working_ is a member of the dialog and Load
    // assigns to it in place.
    const auto flag = [this](bool& field) {
        return [this, &field](bool on) {
            field = on;
            Changed();
        };
    };
    connect(border_, &QCheckBox::toggled, this, flag(working_.RamVisible));
    connect(minVisible_, &QCheckBox::toggled, this, flag(working_.MinVisible));
    connect(maxVisible_, &QCheckBox::toggled, this, flag(working_.MaxVisible));
    connect(timeGrid_, &QCheckBox::toggled, this, flag(working_.DrawTimeGrid));
}

// Creates and arranges the controls without giving them the record's values, which Load does
// later. The button handlers can be connected already here, since they run on a click and not
// while the dialog is filled.
void ReferenceDialog::BuildReferencePage(QWidget* page) {
    auto* deviceFrame = new QGroupBox(QStringLiteral("Прибор"), page);
    device_ = MakeList(QStringLiteral("DeviceSelection"), deviceFrame);
    device_->setAccessibleName(QStringLiteral("Прибор"));
    device_->setMinimumContentsLength(30);
    channel_ = MakeList(QStringLiteral("DeviceChannel"), deviceFrame);
    info_ = new QLabel(deviceFrame);
    info_->setObjectName(QStringLiteral("DeviceInfo"));
    info_->setFrameShape(QFrame::StyledPanel);
    info_->setFrameShadow(QFrame::Sunken);
    info_->setWordWrap(true);
    // Device texts are shown literally; without this QLabel would guess the format and could take
    // something like a tag in them for markup.
    info_->setTextFormat(Qt::PlainText);
    info_->setMinimumHeight(36);
    auto* deviceLayout = new QGridLayout(deviceFrame);
    deviceLayout->addWidget(device_, 0, 0);
    deviceLayout->addWidget(Caption(QStringLiteral("&Канал:"), channel_, deviceFrame), 0, 1);
    deviceLayout->addWidget(channel_, 0, 2);
    deviceLayout->addWidget(info_, 1, 0, 1, 3);
    deviceLayout->setColumnStretch(0, 1);

    auto* referenceFrame = new QGroupBox(QStringLiteral("Ссылка"), page);
    description_ = new QLineEdit(referenceFrame);
    description_->setObjectName(QStringLiteral("ReferenceId"));
    text_ = new QPlainTextEdit(referenceFrame);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setAccessibleName(QStringLiteral("Текст ссылки"));
    // A scroll bar that is always there keeps the text width, and with it the line wrapping, from
    // jumping as the text grows.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFixedHeight(90);
    fontName_ = MakeFontNameLabel(QStringLiteral("FontName"), referenceFrame);
    fontColour_ = new ColourSwatch(QStringLiteral("FontColor"), QStringLiteral("Цвет шрифта"),
                                   referenceFrame);
    fillColour_ = new ColourSwatch(QStringLiteral("ZalColor"), QStringLiteral("Цвет заливки"),
                                   referenceFrame);
    border_ = MakeCheck(QStringLiteral("RamVisible"), QStringLiteral("&Рамка:"), referenceFrame);
    borderColour_ =
        new ColourSwatch(QStringLiteral("RamColor"), QStringLiteral("Цвет рамки"), referenceFrame);
    QToolButton* fontButton = MakeToolButton(QStringLiteral("Font"), QStringLiteral("Шрифт..."),
                                             QStringLiteral("Выбор шрифта"), referenceFrame);
    QToolButton* fontColourButton =
        MakeToolButton(QStringLiteral("Color"), QStringLiteral("Цвет..."),
                       QStringLiteral("Выбор цвета шрифта"), referenceFrame);
    QToolButton* fillButton =
        MakeToolButton(QStringLiteral("ZalColorButton"), QStringLiteral("Цвет..."),
                       QStringLiteral("Выбор цвета заливки"), referenceFrame);
    QToolButton* borderButton =
        MakeToolButton(QStringLiteral("RamColorButton"), QStringLiteral("Цвет..."),
                       QStringLiteral("Выбор цвета рамки"), referenceFrame);
    auto* look = new QGridLayout;
    look->addWidget(new QLabel(QStringLiteral("Шрифт:"), referenceFrame), 0, 0);
    look->addWidget(fontName_, 0, 1, 1, 2);
    look->addWidget(fontButton, 0, 3);
    look->addWidget(new QLabel(QStringLiteral("Цвет >>"), referenceFrame), 1, 1);
    look->addWidget(fontColour_, 1, 2);
    look->addWidget(fontColourButton, 1, 3);
    look->addWidget(new QLabel(QStringLiteral("Заливка:"), referenceFrame), 2, 0);
    look->addWidget(new QLabel(QStringLiteral("Цвет >>"), referenceFrame), 2, 1);
    look->addWidget(fillColour_, 2, 2);
    look->addWidget(fillButton, 2, 3);
    look->addWidget(border_, 3, 0);
    look->addWidget(new QLabel(QStringLiteral("Цвет >>"), referenceFrame), 3, 1);
    look->addWidget(borderColour_, 3, 2);
    look->addWidget(borderButton, 3, 3);
    auto* referenceLayout = new QGridLayout(referenceFrame);
    referenceLayout->addWidget(Caption(QStringLiteral("&Описание:"), description_, referenceFrame),
                               0, 0);
    referenceLayout->addWidget(description_, 0, 1);
    referenceLayout->addWidget(text_, 1, 0, 1, 2);
    referenceLayout->addLayout(look, 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(deviceFrame);
    layout->addWidget(referenceFrame);

    const auto changed = [this] { Changed(); };
    // The font picker can change the colour as well as the font, so it gets the font colour's
    // swatch in addition to the name label. The colour button next to it edits the same
    // Font.FontColor field.
    ConnectFontButton(fontButton, this, services_, working_.Font, fontName_, fontColour_, changed);
    ConnectColourButton(fontColourButton, this, services_, working_.Font.FontColor, fontColour_,
                        changed);
    ConnectColourButton(fillButton, this, services_, working_.ZalColor, fillColour_, changed);
    ConnectColourButton(borderButton, this, services_, working_.RamColor, borderColour_, changed);
}

// Besides laying out the page, this gathers controls into periodLabels_, rangeLabels_ and
// graphControls_. ProtocolToggled, RangeBoxesChanged and GraphModeChosen use these lists to enable
// or grey out a group, so a new control of a group has to be added to its list.
void ReferenceDialog::BuildProtocolPage(QWidget* page) {
    auto* periodFrame = new QWidget(page);
    protocol_ = MakeCheck(QStringLiteral("isProtocolData"),
                          QStringLiteral("&Протоколировать данные через:"), periodFrame);
    hours_ = MakeList(QStringLiteral("ProtocolHours"), periodFrame);
    minutes_ = MakeList(QStringLiteral("ProtocolMinutes"), periodFrame);
    seconds_ = MakeList(QStringLiteral("ProtocolSeconds"), periodFrame);
    auto* periodLayout = new QHBoxLayout(periodFrame);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    periodLayout->addWidget(protocol_);
    for (const auto& [list, caption] :
         {std::pair{hours_, QStringLiteral("час.")}, std::pair{minutes_, QStringLiteral("мин.")},
          std::pair{seconds_, QStringLiteral("сек.")}}) {
        QLabel* label = Caption(caption, list, periodFrame);
        // Has to follow Caption, which names the list after the bare unit. The longer name tells a
        // screen reader which period the unit belongs to.
        list->setAccessibleName(QStringLiteral("Период протоколирования, ") + caption);
        periodLayout->addWidget(list);
        periodLayout->addWidget(label);
        periodLabels_ << label;
    }
    periodLayout->addStretch(1);

    auto* rangeFrame = new QGroupBox(page);
    rangeControl_ = MakeCheck(QStringLiteral("isCheckIntevals"),
                              QStringLiteral("&Включить контроль диапазонов"), rangeFrame);
    allowed_ =
        MakeCheck(QStringLiteral("Check3"), QStringLiteral("&Допустимые значения:"), rangeFrame);
    warnings_ = MakeCheck(QStringLiteral("hasDeadbands"),
                          QStringLiteral("Пре&дупреждать о значениях:"), rangeFrame);
    lowValue_ =
        MakeBox(QStringLiteral("LowValue"), QStringLiteral("Допустимые значения от"), rangeFrame);
    highValue_ =
        MakeBox(QStringLiteral("HighValue"), QStringLiteral("Допустимые значения до"), rangeFrame);
    lowDeadband_ = MakeBox(QStringLiteral("LowDeadband"),
                           QStringLiteral("Нижнее предупреждение от"), rangeFrame);
    lowValueCopy_ = MakeBox(QStringLiteral("LowValueCopy"),
                            QStringLiteral("Нижнее предупреждение до"), rangeFrame);
    highValueCopy_ = MakeBox(QStringLiteral("HighValueCopy"),
                             QStringLiteral("Верхнее предупреждение от"), rangeFrame);
    highDeadband_ = MakeBox(QStringLiteral("HighDeadband"),
                            QStringLiteral("Верхнее предупреждение до"), rangeFrame);
    // The copies only mirror the limits. They are disabled here and left out of RangeBoxesChanged,
    // so they stay grey even when the boxes around them become active.
    for (QLineEdit* copy : {lowValueCopy_, highValueCopy_}) {
        copy->setReadOnly(true);
        copy->setEnabled(false);
    }
    // Creates a label and registers it in rangeLabels_ in one go, so that the words between the
    // boxes turn grey together with them.
    const auto label = [&](const QString& text) {
        auto* l = new QLabel(text, rangeFrame);
        rangeLabels_ << l;
        return l;
    };
    auto* rangeLayout = new QGridLayout(rangeFrame);
    rangeLayout->addWidget(rangeControl_, 0, 0, 1, 5);
    rangeLayout->addWidget(allowed_, 1, 0);
    rangeLayout->addWidget(label(QStringLiteral("от")), 1, 1);
    rangeLayout->addWidget(lowValue_, 1, 2);
    rangeLayout->addWidget(label(QStringLiteral("до")), 1, 3);
    rangeLayout->addWidget(highValue_, 1, 4);
    // Row 2 is the warning range below the allowed values, from the low deadband up to the lower
    // limit; row 3 is the one above them, from the upper limit to the high deadband.
    rangeLayout->addWidget(warnings_, 2, 0);
    rangeLayout->addWidget(label(QStringLiteral("от")), 2, 1);
    rangeLayout->addWidget(lowDeadband_, 2, 2);
    rangeLayout->addWidget(label(QStringLiteral("до")), 2, 3);
    rangeLayout->addWidget(lowValueCopy_, 2, 4);
    rangeLayout->addWidget(label(QStringLiteral("от")), 3, 1);
    rangeLayout->addWidget(highValueCopy_, 3, 2);
    rangeLayout->addWidget(label(QStringLiteral("до")), 3, 3);
    rangeLayout->addWidget(highDeadband_, 3, 4);

    // Against a value that hovers on a limit: one alarm instead of one per poll.
    auto* holdFrame = new QGroupBox(QStringLiteral("Тревога"), page);
    alarmDeadband_ = MakeBox(QStringLiteral("AlarmDeadband"),
                             QStringLiteral("Зона нечувствительности"), holdFrame);
    alarmDeadband_->setWhatsThis(
        QStringLiteral("Насколько значение должно вернуться внутрь границы (в единицах "
                       "значения), чтобы считаться вернувшимся: значение, колеблющееся у "
                       "границы, даёт одну тревогу, а не тревогу при каждом опросе. Пусто или "
                       "0 — возврат на самой границе."));
    alarmDelay_ =
        MakeBox(QStringLiteral("AlarmDelay"), QStringLiteral("Задержка тревоги"), holdFrame);
    alarmDelay_->setWhatsThis(
        QStringLiteral("Сколько секунд новое состояние значения (в норме, предупреждение, вне "
                       "диапазона) должно продержаться, прежде чем будет принято и вызовет "
                       "сообщение; действует в обе стороны. Пусто или 0 — сразу."));
    QLabel* deadbandCaption =
        Caption(QStringLiteral("Зона &нечувствительности:"), alarmDeadband_, holdFrame);
    QLabel* delayCaption = Caption(QStringLiteral("Задер&жка тревоги:"), alarmDelay_, holdFrame);
    auto* unitsCaption = new QLabel(QStringLiteral("в единицах значения"), holdFrame);
    auto* secondsCaption = new QLabel(QStringLiteral("сек."), holdFrame);
    // Enabled with the range boxes.
    rangeLabels_ << deadbandCaption << delayCaption << unitsCaption << secondsCaption;
    auto* holdLayout = new QGridLayout(holdFrame);
    holdLayout->addWidget(deadbandCaption, 0, 0);
    holdLayout->addWidget(alarmDeadband_, 0, 1);
    holdLayout->addWidget(unitsCaption, 0, 2);
    holdLayout->addWidget(delayCaption, 1, 0);
    holdLayout->addWidget(alarmDelay_, 1, 1);
    holdLayout->addWidget(secondsCaption, 1, 2);
    holdLayout->setColumnStretch(3, 1);

    auto* graphFrame = new QGroupBox(QStringLiteral("График"), page);
    graphMode_ = MakeList(QStringLiteral("GraphMode"), graphFrame);
    graphMode_->setAccessibleName(QStringLiteral("График"));
    graphPoints_ = MakeList(QStringLiteral("GraphPoints"), graphFrame);
    graphColour_ =
        new ColourSwatch(QStringLiteral("GraphColor"), QStringLiteral("Цвет графика"), graphFrame);
    valueColour_ =
        new ColourSwatch(QStringLiteral("ValColor"),
                         QStringLiteral("Цвет шкалы времени и мин./макс. значений"), graphFrame);
    QToolButton* graphColourButton =
        MakeToolButton(QStringLiteral("GraphColorButton"), QStringLiteral("Цвет..."),
                       QStringLiteral("Выбор цвета графика"), graphFrame);
    QToolButton* valueColourButton =
        MakeToolButton(QStringLiteral("ValColorButton"), QStringLiteral("Цвет..."),
                       QStringLiteral("Выбор цвета подписей графика"), graphFrame);
    minVisible_ = MakeCheck(QStringLiteral("MinVisible"),
                            QStringLiteral("Отображать м&ин. значение"), graphFrame);
    maxVisible_ = MakeCheck(QStringLiteral("MaxVisible"),
                            QStringLiteral("Отображать м&акс. значение"), graphFrame);
    timeGrid_ =
        MakeCheck(QStringLiteral("DrawTimeGrid"), QStringLiteral("&Шкала времени"), graphFrame);
    QLabel* pointsCaption =
        Caption(QStringLiteral("&Число точек графика:"), graphPoints_, graphFrame);
    auto* graphColourCaption = new QLabel(QStringLiteral("Цвет >>"), graphFrame);
    auto* valueColourCaption = new QLabel(QStringLiteral("Цвет >>"), graphFrame);
    auto* graphLayout = new QGridLayout(graphFrame);
    graphLayout->addWidget(graphMode_, 0, 0, 1, 4);
    graphLayout->addWidget(pointsCaption, 1, 0);
    graphLayout->addWidget(graphPoints_, 1, 1);
    graphLayout->addWidget(graphColourCaption, 1, 2);
    graphLayout->addWidget(graphColour_, 1, 3);
    graphLayout->addWidget(graphColourButton, 1, 4);
    graphLayout->addWidget(minVisible_, 2, 0);
    graphLayout->addWidget(maxVisible_, 3, 0);
    graphLayout->addWidget(timeGrid_, 4, 0);
    graphLayout->addWidget(valueColourCaption, 2, 2);
    graphLayout->addWidget(valueColour_, 2, 3);
    graphLayout->addWidget(valueColourButton, 2, 4);
    // The mode list itself is not in this group, otherwise switching the graph off would leave no
    // way to switch it on again.
    graphControls_ << graphPoints_ << pointsCaption << graphColour_ << graphColourCaption
                   << graphColourButton << valueColour_ << valueColourCaption << valueColourButton
                   << minVisible_ << maxVisible_ << timeGrid_;

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(periodFrame);
    layout->addWidget(rangeFrame);
    layout->addWidget(holdFrame);
    layout->addWidget(graphFrame);
    layout->addStretch(1);

    const auto changed = [this] { Changed(); };
    ConnectColourButton(graphColourButton, this, services_, working_.GraphColor, graphColour_,
                        changed);
    ConnectColourButton(valueColourButton, this, services_, working_.ValColor, valueColour_,
                        changed);
}

// Fills the lists first, then takes the record and carries it into the controls. The setters here
// trigger no reactions, so the handlers are called by hand where one control depends on another.
// Their calls to Validate and Changed do nothing yet, because loading_ is still true.
void ReferenceDialog::Load() {
    // The period lists begin at 0, so an item's index is also its number; entries() passes the
    // index on as hours, minutes or seconds.
    FillList(hours_, NumberItems(0, 12));
    FillList(minutes_, NumberItems(0, 60));
    FillList(seconds_, NumberItems(0, 60));
    FillList(graphPoints_, NumberItems(kFirstGraphPoint, kLastGraphPoint));
    FillList(graphMode_, GraphModeItems());
    // Kept as a member because DeviceChosen needs it later to turn a list item back into a device
    // index.
    devices_ = ReferenceDevices(model_);
    FillList(device_, devices_.items);

    const bool editing = mode_ == DialogMode::Edit;
    // A copy: what the user changes reaches the model only if the caller stores record().
    working_ = editing ? model_.References[editIndex_] : NewReference(model_);
    setWindowTitle(editing ? QStringLiteral("Изменение ссылки") : QStringLiteral("Новая ссылка"));
    text_->setPlainText(EditorText(working_.Text));
    description_->setText(working_.Description);
    SetChecked(border_, working_.RamVisible);
    SetListIndex(device_, editing ? devices_.itemOf(working_.Num) : 0);
    // Refills the channel list and leaves it without a selection unless the device has a single
    // channel. The stored channel can therefore be selected only after this call.
    DeviceChosen();
    if (editing) {
        // Channels count from 1 and items from 0. A stored channel 0 becomes -1, that is, no
        // selection.
        SetListIndex(channel_, working_.Channel - 1);
    }
    const ProtocolPeriod period = ProtocolPeriodOf(working_.Interval);
    // A part of the period that has no value leaves its list without a selection instead of
    // showing 0.
    SetListIndex(hours_, period.hours.value_or(-1));
    SetListIndex(minutes_, period.minutes.value_or(-1));
    SetListIndex(seconds_, period.seconds.value_or(-1));
    SetChecked(protocol_, period.on);
    ProtocolToggled();
    SetChecked(rangeControl_, working_.Diapason1);
    SetChecked(allowed_, working_.Diapason2);
    SetChecked(warnings_, working_.Diapason3);
    // Lower and upper limits are passed with different markers for an unset value. The two alarm
    // values use 0, in line with their hints, where an empty box and 0 mean the same.
    SetText(lowValue_, LimitText(working_.Value1, kLowerLimitUnset));
    SetText(highValue_, LimitText(working_.Value2, kUpperLimitUnset));
    SetText(lowDeadband_, LimitText(working_.Value3, kLowerLimitUnset));
    SetText(highDeadband_, LimitText(working_.Value4, kUpperLimitUnset));
    SetText(alarmDeadband_, LimitText(working_.Deadband, 0.0));
    SetText(alarmDelay_, LimitText(working_.AlarmDelay, 0.0));
    // The handlers that mirror the limits are not connected yet, so the copies are set by hand.
    lowValueCopy_->setText(lowValue_->text());
    highValueCopy_->setText(highValue_->text());
    RangeBoxesChanged();
    // A stored mode outside 0 to 5 is brought to the nearest end. GraphModeChosen reads the list
    // and writes that mode back into working_, so a stored 9 goes on as 5.
    SetListIndex(graphMode_, std::clamp<int>(working_.Graph, 0, 5));
    GraphModeChosen();
    // The inverse of the handler in the constructor: 10 points select item 7.
    SetListIndex(graphPoints_, working_.GraphPoint - kFirstGraphPoint);
    graphColour_->setColour(working_.GraphColor);
    valueColour_->setColour(working_.ValColor);
    SetChecked(minVisible_, working_.MinVisible);
    SetChecked(maxVisible_, working_.MaxVisible);
    SetChecked(timeGrid_, working_.DrawTimeGrid);
    ShowFont(fontName_, fontColour_, working_.Font);
    fillColour_->setColour(working_.ZalColor);
    borderColour_->setColour(working_.RamColor);
    ShowFrames();
    // A reference's fill is always drawn once it has passed this dialog.
    working_.ZalVisible = true;
}

void ReferenceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // exchange returns the old flag and clears it in the same step, so the rest runs on the first
    // showing only. From here on Validate and Changed take effect.
    if (!std::exchange(loading_, false)) {
        return;
    }
    // Passes the text through the box once, so that it has the stored form of line ends even if
    // the user never touches it.
    working_.Text = StoredText(text_->toPlainText());
    // The reference belongs to the zone on display, whatever its record said before.
    working_.Frame = static_cast<std::int16_t>(model_.CurrentZone);
    // The validation that Load had to skip; it settles the state of OK before the user does
    // anything. The call after it paints the first preview.
    Validate();
    Changed();
}

// Brings the info text, working_.Num and the channel list in line with the selected device. Load
// calls it directly, later the list's signal does.
void ReferenceDialog::DeviceChosen() {
    const int item = ListIndex(device_).value_or(0);
    // Item 0 stands for no device, so item n is entry n - 1 of the device array. No selection, or
    // an item beyond the array, is treated as no device too.
    const int device =
        item >= 1 && item <= devices_.devices.size() ? devices_.devices.at(item - 1) : 0;
    if (device == 0) {
        info_->clear();
        working_.Num = 0;
        FillList(channel_, {});
        channel_->setEnabled(false);
    } else {
        info_->setText(DeviceInfoText(model_, device));
        working_.Num = static_cast<std::int16_t>(device);
        // The clamp also turns a negative channel count into 0 before the list is made.
        const int channels =
            std::clamp<int>(model_.Objects[device].MaxChannel, 0, kMaxListedChannels);
        // The old channel is dropped with the old items, so after changing to a device with
        // several channels the user has to choose one again.
        FillList(channel_, NumberItems(1, channels));
        // With one channel there is nothing to choose, so it is selected and the list locked. The
        // order matters: FillList above has just cleared the selection.
        if (channels == 1) {
            SetListIndex(channel_, 0);
            channel_->setEnabled(false);
        } else {
            channel_->setEnabled(true);
        }
    }
    Validate();
}

// Switching the protocol off greys out the period but keeps the selected numbers, so they are back
// when it is switched on again. Validation has to follow, because the check box is one of the
// entries it judges.
void ReferenceDialog::ProtocolToggled() {
    const bool on = protocol_->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(hours_), static_cast<QWidget*>(minutes_),
                             static_cast<QWidget*>(seconds_)}) {
        control->setEnabled(on);
    }
    for (QWidget* label : periodLabels_) {
        label->setEnabled(on);
    }
    Validate();
}

// The enabling is nested: the main box opens the two boxes under it, and the numbers need both the
// main box and the one for allowed values. The warnings box has no effect on what is enabled; its
// state goes into the entries. Greyed boxes keep their texts, and entries() still reports them
// along with the flags.
void ReferenceDialog::RangeBoxesChanged() {
    const bool control = rangeControl_->isChecked();
    allowed_->setEnabled(control);
    warnings_->setEnabled(control);
    const bool values = control && allowed_->isChecked();
    for (QWidget* label : rangeLabels_) {
        label->setEnabled(values);
    }
    for (QLineEdit* box :
         {lowValue_, highValue_, lowDeadband_, highDeadband_, alarmDeadband_, alarmDelay_}) {
        box->setEnabled(values);
    }
    Validate();
}

void ReferenceDialog::GraphModeChosen() {
    const int mode = ListIndex(graphMode_).value_or(0);
    // The item's index is itself the stored mode, and 0 means no graph.
    working_.Graph = static_cast<std::int16_t>(mode);
    for (QWidget* control : graphControls_) {
        control->setEnabled(mode > 0);
    }
    // The mode decides whether a graph frame is shown, so the frames are renewed along with the
    // picture.
    ShowFrames();
    Changed();
}

// Marks the reference's own box and, from mode 2 up, the graph's box if ReferenceGraphBox finds
// one. Otherwise graph stays empty, which hides a frame left over from an earlier mode.
void ReferenceDialog::ShowFrames() {
    const ReferenceRecord& r = working_;
    std::optional<QRectF> graph;
    if (r.Graph >= 2) {
        if (const std::optional<SchemeBox> box = ReferenceGraphBox(r)) {
            graph = QRectF(box->Left, box->Top, box->Width, box->Height);
        }
    }
    preview_.showFrames(QRectF(r.Left, r.Top, r.Width, r.Height), graph);
}

// Repaints the scheme from working_ alone. A handler must therefore write its field before calling
// this, or the preview lags one change behind.
void ReferenceDialog::Changed() {
    if (!loading_) {
        preview_.previewReference(working_, editIndex_);
    }
}

// A snapshot of the controls for validation and for the final record. Numbers typed by the user
// are passed as text, so judging and converting them is left to the functions that receive them.
ReferenceEntries ReferenceDialog::entries() const {
    ReferenceEntries e;
    e.deviceIndex = working_.Num;
    // Tells the receiver whether the channel list was open to the user, which it is not without a
    // device or with a single-channel one.
    e.channelListEnabled = channel_->isEnabled();
    // Without a selection e.channel stays unset, so a missing channel can be told from channel 1.
    if (const std::optional<int> channel = ListIndex(channel_)) {
        e.channel = *channel + 1;
    }
    e.protocol = protocol_->isChecked();
    e.hours = ListIndex(hours_);
    e.minutes = ListIndex(minutes_);
    e.seconds = ListIndex(seconds_);
    e.rangeControl = rangeControl_->isChecked();
    e.allowed = allowed_->isChecked();
    e.warnings = warnings_->isChecked();
    e.lowValue = lowValue_->text();
    e.highValue = highValue_->text();
    e.lowDeadband = lowDeadband_->text();
    e.highDeadband = highDeadband_->text();
    e.alarmDeadband = alarmDeadband_->text();
    e.alarmDelay = alarmDelay_->text();
    e.description = description_->text();
    return e;
}

// Built anew from the controls at each call, so it reflects their present state and must be called
// while the dialog still exists. working_ itself is not changed by it.
ReferenceRecord ReferenceDialog::record() const {
    return BuildReference(working_, entries());
}

// Runs after each change to an entry and decides the OK button and the note together, so that the
// two cannot contradict each other. Before the first showing it does nothing, since Load passes
// through states that are not complete.
void ReferenceDialog::Validate() {
    if (loading_) {
        return;
    }
    ShowValidation(ValidateReference(entries()), ok_, note_);
}

} // namespace ksv::editor
