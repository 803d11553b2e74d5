// The editor's dialogs as a user drives them (offscreen): what they load, how their
// controls react, when "OK" is enabled and what it stores, any text in any box.
#include "editor_rig.h"

#include <editor/context_menu_plan.h>
#include <editor/device_dialog.h>
#include <editor/font_dialog.h>
#include <editor/interface_dialog.h>
#include <editor/reference_dialog.h>
#include <editor/text_dialog.h>
#include <editor/zone_dialog.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace ksv::editor {
namespace {

using testing::EditorRig;
using testing::Find;
using testing::Press;
using testing::StoredProject;

QComboBox* List(QWidget& dialog, const char* name) {
    return Find<QComboBox>(dialog, name);
}
QLineEdit* Box(QWidget& dialog, const char* name) {
    return Find<QLineEdit>(dialog, name);
}
// In the project dialogs tested here the OK button is named "Command1". FontDialog is the
// exception: its test finds the button by its text.
bool OkEnabled(QWidget& dialog) {
    return Find<QPushButton>(dialog, "Command1")->isEnabled();
}
// findText compares the whole text by default, leading blanks included, so an item like " 8" has
// to be written as shown. A failed ASSERT leaves this helper only; the dialog script goes on with
// the old choice.
void Choose(QComboBox* list, const QString& item) {
    const int index = list->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    list->setCurrentIndex(index);
}
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items.append(list->itemText(i));
    }
    return items;
}

// The name shown in the type list; the stored record carries the key "GL66".
const QString kGl66 = QStringLiteral("GL-66 Универсальный регулятор");

// ---- interface ----

TEST(InterfaceDialog, WithoutAFreePortOkStaysDisabled) {
    EditorRig rig;
    const int port = rig.plant.AddPort(1);
    rig.plant.AddInterface(port, kInterfaceKeyLN7);
    bool checked = false;
    // OnDialog registers a script that runs once the command has opened the dialog, so it has to
    // come before RunCommand. Expectations in a script that never runs would be skipped unseen;
    // the flag here, or dialogsSeen in other tests, proves that it ran.
    rig.OnDialog<InterfaceDialog>([&](InterfaceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Определение интерфейса"));
        EXPECT_EQ(List(d, "Combo1")->count(), 0);
        // Choosing a type shows that the missing port, not an unchosen type, keeps OK off: the
        // single port already carries an LN7.
        Choose(List(d, "Combo3"), QStringLiteral("Адаптер интерфейса RS-485"));
        EXPECT_FALSE(OkEnabled(d));
        checked = true;
    });
    rig.editor->RunCommand(kAddInterface);
    EXPECT_TRUE(checked);
    // Objects holds interfaces and devices, not ports, so the one LN7 makes 1. The script ended
    // without pressing OK, and nothing was stored.
    EXPECT_EQ(rig.plant.model.Objects.count(), 1);
}

TEST(InterfaceDialog, AddedOnAFreePortBesideIt) {
    EditorRig rig;
    rig.plant.AddPort(1);
    const int free = rig.plant.AddPort(2);
    rig.plant.AddInterface(1, kInterfaceKeyLN7);
    // The click beside the second port settles the port: the title names it and the port list is
    // locked. The mode list is disabled until RS-485 is chosen.
    rig.OnDialog<InterfaceDialog>([](InterfaceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Com2: определение интерфейса"));
        QComboBox* ports = List(d, "Combo1");
        EXPECT_EQ(ports->currentText(), QStringLiteral("Com2"));
        EXPECT_FALSE(ports->isEnabled());
        QComboBox* mode = List(d, "comboInterfaceMode");
        EXPECT_FALSE(mode->isEnabled());
        EXPECT_FALSE(OkEnabled(d));
        EXPECT_FALSE(List(d, "Combo2")->isVisible()) << "the maker filter stays hidden";
        EXPECT_FALSE(Box(d, "edtTimeout")->isVisible());
        Choose(List(d, "Combo3"), QStringLiteral("Адаптер интерфейса RS-485"));
        EXPECT_TRUE(mode->isEnabled());
        mode->setCurrentIndex(1);
        Press(d, "Command1");
    });
    // The copy is taken before the command so that the state after the undo can be compared with
    // the whole project, not just the object count.
    const StoredProject before(rig.plant.model);
    rig.RightClick({20, 45}, kAddInterface);
    ASSERT_EQ(rig.plant.model.Objects.count(), 2);
    const ObjectRecord& added = rig.plant.model.Objects[2];
    // An interface stores its port as a negative number, here -2, while a device stores its
    // interface's index as a positive one.
    EXPECT_EQ(added.Num, -free);
    EXPECT_EQ(added.Typ, QStringLiteral("RS485"));
    EXPECT_EQ(added.InterfaceMode, 1);
    EXPECT_EQ(added.Left, 52);
    EXPECT_TRUE(rig.plant.model.ProjectChanged);
    rig.editor->undoAction()->trigger();
    EXPECT_EQ(StoredProject(rig.plant.model), before);
}

TEST(InterfaceDialog, OneFreePortIsTakenAtOnce) {
    EditorRig rig;
    rig.plant.AddPort(1);
    rig.plant.AddPort(2);
    rig.plant.AddInterface(1, kInterfaceKeyLN7);
    rig.plant.model.LastClickX = 400;
    rig.plant.model.LastClickY = 300;
    rig.OnDialog<InterfaceDialog>([](InterfaceDialog& d) {
        QComboBox* ports = List(d, "Combo1");
        EXPECT_EQ(Items(ports), (QStringList{QStringLiteral("Com2")}));
        EXPECT_EQ(ports->currentIndex(), 0);
        EXPECT_FALSE(ports->isEnabled());
        Choose(List(d, "Combo3"), QStringLiteral("Адаптер интерфейса LN7"));
        Press(d, "Command1");
    });
    rig.RightClick({400, 300}, kAddInterface);
    ASSERT_EQ(rig.plant.model.Objects.count(), 2);
    EXPECT_EQ(rig.plant.model.Objects[2].Num, -2);
    // The new interface is placed 28 to the left of the click and 14 above it, at 372, 286. In the
    // test before, the click was beside a port and Left became 52.
    EXPECT_EQ(rig.plant.model.Objects[2].Left, 400 - 28);
    EXPECT_EQ(rig.plant.model.Objects[2].Top, 300 - 14);
}

