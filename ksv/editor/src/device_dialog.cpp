/*
 * Runs the dialog that adds or edits a device and turns its widgets into DeviceEntries and then an
 * ObjectRecord. The choices form a chain: the port gives the interface key, key and maker give the
 * list of types, and the type fills the four settings lists. A change high in the chain therefore
 * clears or refills what lies below it. Load fills the widgets before any signal is connected,
 * calling the handlers itself in chain order. After that each handler ends in Validate, which
 * checks entries() and passes the outcome to the OK button and the note.
 */
#include "editor/device_dialog.h"

#include "dialog_support.h"

#include <project/field_limits.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ksv::editor {

namespace {

// Both tables follow the order of the parts in a settings string: speed, parity, data bits, stop
// bits. Index 0 here is part 1 for ExtractSettings.
const char* const kSettingsNames[4] = {"Combo5", "Combo6", "Combo7", "Combo8"};
const char16_t* const kSettingsCaptions[4] = {u"&Скорость:", u"&Четность:", u"&Биты данных:",
                                              u"Ст&оп-биты:"};

// For these types TypeChosen puts the address length on row 0 (8 bits) and locks the list.
bool FixedAddressLength(const QString& typ) {
    return typ == QLatin1String("GL50") || typ == QLatin1String("GL-50 v.02");
}

} // namespace

// In add mode editIndex_ is forced to 0 whatever the caller passed, so the later range tests and
// the calls that take it see no edited object.
DeviceDialog::DeviceDialog(const ProjectModel& model, const DeviceCatalogue& catalogue,
                           DialogMode mode, int editIndex, bool testMode,
                           const EditorServices& services, QWidget* parent)
    : QDialog(parent), model_(model), catalogue_(catalogue), mode_(mode),
      editIndex_(mode == DialogMode::Edit ? editIndex : 0), services_(services) {
    setObjectName(QStringLiteral("FormObj"));
    setModal(true);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    auto* main = new QWidget(tabs_);
    main->setObjectName(QStringLiteral("Main"));
    auto* polling = new QWidget(tabs_);
    polling->setObjectName(QStringLiteral("Prop"));
    tabs_->addTab(main, QStringLiteral("Общие свойства"));
    tabs_->addTab(polling, QStringLiteral("Параметры опроса"));
    BuildMainPage(main);
    BuildPollingPage(polling, testMode);

    // The note and the OK button must exist before Load, which finishes with a validation that
    // uses both.
    note_ = MakeNoteLabel(this);
    const DialogButtons buttons = LayOutDialog(this, tabs_, note_, kDeviceHelp, services_.showHelp);
    ok_ = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

    // Loading before the connections below keeps the handlers from running on half-filled lists in
    // an order Load didn't choose.
    Load();

    connect(port_, &QComboBox::currentIndexChanged, this, &DeviceDialog::PortChosen);
    // SelectMaker doesn't validate by itself, because PortChosen and Load call it in the middle of
    // longer changes; here the check has to follow it.
    connect(maker_, &QComboBox::currentIndexChanged, this, [this](int item) {
        SelectMaker(item);
        Validate();
    });
    connect(type_, &QComboBox::currentIndexChanged, this, &DeviceDialog::TypeChosen);
    // One button is enough: the two are exclusive, so choosing continuous polling toggles this one
    // off and still triggers the handler.
    connect(periodic_, &QRadioButton::toggled, this, &DeviceDialog::PollingKindChosen);
    for (QComboBox* list : {channel_, settings_[0], settings_[1], settings_[2], settings_[3],
                            minutes_, seconds_, retries_, addrLen_}) {
        connect(list, &QComboBox::currentIndexChanged, this, &DeviceDialog::Validate);
    }
    for (QLineEdit* box : {address_, command_, corrector_, deviceNum_}) {
        connect(box, &QLineEdit::textChanged, this, &DeviceDialog::Validate);
    }
    connect(switchedOff_, &QCheckBox::toggled, this, &DeviceDialog::Validate);
}

