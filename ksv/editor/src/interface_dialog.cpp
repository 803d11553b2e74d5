/*
 * Runs the modal form in which an interface is added or edited. The constructor builds the
 * widgets, loads them from the model and connects the signals last. List items are positions
 * counted from 0, and ports_ and typeRows_ translate them back into model and table indices, so
 * each has to be refilled together with its list. The model is only read here: Confirm accepts the
 * form, and the outcome is taken from choice().
 */
#include "editor/interface_dialog.h"

#include "dialog_support.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ksv::editor {

InterfaceDialog::InterfaceDialog(const ProjectModel& model, const InterfaceTypeTable& types,
                                 DialogMode mode, int selectedPort, int editIndex,
                                 const EditorServices& services, QWidget* parent)
    : QDialog(parent), model_(model), types_(types), mode_(mode), editIndex_(editIndex),
      services_(services) {
    setObjectName(QStringLiteral("FormInt"));
    setModal(true);

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Общие свойства"));

    auto* portFrame = new QGroupBox(QStringLiteral("Выбор коммуникационного порта"), page);
    port_ = MakeList(QStringLiteral("Combo1"), portFrame);
    auto* portLayout = new QHBoxLayout(portFrame);
    portLayout->addWidget(
        Caption(QStringLiteral("Использовать коммуникационный порт:"), port_, portFrame));
    portLayout->addWidget(port_, 1);

    auto* typeFrame = new QGroupBox(QStringLiteral("Выбор типа интерфейса"), page);
    maker_ = MakeList(QStringLiteral("Combo2"), typeFrame);
    maker_->setAccessibleName(QStringLiteral("Изготовитель"));
    // The maker list is hidden but still in use: SelectMaker(0) puts it on the entry for all
    // types, and Validate requires it to have a selection.
    maker_->hide();
    type_ = MakeList(QStringLiteral("Combo3"), typeFrame);
    modeList_ = MakeList(QStringLiteral("comboInterfaceMode"), typeFrame);
    timeout_ = new QLineEdit(typeFrame);
    timeout_->setObjectName(QStringLiteral("edtTimeout"));
    auto* typeLayout = new QGridLayout(typeFrame);
    typeLayout->addWidget(Caption(QStringLiteral("&Тип:"), type_, typeFrame), 0, 0);
    typeLayout->addWidget(type_, 0, 1);
    typeLayout->addWidget(Caption(QStringLiteral("&Режим:"), modeList_, typeFrame), 1, 0);
    typeLayout->addWidget(modeList_, 1, 1);
    QLabel* timeoutCaption = Caption(QStringLiteral("Доп. таймаут, мс:"), timeout_, typeFrame);
    typeLayout->addWidget(timeoutCaption, 2, 0);
    typeLayout->addWidget(timeout_, 2, 1);
    typeLayout->setColumnStretch(1, 1);
    timeoutCaption->hide();
    // Although hidden, the box is loaded with the stored timeout and read by choice(), so editing
    // an interface does not lose the value.
    timeout_->hide();

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(portFrame);
    pageLayout->addWidget(typeFrame);
    pageLayout->addStretch(1);

    const DialogButtons buttons =
        LayOutDialog(this, tabs, nullptr, kInterfaceHelp, services_.showHelp);
    ok_ = buttons.ok;
    page->setMinimumWidth(460);

    // Loading.
    setWindowTitle(InterfaceDialogCaption(model_, mode_, selectedPort));
    // Stays null when adding or when the index is out of range; the form then loads its defaults.
    const ObjectRecord* edited =
        mode_ == DialogMode::Edit && editIndex_ >= 1 && editIndex_ <= model_.Objects.count()
            ? &model_.Objects[editIndex_]
            : nullptr;
    timeout_->setText(edited != nullptr ? QString::number(edited->Timeout) : QStringLiteral("0"));
    modeList_->setEnabled(edited != nullptr && edited->Typ == QLatin1String(kInterfaceKeyRS485));
    ports_ = InterfaceDialogPorts(model_, mode_, selectedPort, editIndex_);
    QStringList portItems;
    // Items are added in the order of ports_.ports, which lets choice() turn a list position into
    // a port index.
    for (const int p : ports_.ports) {
        portItems.append(PortItemText(model_.Ports[p]));
    }
    FillList(port_, portItems);
    SetListIndex(port_, ports_.selected);
    port_->setEnabled(ports_.enabled);
    FillList(maker_, InterfaceMakerItems(types_));
    FillList(modeList_, InterfaceModeItems());
    SetListIndex(modeList_, edited != nullptr ? InterfaceModeItem(edited->InterfaceMode) : 0);
    // Has to run before the search below, because it fills typeRows_. It also disables the mode
    // list, which TypeChosen enables again for a fitting type.
    SelectMaker(0);
    if (edited != nullptr) {
        for (int item = 0; item < typeRows_.size(); ++item) {
            if (types_[typeRows_.at(item)].Name == edited->Name) {
                type_->setCurrentIndex(item);
                // Called directly because the list's change signal is not connected yet.
                TypeChosen();
                break;
            }
        }
    }

    connect(port_, &QComboBox::currentIndexChanged, this, &InterfaceDialog::Validate);
    connect(maker_, &QComboBox::currentIndexChanged, this, [this](int item) {
        SelectMaker(item);
        Validate();
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] {
        TypeChosen();
        Validate();
    });
    connect(ok_, &QPushButton::clicked, this, &InterfaceDialog::Confirm);
    // Sets the initial state of OK, since loading took place before the signals were connected.
    Validate();
}

void InterfaceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The flag is cleared on the first show, so this is done at most once. A single port leaves
    // nothing to choose, so it is selected and the list locked.
    if (std::exchange(firstShown_, false) && port_->count() == 1) {
        SetListIndex(port_, 0);
        port_->setEnabled(false);
        Validate();
    }
}

// Rebuilds typeRows_ and the type list together, in the same order. The mode list stays disabled
// until a type is chosen.
void InterfaceDialog::SelectMaker(int item) {
    SetListIndex(maker_, item);
    typeRows_ = InterfaceTypesForMaker(types_, item);
    QStringList names;
    for (const int row : typeRows_) {
        names.append(types_[row].Name);
    }
    FillList(type_, names);
    modeList_->setEnabled(false);
}

void InterfaceDialog::TypeChosen() {
    const std::optional<int> item = ListIndex(type_);
    // The row is looked up only if an item is selected, so typeRows_ is not indexed without one.
    modeList_->setEnabled(item &&
                          types_[typeRows_.at(*item)].Key == QLatin1String(kInterfaceKeyRS485));
}

void InterfaceDialog::Validate() {
    ok_->setEnabled(ListIndex(port_) && ListIndex(maker_) && ListIndex(type_));
}

// Translates list positions into indices: with ports {2, 5}, item 1 gives port index 5. A missing
// port or type leaves its field at the default, which Confirm tests as 0.
InterfaceChoice InterfaceDialog::choice() const {
    InterfaceChoice choice;
    if (const std::optional<int> port = ListIndex(port_)) {
        choice.portIndex = ports_.ports.at(*port);
    }
    if (const std::optional<int> type = ListIndex(type_)) {
        choice.typeRow = typeRows_.at(*type);
    }
    choice.modeItem = ListIndex(modeList_).value_or(0);
    choice.timeoutText = timeout_->text();
    return choice;
}

void InterfaceDialog::Confirm() {
    const InterfaceChoice chosen = choice();
    // Ports and table rows count from 1, so 0 means nothing was chosen.
    if (chosen.portIndex == 0 || chosen.typeRow == 0) {
        return;
    }
    // The conditions run left to right, so the question appears only when an edit would really
    // delete devices. OK in any other case goes straight to accept().
    if (mode_ == DialogMode::Edit &&
        InterfaceChangeRemovesDevices(model_, types_, editIndex_, chosen.typeRow) &&
        !services_.messages->askYesNo(this, ChangeInterfaceQuestion())) {
        return; // the dialog stays open
    }
    accept();
}

} // namespace ksv::editor