TEST(InterfaceDialog, ChangingTheTypeOfABusyInterfaceAsksFirst) {
    EditorRig rig;
    rig.plant.AddPort(1);
    const int ln7 = rig.plant.AddInterface(1, kInterfaceKeyLN7);
    const int device = rig.plant.AddDevice(ln7, "ZN20", 1);
    const int reference = rig.plant.AddReference(device, 1, 1, 0, 0, 50, 20);
    // The scripted answers are used up in order: the first OK is answered No, the second Yes.
    rig.messages.answers = {false, true};
    bool stayedOpen = false;
    rig.OnDialog<InterfaceDialog>([&](InterfaceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Изменение интерфейса"));
        EXPECT_EQ(List(d, "Combo3")->currentText(), QStringLiteral("Адаптер интерфейса LN7"));
        EXPECT_FALSE(List(d, "comboInterfaceMode")->isEnabled());
        Choose(List(d, "Combo3"), QStringLiteral("Адаптер интерфейса RS-485"));
        Press(d, "Command1");
        stayedOpen = d.isVisible();
        Press(d, "Command1");
    });
    rig.plant.model.SelectedObject = ln7;
    rig.editor->RunCommand(kEditInterface);
    EXPECT_TRUE(stayedOpen) << "No leaves the dialog open";
    ASSERT_EQ(rig.messages.questions.size(), 2);
    EXPECT_TRUE(rig.messages.questions[0].startsWith(
        QStringLiteral("К изменяемому интерфейсу подключены приборы.")));
    // After Yes the device is gone and the interface remains with its new type. The device's
    // reference is hidden but keeps its slot in References, so its index can still be used below.
    EXPECT_EQ(rig.plant.model.Objects.count(), 1);
    EXPECT_EQ(rig.plant.model.Objects[ln7].Typ, QStringLiteral("RS485"));
    EXPECT_FALSE(rig.plant.model.References[reference].Visible);
}

// ---- device ----

// An RS-485 bus on COM1 with a GL-70 at 16..17, LN7 converters on COM2 (channels 1 and 3
// taken) and COM3 (channel 2 taken).
class DeviceDialogTest : public ::testing::Test {
protected:
    // Objects are numbered from 1 in the order of adding: bus 1, GL-70 2, the LN7 on COM2 3 with
    // devices 4 and 5, the LN7 on COM3 6 with device 7. A device added to this plant is thus
    // object 8. The last click is set so that a new device gets a known place.
    void SetUp() override {
        testing::Plant& plant = rig.plant;
        for (int num = 1; num <= 3; ++num) {
            plant.AddPort(num);
        }
        bus = plant.AddInterface(1, kInterfaceKeyRS485);
        gl70 = plant.AddDevice(bus, "GL-70", 16);
        firstLn7 = plant.AddInterface(2, kInterfaceKeyLN7);
        plant.AddDevice(firstLn7, "ZN20", 1, 0, 500, 10);
        onChannel3 = plant.AddDevice(firstLn7, "GL43", 3, 0, 500, 150);
        secondLn7 = plant.AddInterface(3, kInterfaceKeyLN7);
        plant.AddDevice(secondLn7, "ZN20", 2, 0, 500, 300);
        plant.model.LastClickX = 500;
        plant.model.LastClickY = 400;
    }
    EditorRig rig;
    int bus = 0;
    int gl70 = 0;
    int firstLn7 = 0;
    int onChannel3 = 0;
    int secondLn7 = 0;
};

TEST_F(DeviceDialogTest, ABusDeviceNeedsAFreeBlockOfAddresses) {
    // The choices open one another: the port enables the type list and brings the address length,
    // the type brings the command and the settings. The channel list stays disabled because a bus
    // device has an address instead.
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Определение прибора"));
        EXPECT_FALSE(OkEnabled(d));
        EXPECT_FALSE(List(d, "Combo3")->isEnabled()) << "no port yet";
        Choose(List(d, "Combo1"), QStringLiteral("Com1"));
        EXPECT_EQ(List(d, "Combo2")->currentIndex(), 0);
        EXPECT_EQ(List(d, "Combo12")->currentText(), QStringLiteral(" 8"));
        EXPECT_FALSE(List(d, "Combo4")->isEnabled());
        Choose(List(d, "Combo3"), kGl66);
        EXPECT_EQ(Box(d, "Text4")->text(), QStringLiteral("rEAd"));
        EXPECT_FALSE(Box(d, "Text4")->isEnabled());
        EXPECT_EQ(List(d, "Combo5")->currentText(), QStringLiteral("2400"));
        EXPECT_EQ(List(d, "Combo8")->currentText(), QStringLiteral("    1"));
        EXPECT_FALSE(List(d, "Combo11")->isEnabled());
        QLineEdit* address = Box(d, "Text3");
        // The GL66 takes eight addresses: 12 is no multiple of 8, 16 meets the GL-70, 256 exceeds
        // 8 bits. Text without a number reads as address 0, and the block 0..7 is free, so "abc"
        // leaves OK enabled.
        const std::pair<const char*, bool> addresses[] = {
            {"12", false}, {"16", false}, {"", false},   {"24", true},
            {"abc", true}, {"24 ", true}, {"256", false}};
        for (const auto& [text, ok] : addresses) {
            address->setText(QString::fromUtf8(text));
            EXPECT_EQ(OkEnabled(d), ok) << text;
        }
        // The loop ends with 256 in the box, which keeps OK off, so a valid address has to be put
        // back before pressing.
        address->setText(QStringLiteral("24"));
        List(d, "Combo5")->setCurrentIndex(List(d, "Combo5")->findText(QStringLiteral("19200")));
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kAddDevice);
    ASSERT_EQ(rig.plant.model.Objects.count(), 8);
    const ObjectRecord& added = rig.plant.model.Objects[8];
    EXPECT_EQ(added.Typ, QStringLiteral("GL66"));
    EXPECT_EQ(added.Num, bus);
    EXPECT_EQ(added.NumPort, 1);
    EXPECT_EQ(added.Addr, 24);
    EXPECT_EQ(added.AddrLen, 8);
    EXPECT_EQ(added.Settings, QStringLiteral("19200,N,8,1"));
    // The script did not touch the period or the retries: 30 seconds and 5 are what a new device
    // starts with.
    EXPECT_EQ(added.Interval, 30);
    EXPECT_EQ(added.Check, 5);
    // Placed 80 to the left of the last click and 58 above it, at 420, 342.
    EXPECT_EQ(added.Left, 500 - 80);
    EXPECT_EQ(added.Top, 400 - 58);
}