void DeviceDialog::BuildMainPage(QWidget* page) {
    auto* link = new QGroupBox(QStringLiteral("Параметры связи"), page);
    port_ = MakeList(QStringLiteral("Combo1"), link);
    auto* linkLayout = new QGridLayout(link);
    linkLayout->addWidget(Caption(QStringLiteral("&Порт:"), port_, link), 0, 0);
    linkLayout->addWidget(port_, 0, 1);
    for (int part = 0; part < 4; ++part) {
        settings_[part] = MakeList(QString::fromLatin1(kSettingsNames[part]), link);
        // The settings lists stay disabled until TypeChosen finds the type in the catalogue, which
        // says for each part whether it can be changed.
        settings_[part]->setEnabled(false);
        linkLayout->addWidget(
            Caption(QString::fromUtf16(kSettingsCaptions[part]), settings_[part], link), part + 1,
            0);
        linkLayout->addWidget(settings_[part], part + 1, 1);
    }

    channelFrame_ = new QGroupBox(QStringLiteral("LN-7"), page);
    channel_ = MakeList(QStringLiteral("Combo4"), channelFrame_);
    auto* channelLayout = new QHBoxLayout(channelFrame_);
    channelLayout->addWidget(Caption(QStringLiteral("&Канал:"), channel_, channelFrame_));
    channelLayout->addWidget(channel_, 1);

    addressFrame_ = new QGroupBox(QStringLiteral("LN-8"), page);
    addrLen_ = MakeList(QStringLiteral("Combo12"), addressFrame_);
    address_ = new QLineEdit(addressFrame_);
    address_->setObjectName(QStringLiteral("Text3"));
    command_ = new QLineEdit(addressFrame_);
    command_->setObjectName(QStringLiteral("Text4"));
    command_->setMaxLength(kCommandFieldLength);
    // The read command is for display: TypeChosen takes it from the catalogue and Load from the
    // stored device. The box is never enabled, but entries() still reads its text.
    command_->setEnabled(false);
    auto* addressLayout = new QGridLayout(addressFrame_);
    // The caption is kept as a member because TypeChosen greys it out together with the list when
    // the length is fixed.
    addrLenCaption_ = Caption(QStringLiteral("&Длина адреса, бит:"), addrLen_, addressFrame_);
    addressLayout->addWidget(addrLenCaption_, 0, 0);
    addressLayout->addWidget(addrLen_, 0, 1);
    addressLayout->addWidget(Caption(QStringLiteral("Базовый &адрес:"), address_, addressFrame_), 1,
                             0);
    addressLayout->addWidget(address_, 1, 1);
    addressLayout->addWidget(Caption(QStringLiteral("Команда чтения:"), command_, addressFrame_), 2,
                             0);
    addressLayout->addWidget(command_, 2, 1);

    auto* typeFrame = new QGroupBox(QStringLiteral("Выбор типа подключаемого прибора"), page);
    maker_ = MakeList(QStringLiteral("Combo2"), typeFrame);
    type_ = MakeList(QStringLiteral("Combo3"), typeFrame);
    type_->setMinimumContentsLength(34);
    auto* typeLayout = new QGridLayout(typeFrame);
    typeLayout->addWidget(Caption(QStringLiteral("&Изготовитель:"), maker_, typeFrame), 0, 0);
    typeLayout->addWidget(maker_, 0, 1);
    typeLayout->addWidget(Caption(QStringLiteral("&Тип прибора:"), type_, typeFrame), 1, 0);
    typeLayout->addWidget(type_, 1, 1);
    typeLayout->setColumnStretch(1, 1);

    auto* descriptionFrame = new QGroupBox(QStringLiteral("Описание"), page);
    comment_ = new QPlainTextEdit(descriptionFrame);
    comment_->setObjectName(QStringLiteral("Text1"));
    comment_->setAccessibleName(QStringLiteral("Описание"));
    comment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    comment_->setTabChangesFocus(true);
    comment_->setFixedHeight(64);
    auto* descriptionLayout = new QVBoxLayout(descriptionFrame);
    descriptionLayout->addWidget(comment_);

    corrector_ = new QLineEdit(page);
    corrector_->setObjectName(QStringLiteral("Text5"));
    auto* correctorRow = new QHBoxLayout;
    correctorRow->addWidget(Caption(
        QStringLiteral("&Коэффициент корректировки результатов измерения:"), corrector_, page));
    correctorRow->addWidget(corrector_);

    auto* left = new QVBoxLayout;
    left->addWidget(link);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(channelFrame_);
    right->addWidget(addressFrame_);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(typeFrame);
    layout->addWidget(descriptionFrame);
    layout->addLayout(correctorRow);
}