TEST_F(DeviceDialogTest, EachConverterOffersItsOwnFreeChannelsOnce) {
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        QComboBox* channels = List(d, "Combo4");
        Choose(List(d, "Combo1"), QStringLiteral("Com2"));
        EXPECT_EQ(Items(channels), (QStringList{"2", "4", "5", "6", "7", "8"}));
        EXPECT_TRUE(channels->isEnabled());
        EXPECT_FALSE(Box(d, "Text3")->isEnabled());
        Choose(List(d, "Combo1"), QStringLiteral("Com3"));
        // Changing the port has to empty the list before filling it; otherwise the channels of
        // Com2 would stand beside those of Com3.
        EXPECT_EQ(Items(channels), (QStringList{"1", "3", "4", "5", "6", "7", "8"}));
        Choose(List(d, "Combo3"), QStringLiteral("ZN-20 Измеритель"));
        EXPECT_EQ(List(d, "Combo5")->currentText(), QStringLiteral("9600"));
        EXPECT_FALSE(List(d, "Combo5")->isEnabled());
        EXPECT_FALSE(OkEnabled(d)) << "no channel yet";
        Choose(channels, QStringLiteral("4"));
        EXPECT_TRUE(OkEnabled(d));
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kAddDevice);
    const ObjectRecord& added = rig.plant.model.Objects[rig.plant.model.Objects.count()];
    EXPECT_EQ(added.Num, secondLn7);
    EXPECT_EQ(added.Channel, 4);
    EXPECT_EQ(added.Addr, 0);
    EXPECT_EQ(added.Command, QString());
}

TEST_F(DeviceDialogTest, EditingShowsTheDeviceAsStored) {
    // The record is written directly, past the dialog, so it can hold values the dialog would not
    // offer, such as parity E for this type.
    ObjectRecord& stored = rig.plant.model.Objects[gl70];
    stored.Settings = QStringLiteral("38400,E,7,2");
    // The minus marks continuous polling, and 125 seconds are shown as 2 minutes and 5 seconds.
    stored.Interval = -125;
    stored.Check = 9;
    stored.Comment = QStringLiteral("Котел");
    stored.Corrector = QStringLiteral("1.5");
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Изменение прибора"));
        EXPECT_EQ(List(d, "Combo1")->currentText(), QStringLiteral("Com1"));
        EXPECT_EQ(List(d, "Combo3")->currentText(),
                  QStringLiteral("GL-70 Двухканальный ПИД-регулятор"));
        EXPECT_EQ(Box(d, "Text3")->text(), QStringLiteral("16"));
        EXPECT_EQ(Box(d, "Text4")->text(), QStringLiteral("rEAd")) << "the type's command";
        EXPECT_EQ(List(d, "Combo5")->currentText(), QStringLiteral("38400"));
        EXPECT_EQ(List(d, "Combo6")->currentText(), QStringLiteral("    N"))
            << "the type offers no other parity";
        EXPECT_EQ(List(d, "Combo7")->currentText(), QStringLiteral("    7"));
        EXPECT_EQ(List(d, "Combo8")->currentText(), QStringLiteral("    2"));
        EXPECT_EQ(List(d, "Combo9")->currentText(), QStringLiteral("2"));
        EXPECT_EQ(List(d, "Combo10")->currentText(), QStringLiteral("5"));
        EXPECT_TRUE(Find<QRadioButton>(d, "Option2")->isChecked());
        EXPECT_EQ(List(d, "Combo11")->currentText(), QStringLiteral("9"));
        EXPECT_EQ(Find<QPlainTextEdit>(d, "Text1")->toPlainText(), QStringLiteral("Котел"));
        EXPECT_EQ(Box(d, "Text5")->text(), QStringLiteral("1.5"));
        EXPECT_FALSE(Box(d, "Text2")->isVisible()) << "the factory number is for test mode";
        EXPECT_TRUE(OkEnabled(d)) << "its own addresses are no collision";
        Press(d, "Command1");
    });
    const StoredProject before(rig.plant.model);
    // The double click lands on the GL-70 and opens its edit dialog without the test setting
    // SelectedObject.
    rig.DoubleClick({310, 20});
    EXPECT_EQ(rig.dialogsSeen.size(), 1);
    // OK stores what the lists show, not what was loaded: E has become N though the script changed
    // nothing, while speed, data and stop bits survive.
    EXPECT_EQ(rig.plant.model.Objects[gl70].Settings, QStringLiteral("38400,N,7,2"));
    EXPECT_EQ(rig.plant.model.Objects[gl70].Interval, -125);
    EXPECT_EQ(rig.plant.model.Objects[gl70].Check, 9);
}

TEST_F(DeviceDialogTest, AnyTextInTheBoxes) {
    // A refusal does not imply a note: a corrector out of range just disables OK, while a text too
    // long for its field or an address beyond the range is explained as well.
    struct Case {
        const char* box;
        QString text;
        bool ok;
        bool note;
    };
    // Text5 is the corrector and Text3 the base address. In the address box "-0", a word and 10000
    // letters read as 0, which is a free address. In the corrector "1,5" is read as 1.
    const Case cases[] = {
        {"Text5", QStringLiteral("abc"), false, false},
        {"Text5", QStringLiteral("0.05"), false, false},
        {"Text5", QStringLiteral("12"), false, false},
        {"Text5", QStringLiteral("1,5"), true, false},
        {"Text5", QStringLiteral(""), false, false},
        {"Text5", QStringLiteral("Коэффициент"), false, false},
        {"Text5", QStringLiteral("1.0000000000000000001"), false, true},
        {"Text5", QString(10000, QLatin1Char('9')), false, true},
        // Beyond every address: the note says the range.
        {"Text3", QStringLiteral("99999999999999999999999"), false, true},
        {"Text3", QStringLiteral("-0"), true, false},
        {"Text3", QStringLiteral("ДВА"), true, false},
        {"Text3", QString(10000, QLatin1Char('x')), true, false},
    };
    for (const Case& c : cases) {
        rig.OnDialog<DeviceDialog>([&](DeviceDialog& d) {
            Choose(List(d, "Combo1"), QStringLiteral("Com1"));
            // WF-3 takes one address, so 100 is valid without being a multiple of 8. The ASSERT
            // below shows that OK was enabled before the row's own text went in.
            Choose(List(d, "Combo3"), QStringLiteral("WF-3 Счетчик импульсов"));
            Box(d, "Text3")->setText(QStringLiteral("100"));
            ASSERT_TRUE(OkEnabled(d));
            Box(d, c.box)->setText(c.text);
            EXPECT_EQ(OkEnabled(d), c.ok) << c.box << " " << c.text.left(30).toStdString();
            EXPECT_EQ(Find<QLabel>(d, "LimitNote")->isVisibleTo(&d), c.note)
                << c.box << " " << c.text.left(30).toStdString();
        });
        rig.editor->RunCommand(kAddDevice);
    }
    // A long description and factory number are taken as typed, within the field.
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        Choose(List(d, "Combo1"), QStringLiteral("Com1"));
        Choose(List(d, "Combo3"), QStringLiteral("WF-3 Счетчик импульсов"));
        Box(d, "Text3")->setText(QStringLiteral("ДВА")); // no number: address 0
        Find<QPlainTextEdit>(d, "Text1")->setPlainText(QString(10000, QChar(u'Ж')));
        // Of the 100 digits 20 are kept, whereas the description is stored with its full 10000
        // characters. The box can be filled although it is hidden outside test mode.
        Box(d, "Text2")->setText(QString(100, QLatin1Char('7')));
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kAddDevice);
    const ObjectRecord& added = rig.plant.model.Objects[rig.plant.model.Objects.count()];
    EXPECT_EQ(added.Typ, QStringLiteral("WF-3"));
    EXPECT_EQ(added.Addr, 0);
    EXPECT_EQ(added.Comment.size(), 10000);
    EXPECT_EQ(added.DeviceNum.size(), 20);
}