void DeviceDialog::BuildPollingPage(QWidget* page, bool testMode) {
    switchedOff_ = new QCheckBox(QStringLiteral("&Не опрашивать"), page);
    switchedOff_->setObjectName(QStringLiteral("IsSwitchedOff"));
    deviceNum_ = new QLineEdit(page);
    deviceNum_->setObjectName(QStringLiteral("Text2"));
    deviceNum_->setMaxLength(kDeviceNumFieldLength);
    QLabel* deviceNumCaption = Caption(QStringLiteral("&Заводской № прибора:"), deviceNum_, page);
    // Outside test mode the serial number is only hidden. Load still fills it and entries() still
    // returns it, so editing a device there carries its number along.
    deviceNumCaption->setVisible(testMode);
    deviceNum_->setVisible(testMode);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(switchedOff_);
    numberRow->addStretch(1);
    numberRow->addWidget(deviceNumCaption);
    numberRow->addWidget(deviceNum_);

    auto* kindFrame = new QGroupBox(QStringLiteral("Периодичность опроса прибора"), page);
    periodic_ = new QRadioButton(QStringLiteral("П&ериодический опрос"), kindFrame);
    periodic_->setObjectName(QStringLiteral("Option1"));
    continuous_ = new QRadioButton(QStringLiteral("П&остоянный опрос"), kindFrame);
    continuous_->setObjectName(QStringLiteral("Option2"));
    auto* kinds = new QButtonGroup(kindFrame);
    kinds->addButton(periodic_);
    kinds->addButton(continuous_);
    auto* kindLayout = new QVBoxLayout(kindFrame);
    kindLayout->addWidget(periodic_);
    kindLayout->addWidget(continuous_);

    intervalFrame_ = new QGroupBox(QStringLiteral("Интервал опроса"), page);
    minutes_ = MakeList(QStringLiteral("Combo9"), intervalFrame_);
    seconds_ = MakeList(QStringLiteral("Combo10"), intervalFrame_);
    minutes_->setAccessibleName(QStringLiteral("Интервал опроса, мин"));
    seconds_->setAccessibleName(QStringLiteral("Интервал опроса, сек"));
    auto* intervalLayout = new QHBoxLayout(intervalFrame_);
    intervalLayout->addWidget(Caption(QStringLiteral("&Мин:"), minutes_, intervalFrame_));
    intervalLayout->addWidget(minutes_);
    intervalLayout->addWidget(Caption(QStringLiteral("&Сек:"), seconds_, intervalFrame_));
    intervalLayout->addWidget(seconds_);
    intervalLayout->addStretch(1);

    auto* retryFrame = new QGroupBox(QStringLiteral("Подтверждение при обнаружении ошибок"), page);
    retries_ = MakeList(QStringLiteral("Combo11"), retryFrame);
    retries_->setAccessibleName(QStringLiteral("Число дополнительных запросов"));
    auto* retryLayout = new QGridLayout(retryFrame);
    retryLayout->addWidget(
        new QLabel(QStringLiteral("При отсутствии ответа от прибора или получении от него"),
                   retryFrame),
        0, 0, 1, 3);
    retryLayout->addWidget(
        new QLabel(QStringLiteral("некорректных данных послать для отсечения возможных"),
                   retryFrame),
        1, 0, 1, 3);
    auto* lastLine = new QLabel(QStringLiteral("помех на линии дополнительно"), retryFrame);
    lastLine->setBuddy(retries_);
    retryLayout->addWidget(lastLine, 2, 0);
    retryLayout->addWidget(retries_, 2, 1);
    retryLayout->addWidget(new QLabel(QStringLiteral("запросов."), retryFrame), 2, 2);
    retryLayout->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(numberRow);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(kindFrame);
    periodRow->addWidget(intervalFrame_);
    layout->addLayout(periodRow);
    layout->addWidget(retryFrame);
    layout->addStretch(1);
}

// Fills the lists that don't depend on the device, then either sets the defaults of a new one or
// restores the stored one. Restoring follows the chain from port to type to settings, since a
// later step overwrites what an earlier one depends on being absent.
void DeviceDialog::Load() {
    FillList(minutes_, NumberItems(0, 60));
    FillList(seconds_, NumberItems(0, 60));
    FillList(retries_, NumberItems(5, 15));
    FillList(addrLen_, AddressLengthItems());
    // ports_ keeps the model's port index for each row of the list, so the two must be filled in
    // the same order.
    ports_ = DeviceDialogPorts(model_, mode_, editIndex_);
    QStringList portItems;
    for (const int p : ports_) {
        portItems.append(PortItemText(model_.Ports[p]));
    }
    FillList(port_, portItems);
    FillList(maker_, DeviceMakerItems(catalogue_));
    PortChosen(); // no port yet: the frames start disabled

    const bool editing =
        mode_ == DialogMode::Edit && editIndex_ >= 1 && editIndex_ <= model_.Objects.count();
    if (!editing) {
        setWindowTitle(QStringLiteral("Определение прибора"));
        SetListIndex(minutes_, 0);
        // Rows of the minute and second lists equal their values, so a new device starts with an
        // interval of 0 min 30 s. Row 0 of the retry list is 5.
        SetListIndex(seconds_, 30);
        SetListIndex(retries_, 0);
        corrector_->setText(QStringLiteral("1.0"));
        periodic_->setChecked(true);
        PollingKindChosen();
    } else {
        const ObjectRecord& device = model_.Objects[editIndex_];
        setWindowTitle(QStringLiteral("Изменение прибора"));
        for (int item = 0; item < ports_.size(); ++item) {
            // The device stores the port's number, not its index, so the rows are searched for it.
            // If no row matches, no port is selected and the frames remain disabled.
            if (model_.Ports[ports_.at(item)].Num == device.NumPort) {
                SetListIndex(port_, item);
                PortChosen();
                break;
            }
        }
        // This has to come after PortChosen, which builds channels_. A channel that isn't in it
        // gives -1, meaning no selection.
        SetListIndex(channel_, static_cast<int>(channels_.indexOf(device.Channel)));
        // Row 0 stands for 8 bits and row 1 for 11, the reverse of what entries() does. Any other
        // stored length leaves the list unselected.
        SetListIndex(addrLen_, device.AddrLen == 8 ? 0 : device.AddrLen == 11 ? 1 : -1);
        // Address and command are restored only behind an interface of this kind. If the type is
        // found in the catalogue, TypeChosen below replaces the command with the catalogue's own;
        // the address stays.
        if (interfaceKey_ == QLatin1String(kInterfaceKeyRS485)) {
            address_->setText(QString::number(device.Addr));
            command_->setText(device.Command);
        }
        // The type is looked up by name, so its list must first be filled for the current
        // interface key and maker row 0.
        SelectMaker(0);
        SetListIndex(type_, type_->findText(device.Name, Qt::MatchExactly));
        TypeChosen();
        // Runs after TypeChosen, which has just filled the lists and selected the catalogue's
        // defaults. Items are trimmed before comparing; a part that matches none keeps its
        // default.
        for (int part = 0; part < 4; ++part) {
            const QString wanted = ExtractSettings(device.Settings, part + 1);
            for (int item = 0; item < settings_[part]->count(); ++item) {
                if (settings_[part]->itemText(item).trimmed() == wanted) {
                    SetListIndex(settings_[part], item);
                    break;
                }
            }
        }
        comment_->setPlainText(EditorText(device.Comment));
        deviceNum_->setText(device.DeviceNum);
        corrector_->setText(device.Corrector);
        // The row is the count minus 5, so a stored 7 selects row 2 and entries() adds the 5 back.
        // It comes after TypeChosen, which may have set the list to row 0.
        SetListIndex(retries_, device.Check - 5);
        const PollingPeriod period = PollingPeriodOf(device.Interval);
        // A part of the period without a value becomes -1, which leaves that list unselected.
        SetListIndex(minutes_, period.minutes.value_or(-1));
        SetListIndex(seconds_, period.seconds.value_or(-1));
        (period.continuous ? continuous_ : periodic_)->setChecked(true);
        PollingKindChosen();
        switchedOff_->setChecked(device.IsSwitchedOff);
    }
    // Validate does nothing until this is cleared, so the many calls made while loading cost
    // nothing and the single one below judges the finished state.
    loading_ = false;
    Validate();
}

void DeviceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The exchange comes first in the test, so the flag is used up by the first showing in either
    // mode, and a dialog hidden and shown again doesn't preset the port twice.
    if (!std::exchange(firstShown_, false) || mode_ != DialogMode::Add) {
        return;
    }
    // With a single port there is nothing to choose: it is selected and locked. If that port needs
    // a channel and just one is free, the channel is taken as well, but its list stays open.
    if (port_->count() == 1) {
        SetListIndex(port_, 0);
        PortChosen();
        port_->setEnabled(false);
        if (channel_->isEnabled() && channel_->count() == 1) {
            SetListIndex(channel_, 0);
            Validate();
        }
    }
}

// Rebuilds everything that depends on the port. The key of the interface on it selects one of
// three layouts: a channel list, an address, or neither when the device needs no such detail. In
// each layout the unused part is emptied as well as disabled, so entries() can't pick up leftovers
// from the previous port.
void DeviceDialog::PortChosen() {
    const std::optional<int> item = ListIndex(port_);
    const auto clearAddress = [this] {
        SetListIndex(addrLen_, -1);
        addrLen_->setEnabled(false);
        address_->clear();
        address_->setEnabled(false);
        command_->clear();
        addressFrame_->setEnabled(false);
    };
    // The list and channels_ are emptied together, because entries() uses a row of one as an index
    // into the other.
    const auto clearChannels = [this] {
        FillList(channel_, {});
        channels_.clear();
        channel_->setEnabled(false);
        channelFrame_->setEnabled(false);
    };
    if (!item) {
        maker_->setEnabled(false);
        type_->setEnabled(false);
        clearChannels();
        clearAddress();
        // The key is cleared before SelectMaker, which reads it to build the type list. When it is
        // already empty, as on the first call from Load, the list needs no rebuilding here.
        if (!interfaceKey_.isEmpty()) {
            SetListIndex(type_, -1);
            interfaceKey_.clear();
            SelectMaker(0);
        }
        interfaceIndex_ = 0;
        Validate();
        return;
    }
    // A result of 0 means the port has no interface; the key is then empty and Objects isn't
    // indexed.
    const int interface = model_.InterfaceOfPort(ports_.at(*item));
    const QString key = interface != 0 ? model_.Objects[interface].Typ : QString();
    // A type belongs to the interface it was offered for, so the selection is dropped when the key
    // differs from the last one.
    if (key != interfaceKey_) {
        SetListIndex(type_, -1);
        interfaceKey_ = key;
    }
    interfaceIndex_ = interface;
    maker_->setEnabled(true);
    type_->setEnabled(true);
    SelectMaker(0);
    if (key == QLatin1String(kInterfaceKeyLN7)) {
        channels_ = FreeChannels(model_, interface, editIndex_);
        QStringList items;
        for (const int channel : channels_) {
            items.append(QString::number(channel));
        }
        FillList(channel_, items);
        channel_->setEnabled(true);
        channelFrame_->setEnabled(true);
        clearAddress();
    } else if (key == QLatin1String(kInterfaceKeyRS485)) {
        clearChannels();
        addressFrame_->setEnabled(true);
        // A fresh choice of port starts with 8 bits and an empty address. Load puts the stored
        // values back afterwards.
        SetListIndex(addrLen_, 0);
        addrLen_->setEnabled(true);
        address_->setEnabled(true);
        address_->clear();
    } else {
        clearChannels();
        clearAddress();
    }
    Validate();
}

// Selects a maker row and rebuilds the types for it and the current interface key, so
// interfaceKey_ must be up to date before the call. The settings belong to a type and are cleared
// along with the old list. Callers validate afterwards.
void DeviceDialog::SelectMaker(int item) {
    SetListIndex(maker_, item);
    FillList(type_, DeviceTypeNames(catalogue_, interfaceKey_, item));
    ClearSettings();
}

void DeviceDialog::ClearSettings() {
    for (QComboBox* list : settings_) {
        FillList(list, {});
        list->setEnabled(false);
    }
}