TEST_F(DeviceDialogTest, AFullConverterIsOfferedOnlyToItsOwnDevices) {
    // Channels 1 and 3 are taken in SetUp, so with these six the converter is full.
    for (int channel = 2; channel <= 8; ++channel) {
        if (channel != 3) {
            rig.plant.AddDevice(firstLn7, "ZN20", channel);
        }
    }
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_EQ(Items(List(d, "Combo1")),
                  (QStringList{QStringLiteral("Com1"), QStringLiteral("Com3")}));
    });
    rig.editor->RunCommand(kAddDevice);
    // For the device on channel 3 its own channel counts as free; it is the one item offered and
    // is selected.
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_EQ(List(d, "Combo1")->currentText(), QStringLiteral("Com2"));
        EXPECT_EQ(Items(List(d, "Combo4")), (QStringList{QStringLiteral("3")}));
        EXPECT_EQ(List(d, "Combo4")->currentText(), QStringLiteral("3"));
    });
    rig.plant.model.SelectedObject = onChannel3;
    rig.editor->RunCommand(kEditDevice);
    EXPECT_EQ(rig.dialogsSeen.size(), 2);
}

TEST(DeviceDialog, WithOnePortOfferedItIsTaken) {
    EditorRig rig;
    rig.plant.AddPort(1);
    rig.plant.AddInterface(1, kInterfaceKeyLN7);
    rig.plant.AddPort(2); // no interface: not offered
    rig.OnDialog<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_EQ(List(d, "Combo1")->currentText(), QStringLiteral("Com1"));
        EXPECT_FALSE(List(d, "Combo1")->isEnabled());
        EXPECT_EQ(List(d, "Combo4")->count(), 8);
        EXPECT_EQ(List(d, "Combo4")->currentIndex(), -1) << "eight channels: no choice made";
    });
    rig.editor->RunCommand(kAddDevice);
    EXPECT_EQ(rig.dialogsSeen.size(), 1);
}

// ---- reference ----

class ReferenceDialogTest : public ::testing::Test {
protected:
    // Two devices, to set a type with one channel against one with eight. CurrentZone ends up in
    // the Frame of a new reference, and the last click gives its place.
    void SetUp() override {
        testing::Plant& plant = rig.plant;
        plant.AddPort(1);
        const int bus = plant.AddInterface(1, kInterfaceKeyRS485);
        gl81 = plant.AddDevice(bus, "GL-81", 10);
        gl66 = plant.AddDevice(bus, "GL66", 16);
        plant.model.CurrentZone = 2;
        plant.model.LastClickX = 300;
        plant.model.LastClickY = 200;
        rig.canvas.RepaintProcess(false);
    }
    EditorRig rig;
    int gl81 = 0;
    int gl66 = 0;
};

TEST_F(ReferenceDialogTest, AOneChannelDeviceNeedsNoChoiceAnEightChannelOneDoes) {
    rig.OnDialog<ReferenceDialog>([this](ReferenceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новая ссылка"));
        EXPECT_EQ(Box(d, "ReferenceId")->text(), QStringLiteral("Ссылка № 1"));
        EXPECT_EQ(Find<QPlainTextEdit>(d, "Text1")->toPlainText(),
                  QStringLiteral("Пример ссылки № 1: значение равно #"));
        EXPECT_FALSE(OkEnabled(d));
        QComboBox* device = List(d, "DeviceSelection");
        QComboBox* channel = List(d, "DeviceChannel");
        // Item 1 is the GL-81 and item 2 the GL66, in the order SetUp adds them. A single channel
        // is filled in and locked, which is enough for OK.
        device->setCurrentIndex(1);
        EXPECT_EQ(channel->currentText(), QStringLiteral("1"));
        EXPECT_FALSE(channel->isEnabled());
        EXPECT_TRUE(OkEnabled(d));
        EXPECT_EQ(Find<QLabel>(d, "DeviceInfo")->text(),
                  QStringLiteral("Подключен к порту COM1, адаптер интерфейса RS-485, базовый "
                                 "адрес 10"));
        device->setCurrentIndex(2);
        EXPECT_EQ(channel->count(), 8);
        // Switching to the device with eight channels leaves the channel to be chosen again, and
        // OK goes off until then.
        EXPECT_FALSE(OkEnabled(d));
        channel->setCurrentIndex(4);
        EXPECT_TRUE(OkEnabled(d));
        // While open, the new reference is drawn from the scratch slot and framed.
        EXPECT_EQ(rig.plant.model.References.scratch().Text,
                  QStringLiteral("Пример ссылки № 1: значение равно #"));
        // The frame is 233 by 145 about the last click at 300, 200: 300 less 116 is 184 and 200
        // less 72 is 128, with the halves rounded down.
        EXPECT_EQ(rig.editor->frames()->selectionFrame(), QRectF(184, 128, 233, 145));
        // Typing reaches the scratch record at once; the list itself gets its first entry when OK
        // is pressed.
        Find<QPlainTextEdit>(d, "Text1")->setPlainText(QStringLiteral("Давление: # бар"));
        EXPECT_EQ(rig.plant.model.References.scratch().Text, QStringLiteral("Давление: # бар"));
        Press(d, "Command1");
    });
    rig.RightClick({300, 200}, kAddReference);
    ASSERT_EQ(rig.plant.model.References.count(), 1);
    const ReferenceRecord& r = rig.plant.model.References[1];
    EXPECT_EQ(r.Num, gl66);
    EXPECT_EQ(r.Channel, 5);
    EXPECT_EQ(r.Frame, 2);
    EXPECT_EQ(r.Text, QStringLiteral("Давление: # бар"));
    EXPECT_TRUE(r.ZalVisible);
    // 300 seconds, negative because isProtocolData was not ticked; the test below stores a
    // positive period with the tick set.
    EXPECT_EQ(r.Interval, -300);
    EXPECT_FALSE(rig.editor->frames()->isVisibleTo(&rig.surface))
        << "the frames go with the dialog";
}

TEST_F(ReferenceDialogTest, RangesAreTypedOnlyWithThePermittedRange) {
    rig.OnDialog<ReferenceDialog>([](ReferenceDialog& d) {
        List(d, "DeviceSelection")->setCurrentIndex(1);
        // The ticks depend on each other: isCheckIntevals enables Check3, and Check3 opens the
        // value boxes. Clearing isCheckIntevals later locks the boxes and hasDeadbands again.
        auto* control = Find<QCheckBox>(d, "isCheckIntevals");
        auto* allowed = Find<QCheckBox>(d, "Check3");
        auto* warnings = Find<QCheckBox>(d, "hasDeadbands");
        EXPECT_FALSE(allowed->isEnabled());
        control->setChecked(true);
        EXPECT_TRUE(allowed->isEnabled());
        EXPECT_FALSE(Box(d, "LowValue")->isEnabled());
        allowed->setChecked(true);
        EXPECT_TRUE(Box(d, "LowValue")->isEnabled());
        EXPECT_TRUE(Box(d, "LowDeadband")->isEnabled());
        EXPECT_FALSE(Box(d, "LowValueCopy")->isEnabled());
        EXPECT_FALSE(OkEnabled(d)) << "0 is not below 0";
        Box(d, "LowValue")->setText(QStringLiteral("0"));
        Box(d, "HighValue")->setText(QStringLiteral("100"));
        EXPECT_EQ(Box(d, "HighValueCopy")->text(), QStringLiteral("100"));
        EXPECT_TRUE(OkEnabled(d));
        warnings->setChecked(true);
        // The second pair has to lie outside the permitted range: 5 is above the lower limit 0 and
        // 95 below the upper limit 100, so both fall inside and OK goes off. -10 and 110 enclose
        // 0..100 and are accepted.
        Box(d, "LowDeadband")->setText(QStringLiteral("5"));
        Box(d, "HighDeadband")->setText(QStringLiteral("95"));
        EXPECT_FALSE(OkEnabled(d));
        Box(d, "LowDeadband")->setText(QStringLiteral("-10"));
        Box(d, "HighDeadband")->setText(QStringLiteral("110"));
        EXPECT_TRUE(OkEnabled(d));
        // Switching the control off locks the boxes but keeps the other ticks and the values: the
        // stored record still has Diapason2, Diapason3 and the limits.
        control->setChecked(false);
        EXPECT_FALSE(Box(d, "LowValue")->isEnabled());
        EXPECT_FALSE(warnings->isEnabled());
        Find<QCheckBox>(d, "isProtocolData")->setChecked(true);
        // Item 2 of the hours and item 30 of the seconds give 2 * 3600 + 30 = 7230. The stored
        // sign is positive because isProtocolData is ticked.
        List(d, "ProtocolHours")->setCurrentIndex(2);
        List(d, "ProtocolMinutes")->setCurrentIndex(0);
        List(d, "ProtocolSeconds")->setCurrentIndex(30);
        // 300 characters are too many for the field, so OK goes off and the note appears. The next
        // text fits, and OK can be pressed.
        Box(d, "ReferenceId")->setText(QString(300, QChar(u'Я')));
        EXPECT_FALSE(OkEnabled(d));
        EXPECT_TRUE(Find<QLabel>(d, "LimitNote")->isVisibleTo(&d));
        Box(d, "ReferenceId")->setText(QStringLiteral("Уровень"));
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kAddReference);
    const ReferenceRecord& r = rig.plant.model.References[1];
    EXPECT_EQ(r.Interval, 7230);
    EXPECT_FALSE(r.Diapason1);
    EXPECT_TRUE(r.Diapason2);
    EXPECT_TRUE(r.Diapason3);
    EXPECT_EQ(r.Value1, 0);
    EXPECT_EQ(r.Value4, 110);
    EXPECT_EQ(r.Description, QStringLiteral("Уровень"));

    // Opened again: the values as stored, the unset limits empty.
    rig.plant.model.References[1].Value2 = kUpperLimitUnset;
    // The period stays readable with isProtocolData off: the sign alone clears the tick, and the
    // lists still show 2 hours and 30 seconds, though the hours are locked.
    rig.plant.model.References[1].Interval = -7230;
    rig.OnDialog<ReferenceDialog>([](ReferenceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Изменение ссылки"));
        EXPECT_EQ(Box(d, "LowValue")->text(), QStringLiteral("0"));
        EXPECT_EQ(Box(d, "HighValue")->text(), QString());
        EXPECT_EQ(Box(d, "HighDeadband")->text(), QStringLiteral("110"));
        EXPECT_FALSE(Find<QCheckBox>(d, "isProtocolData")->isChecked());
        EXPECT_FALSE(List(d, "ProtocolHours")->isEnabled());
        EXPECT_EQ(List(d, "ProtocolHours")->currentText(), QStringLiteral("2"));
        EXPECT_EQ(List(d, "ProtocolSeconds")->currentText(), QStringLiteral("30"));
    });
    rig.plant.model.SelectedReference = 1;
    rig.editor->RunCommand(kEditReference);
    EXPECT_EQ(rig.dialogsSeen.size(), 2);
}

TEST_F(ReferenceDialogTest, DeadbandAndDelayWithTheirCaptionsAndStoredValues) {
    rig.OnDialog<ReferenceDialog>([](ReferenceDialog& d) {
        List(d, "DeviceSelection")->setCurrentIndex(1);
        QLineEdit* deadband = Box(d, "AlarmDeadband");
        QLineEdit* delay = Box(d, "AlarmDelay");
        EXPECT_FALSE(deadband->isEnabled());
        EXPECT_EQ(deadband->accessibleName(), QStringLiteral("Зона нечувствительности"));
        EXPECT_FALSE(deadband->whatsThis().isEmpty());
        // The caption is taken as the first label beside the box. A label's buddy gets the focus
        // when its shortcut key is pressed, so the link has to point at this very box.
        const auto* caption =
            qobject_cast<QLabel*>(deadband->parentWidget()->findChildren<QLabel*>().value(0));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->buddy(), deadband);
        Find<QCheckBox>(d, "isCheckIntevals")->setChecked(true);
        Find<QCheckBox>(d, "Check3")->setChecked(true);
        Box(d, "LowValue")->setText(QStringLiteral("10"));
        Box(d, "HighValue")->setText(QStringLiteral("20"));
        EXPECT_TRUE(deadband->isEnabled());
        EXPECT_TRUE(OkEnabled(d));
        // A deadband of 6 is too wide for a range from 10 to 20, so OK goes off and the note
        // appears; 0.5 passes.
        deadband->setText(QStringLiteral("6"));
        EXPECT_FALSE(OkEnabled(d));
        EXPECT_TRUE(Find<QLabel>(d, "LimitNote")->isVisibleTo(&d));
        deadband->setText(QStringLiteral("0.5"));
        delay->setText(QStringLiteral("15"));
        EXPECT_TRUE(OkEnabled(d));
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kAddReference);
    EXPECT_EQ(rig.plant.model.References[1].Deadband, 0.5);
    EXPECT_EQ(rig.plant.model.References[1].AlarmDelay, 15);
    rig.OnDialog<ReferenceDialog>([](ReferenceDialog& d) {
        EXPECT_EQ(Box(d, "AlarmDeadband")->text(), QStringLiteral("0.5"));
        EXPECT_EQ(Box(d, "AlarmDelay")->text(), QStringLiteral("15"));
    });
    rig.plant.model.SelectedReference = 1;
    rig.editor->RunCommand(kEditReference);
}

TEST_F(ReferenceDialogTest, TheGraphModeMovesTheGraphFrame) {
    rig.OnDialog<ReferenceDialog>([this](ReferenceDialog& d) {
        QComboBox* mode = List(d, "GraphMode");
        EXPECT_FALSE(List(d, "GraphPoints")->isEnabled());
        mode->setCurrentIndex(4);
        EXPECT_TRUE(List(d, "GraphPoints")->isEnabled());
        // Mode 4 puts the graph to the left of the reference: same top and size, its left edge one
        // width before 184. That is -49, so this frame may start at a negative coordinate.
        EXPECT_EQ(rig.editor->frames()->graphFrame(), QRectF(184 - 233, 128, 233, 145));
        mode->setCurrentIndex(1);
        EXPECT_FALSE(rig.editor->frames()->graphFrame().has_value());
        EXPECT_EQ(rig.plant.model.References.scratch().Graph, 1);
    });
    rig.editor->RunCommand(kAddReference);
    EXPECT_TRUE(rig.plant.model.References.isEmpty());
}

// ---- text ----

TEST(TextDialog, ANewTextIsPreviewedAndStoredWhereTheClickWas) {
    EditorRig rig;
    rig.plant.model.CurrentZone = 3;
    rig.OnDialog<TextDialog>([&rig](TextDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новый текст"));
        auto* text = Find<QPlainTextEdit>(d, "Text1");
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Пример текста № 1"));
        text->setPlainText(QStringLiteral("Насосная\nстанция"));
        // The edit box works with a bare line feed, the record with carriage return and line feed,
        // so the dialog converts while the text is being typed.
        EXPECT_EQ(rig.plant.model.Texts.scratch().Text, QStringLiteral("Насосная\r\nстанция"));
        // Centred on the click at 10, 10 a frame of 161 by 57 would start at negative coordinates;
        // it starts at 0, 0 instead.
        EXPECT_EQ(rig.editor->frames()->selectionFrame(), QRectF(0, 0, 161, 57));
        // HPol is the left position: 40 moves the frame without changing its size, and the stored
        // record below has the same 40.
        Find<QScrollBar>(d, "HPol")->setValue(40);
        EXPECT_EQ(rig.editor->frames()->selectionFrame(), QRectF(40, 0, 161, 57));
        Find<QCheckBox>(d, "RamVisible")->setChecked(true);
        Find<QAbstractButton>(d, "Center")->click();
        Press(d, "Command1");
    });
    rig.RightClick({10, 10}, kAddText);
    ASSERT_EQ(rig.plant.model.Texts.count(), 1);
    const TextRecord& t = rig.plant.model.Texts[1];
    EXPECT_EQ((SchemeBox{t.Left, t.Top, t.Width, t.Height}), (SchemeBox{40, 0, 161, 57}));
    EXPECT_EQ(t.Frame, 3);
    EXPECT_EQ(t.Alignment, 2);
    EXPECT_TRUE(t.RamVisible);

    // The text is typed but OK is not pressed, so the preview is dropped and the count stays 1.
    rig.OnDialog<TextDialog>([](TextDialog& d) {
        Find<QPlainTextEdit>(d, "Text1")->setPlainText(QStringLiteral("отменено"));
    });
    rig.RightClick({300, 300}, kAddText);
    EXPECT_EQ(rig.plant.model.Texts.count(), 1) << "Отмена stores nothing";
}

TEST(TextDialog, LongTextsAreTakenWhole) {
    EditorRig rig;
    QString words;
    // Seven characters are added at a time, so the text ends at 10003, the first multiple of 7
    // that reaches 10000.
    while (words.size() < 10000) {
        words += QStringLiteral("слово, ");
    }
    const QString unbroken(10000, QChar(u'Ж'));
    // One text has places to break a line, the other has none; both must come back character for
    // character.
    for (const QString& typed : {words, unbroken}) {
        rig.OnDialog<TextDialog>([&](TextDialog& d) {
            Find<QPlainTextEdit>(d, "Text1")->setPlainText(typed);
            Press(d, "Command1");
        });
        rig.editor->RunCommand(kAddText);
        EXPECT_EQ(rig.plant.model.Texts[rig.plant.model.Texts.count()].Text, typed);
    }
}

TEST(TextDialog, TheSizeBarsStopAtTheProbeWord) {
    EditorRig rig;
    const int narrow = rig.plant.AddText(0, 20, 20, 25, 30);
    rig.OnDialog<TextDialog>([](TextDialog& d) {
        // The stored width 25 is below the bar's minimum, so the bar and the record disagree at
        // first. Opening the dialog must not widen the text by itself; the record follows once the
        // bar is moved.
        QScrollBar* width = Find<QScrollBar>(d, "HRazm");
        EXPECT_EQ(width->minimum(), 40);
        EXPECT_EQ(width->value(), 40) << "shown at its minimum";
        EXPECT_EQ(d.record().Width, 25) << "kept until the bar moves";
        width->setValue(60);
        EXPECT_EQ(d.record().Width, 60);
        Press(d, "Command1");
    });
    rig.plant.model.SelectedText = narrow;
    rig.editor->RunCommand(kEditText);
    EXPECT_EQ(rig.plant.model.Texts[narrow].Width, 60);
}

TEST(TextDialog, AFontColourOutsideTheSixteenIsWarnedAboutAndKept) {
    EditorRig rig;
    const std::int32_t darkOrange = RgbColor(255, 140, 0);
    const int t = rig.plant.AddText(0, 20, 20, 100, 30);
    rig.plant.model.Texts[t].Font.FontColor = darkOrange;
    // Taken before the dialog runs, because OK overwrites ZalColor and the picker is expected to
    // have been given the old colour.
    const std::int32_t fillBefore = rig.plant.model.Texts[t].ZalColor;
    FontLook chosen = rig.plant.model.DefaultFont;
    chosen.FontName = QStringLiteral("DejaVu Serif");
    chosen.FontItalic = true;
    chosen.FontColor = kColorBlue;
    // The rig's pickers answer with these values instead of opening real choosers, and record what
    // they were asked.
    rig.pickers.font = chosen;
    rig.pickers.colour = RgbColor(10, 20, 30);
    rig.OnDialog<TextDialog>([](TextDialog& d) {
        Find<QAbstractButton>(d, "Font")->click();
        EXPECT_EQ(Find<QLabel>(d, "FontName")->text(), QStringLiteral("DejaVu Serif"));
        Find<QAbstractButton>(d, "ZalColorButton")->click();
        Press(d, "Command1");
    });
    rig.plant.model.SelectedText = t;
    rig.editor->RunCommand(kEditText);
    ASSERT_EQ(rig.messages.warnings.size(), 1);
    EXPECT_TRUE(rig.messages.warnings[0].startsWith(
        QStringLiteral("Для отображения текста ранее был задан цвет")));
    ASSERT_EQ(rig.pickers.fontAsked.size(), 1);
    EXPECT_EQ(rig.pickers.fontAsked[0].FontColor, kColorBlack) << "shown as black";
    const TextRecord& text = rig.plant.model.Texts[t];
    EXPECT_EQ(text.Font.FontName, QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(text.Font.FontItalic);
    // The picker answered blue, yet the stored colour stays: from the answer the name and the
    // italic are taken.
    EXPECT_EQ(text.Font.FontColor, darkOrange);
    EXPECT_EQ(rig.pickers.colourAsked, QList<std::int32_t>{fillBefore});
    EXPECT_EQ(text.ZalColor, RgbColor(10, 20, 30));
}

// ---- zone ----

TEST(ZoneDialog, StoresAPictureAsBmpAndRefusesWhatIsNoPicture) {
    EditorRig rig;
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("plant.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(png));
    const QString notAPicture = dir.filePath(QStringLiteral("notes.bmp"));
    {
        // The enclosing braces end the life of the file object, which closes the file, so its
        // bytes are written before the dialog reads it.
        QFile file(notAPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are no pixels");
    }
    rig.plant.model.CurrentZone = 2;

    // Untouched, "OK" stays disabled; a tick and back enables it and stores what was.
    rig.OnDialog<ZoneDialog>([](ZoneDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Свойства отображения зоны № 2"));
        EXPECT_FALSE(OkEnabled(d));
        EXPECT_FALSE(Find<QAbstractButton>(d, "Delete")->isEnabled());
        auto* stretch = Find<QCheckBox>(d, "StretchPicture");
        // A toggle counts as touching the dialog, even when the tick ends where it began. OK then
        // marks the project as changed but adds no undo step, since the values are the same.
        stretch->setChecked(true);
        stretch->setChecked(false);
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kZoneProperties);
    EXPECT_TRUE(rig.plant.model.ProjectChanged);
    EXPECT_EQ(rig.editor->history().count(), 0);
    EXPECT_FALSE(rig.plant.model.Zones[2].hasPicture());

    // The file the rig's chooser will return. When it is refused, the dialog stays as it was: no
    // file name, OK still off, and the error goes through the rig's messages.
    rig.pickers.picture = notAPicture;
    rig.OnDialog<ZoneDialog>([](ZoneDialog& d) {
        Find<QAbstractButton>(d, "Load")->click();
        EXPECT_FALSE(OkEnabled(d));
        EXPECT_EQ(Find<QLabel>(d, "FileName")->text(), QString());
    });
    rig.editor->RunCommand(kZoneProperties);
    ASSERT_EQ(rig.messages.errors.size(), 1);
    EXPECT_TRUE(rig.messages.errors[0].contains(QStringLiteral("не является изображением")))
        << rig.messages.errors[0].toStdString();

    rig.pickers.picture = png;
    rig.OnDialog<ZoneDialog>([&](ZoneDialog& d) {
        Find<QAbstractButton>(d, "Load")->click();
        EXPECT_EQ(Find<QLabel>(d, "FileName")->text(), png.toUpper());
        EXPECT_TRUE(Find<QAbstractButton>(d, "Delete")->isEnabled());
        Find<QCheckBox>(d, "StretchPicture")->setChecked(true);
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kZoneProperties);
    const ZoneSettings& zone = rig.plant.model.Zones[2];
    // Loaded from a PNG, stored as BMP: the data start with the BMP signature "BM" and decode to
    // the original 40 by 30. The file name is kept in upper case.
    EXPECT_TRUE(zone.Picture.startsWith("BM"));
    EXPECT_EQ(QImage::fromData(zone.Picture).size(), QSize(40, 30));
    EXPECT_EQ(zone.FileName, png.toUpper());
    EXPECT_TRUE(zone.StretchPicture);

    // Delete reaches the stored zone through OK; undoing that one step brings the picture back.
    rig.OnDialog<ZoneDialog>([](ZoneDialog& d) {
        Find<QAbstractButton>(d, "Delete")->click();
        Press(d, "Command1");
    });
    rig.editor->RunCommand(kZoneProperties);
    EXPECT_FALSE(rig.plant.model.Zones[2].hasPicture());
    rig.editor->undoAction()->trigger();
    EXPECT_TRUE(rig.plant.model.Zones[2].hasPicture());
}

// ---- help ----

TEST(EditorDialogs, F1OpensEachDialogsTopic) {
    EditorRig rig;
    rig.plant.AddPort(1);
    rig.plant.AddInterface(1, kInterfaceKeyRS485);
    rig.plant.model.CurrentZone = 0;
    // The key goes to the widget that has the focus, and the focus is there once the window is
    // active, hence the wait. Without a focus widget the dialog itself gets the key.
    const auto pressF1 = [](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                               : static_cast<QWidget*>(&d),
                        Qt::Key_F1);
    };
    rig.dialogScript = pressF1;
    // The order of the commands is the order of the expected topics: 52 for the interface, 66
    // device, 48 text, 29 zone, and 67 for the reference opened last.
    for (const int command : {kAddInterface, kAddDevice, kAddText, kZoneProperties}) {
        rig.editor->RunCommand(command);
    }
    rig.plant.AddDevice(1, "GL-70", 16);
    rig.plant.model.CurrentZone = 1;
    rig.editor->RunCommand(kAddReference);
    EXPECT_EQ(rig.helpShown, (QList<int>{52, 66, 48, 29, 67}));
}

} // namespace
} // namespace ksv::editor

namespace ksv::editor {
namespace {

// ---- the standard pickers ----

// Runs `inspect` on the modal dialog that `open` shows, then closes it.
void OnModal(const std::function<void(QWidget&)>& inspect, const std::function<void()>& open) {
    bool seen = false;
    // The timer has to be set before open(), which does not return until the dialog closes. With a
    // delay of 0 it fires in the dialog's own event loop, when the dialog is already the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        inspect(*modal);
        seen = true;
        // An ASSERT that fails inside inspect leaves inspect alone, so the dialog is still
        // rejected and open() can return. After the reject the chooser reports no choice.
        qobject_cast<QDialog*>(modal)->reject();
    });
    open();
    EXPECT_TRUE(seen);
}

TEST(StandardPickers, TheColourDialogStartsOnTheColourAndOffersAnOddOneAmongTheCustomOnes) {
    QList<int> help;
    EditorServices services;
    // showHelp is set before CompleteServices, which supplies the pickers missing here and ties
    // them to this callback.
    services.showHelp = [&](int context) { help.append(context); };
    services = CompleteServices(services);
    const std::int32_t palePink = RgbColor(255, 220, 225);
    OnModal(
        [&](QWidget& dialog) {
            auto* colours = qobject_cast<QColorDialog*>(&dialog);
            ASSERT_NE(colours, nullptr);
            EXPECT_EQ(colours->currentColor(), QColor(255, 220, 225));
            EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 220, 225));
            EXPECT_EQ(QColorDialog::standardColor(20), QColor(Qt::white)) << "the basic table";
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* helpButton = buttons->button(QDialogButtonBox::Help);
            ASSERT_NE(helpButton, nullptr);
            helpButton->click();
        },
        [&] { EXPECT_FALSE(services.pickers->chooseColour(nullptr, palePink).has_value()); });
    EXPECT_EQ(help, QList<int>{kColourHelp});
    // The custom colours of QColorDialog are shared by the whole process, so slot 0 still holds
    // the pink from the first dialog; white, being a basic colour, must not overwrite it.
    OnModal(
        [&](QWidget& dialog) {
            EXPECT_EQ(qobject_cast<QColorDialog*>(&dialog)->currentColor(), QColor(Qt::white));
            EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 220, 225))
                << "a basic colour is no custom one";
        },
        [&] { services.pickers->chooseColour(nullptr, kColorWhite); });
}