// Clears the old settings first, so a type that is unselected or not in the catalogue (slot 0)
// leaves all four lists empty and disabled. Otherwise the catalogue entry supplies the items, the
// selected row and whether each list can be changed.
void DeviceDialog::TypeChosen() {
    ClearSettings();
    const int slot = CatalogueSlotByName(catalogue_, type_->currentText());
    if (ListIndex(type_) && slot != 0) {
        const ObjectRecord& entry = catalogue_[slot];
        const std::array<ChoiceList, 4> lists = SettingsLists(entry);
        for (int part = 0; part < 4; ++part) {
            FillList(settings_[part], lists[static_cast<std::size_t>(part)].items);
            SetListIndex(settings_[part], lists[static_cast<std::size_t>(part)].selected);
            settings_[part]->setEnabled(lists[static_cast<std::size_t>(part)].enabled);
        }
        // An enabled address box is the sign that PortChosen picked the layout with an address, so
        // the command and address length are set only there.
        if (address_->isEnabled()) {
            command_->setText(entry.Command);
            const bool fixedLength = FixedAddressLength(entry.Typ);
            if (fixedLength) {
                SetListIndex(addrLen_, 0);
            }
            addrLen_->setEnabled(!fixedLength);
            addrLenCaption_->setEnabled(!fixedLength);
            SetListIndex(retries_, 0);
        }
        retries_->setEnabled(false);
    }
    Validate();
}

// Continuous polling greys out the interval but keeps its rows, so switching back to periodic
// brings the same interval back.
void DeviceDialog::PollingKindChosen() {
    intervalFrame_->setEnabled(periodic_->isChecked());
    Validate();
}

// Takes a snapshot of the widgets for ValidateDevice and BuildDevice. A list without a selection
// leaves its field at the default, so a missing choice stays distinguishable from row 0. List rows
// are turned into model values here: ports_ and channels_ map port and channel, and row 1 of the
// address length becomes 11.
DeviceEntries DeviceDialog::entries() const {
    DeviceEntries e;
    if (const std::optional<int> port = ListIndex(port_)) {
        e.portIndex = ports_.at(*port);
        e.interfaceIndex = interfaceIndex_;
        e.interfaceKey = interfaceKey_;
    }
    e.makerChosen = ListIndex(maker_).has_value();
    if (ListIndex(type_)) {
        e.typeName = type_->currentText();
    }
    for (int part = 0; part < 4; ++part) {
        if (ListIndex(settings_[part])) {
            e.settings[static_cast<std::size_t>(part)] = settings_[part]->currentText();
        }
    }
    // PortChosen enables this list just for interfaces with channels, so the flag tells a channel
    // still to be chosen from a port that has none.
    e.channelListEnabled = channel_->isEnabled();
    if (const std::optional<int> channel = ListIndex(channel_)) {
        e.channel = channels_.at(*channel);
    }
    if (const std::optional<int> length = ListIndex(addrLen_)) {
        e.addressLength = *length == 0 ? 8 : 11;
    }
    e.baseAddress = address_->text();
    e.command = command_->text();
    e.comment = StoredText(comment_->toPlainText());
    e.deviceNum = deviceNum_->text();
    e.corrector = corrector_->text();
    e.continuous = continuous_->isChecked();
    if (const std::optional<int> minutes = ListIndex(minutes_)) {
        e.minutes = *minutes;
    }
    if (const std::optional<int> seconds = ListIndex(seconds_)) {
        e.seconds = *seconds;
    }
    e.switchedOff = switchedOff_->isChecked();
    // Row 2 gives 7; with no selection the count falls back to 5.
    e.retries = ListIndex(retries_).value_or(0) + 5;
    return e;
}

// Editing starts from a copy of the stored object, adding from a blank one, and the model itself
// isn't changed. An index outside Objects also gives a blank base, the same test Load uses to
// decide whether it is editing.
ObjectRecord DeviceDialog::record() const {
    const ObjectRecord base = editIndex_ >= 1 && editIndex_ <= model_.Objects.count()
                                  ? model_.Objects[editIndex_]
                                  : ObjectRecord{};
    return BuildDevice(base, model_, catalogue_, entries());
}

// Judges the current entries from scratch each time, so handlers may call it in any order and more
// than once. While loading_ is set it returns at once, since the lists may not agree with each
// other yet.
void DeviceDialog::Validate() {
    if (loading_) {
        return;
    }
    ShowValidation(ValidateDevice(model_, catalogue_, entries(), editIndex_), ok_, note_);
}

} // namespace ksv::editor