TEST(StandardPickers, EachEditorsChoosersOpenItsOwnHelp) {
    QList<int> firstHelp;
    QList<int> secondHelp;
    EditorServices first;
    first.showHelp = [&](int context) { firstHelp.append(context); };
    first = CompleteServices(first);
    EditorServices second;
    second.showHelp = [&](int context) { secondHelp.append(context); };
    second = CompleteServices(second);
    const auto clickHelp = [](QWidget& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* helpButton = buttons->button(QDialogButtonBox::Help);
        ASSERT_NE(helpButton, nullptr);
        helpButton->click();
    };
    // The editor completed last is asked first, then the other. With one help callback shared
    // between the editors, a topic would land in the wrong list.
    OnModal(clickHelp, [&] { second.pickers->chooseColour(nullptr, kColorWhite); });
    OnModal(clickHelp, [&] { first.pickers->choosePictureFile(nullptr); });
    EXPECT_EQ(firstHelp, QList<int>{kPictureFileHelp});
    EXPECT_EQ(secondHelp, QList<int>{kColourHelp});
}

TEST(FontDialog, ReturnsWhatWasChosenAndKeepsTheRest) {
    // The start font is bold so that choosing the italic style, item 1 of the list, can be seen to
    // clear it.
    const FontLook initial{
        QStringLiteral("MS Sans Serif"), 8.25F, true, false, false, false, kColorBlack};
    QList<int> help;
    FontDialog dialog(initial, [&](int context) { help.append(context); });
    EXPECT_EQ(dialog.font(), initial) << "nothing chosen, nothing changed";
    Find<QComboBox>(dialog, "FontStyle")->setCurrentIndex(1); // italic
    Find<QCheckBox>(dialog, "FontUnderline")->setChecked(true);
    Choose(Find<QComboBox>(dialog, "FontColor"), QStringLiteral("Бордовый"));
    // The size is typed with a decimal comma, and "12,5" becomes 12.5.
    Find<QComboBox>(dialog, "FontSize")->setEditText(QStringLiteral("12,5"));
    const FontLook chosen = dialog.font();
    EXPECT_EQ(chosen.FontName, QStringLiteral("MS Sans Serif"));
    EXPECT_FALSE(chosen.FontBold);
    EXPECT_TRUE(chosen.FontItalic);
    EXPECT_TRUE(chosen.FontUnderline);
    EXPECT_EQ(chosen.FontColor, RgbColor(128, 0, 0));
    EXPECT_EQ(chosen.FontSize, 12.5F);
    QPushButton* ok = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("OK")) {
            ok = button;
        }
    }
    ASSERT_NE(ok, nullptr);
    // A size that is no number disables OK, and a valid one enables it again.
    Find<QComboBox>(dialog, "FontSize")->setEditText(QStringLiteral("размер"));
    EXPECT_FALSE(ok->isEnabled());
    Find<QComboBox>(dialog, "FontSize")->setEditText(QStringLiteral("10"));
    EXPECT_TRUE(ok->isEnabled());
    // The name can be typed freely; of the 300 characters 255 are kept.
    Find<QComboBox>(dialog, "FontName")->setEditText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(dialog.font().FontName.size(), 255) << "within the file's field";
}

} // namespace
} // namespace ksv::editor
