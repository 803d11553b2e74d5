/*
 * Tests the copy and print dialogs and their previews without a main window, on the events of one
 * generated day. A dialog works on the caller's settings object and, when it copies, prints or
 * previews, also writes the settings file; the tests therefore compare both the object and
 * readBack(). File, font, colour, printer and preview dialogs are replaced by functions set before
 * the click that needs them. Clicks run to their end before they return, so results can be checked
 * on the next line.
 */
#include "window_fixture.h"

#include <help/help_book.h>
#include <reader/protocol_reader.h>
#include <reader/protocol_schema.h>
#include <window/copy_dialog.h>
#include <window/line_settings.h>
#include <window/preview_windows.h>
#include <window/print_dialog.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace els::window::test {
namespace {

// A picture of a window for a look afterwards, kept where TALISK_SCREENSHOT_DIR says.
void keep(QWidget& w, const QString& name) {
    // An unset variable gives an empty string, and then no picture is taken, so ordinary runs
    // leave no files behind.
    const QString folder = qEnvironmentVariable("TALISK_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        w.grab().save(QDir(folder).filePath(name));
}

// Holds one loaded day, default settings and a settings path inside a temporary folder. The tests
// build dialogs from these parts, and nothing reaches the user's own settings.
class PageDialogTest : public ::testing::Test {
protected:
    PageDialogTest() : days(dir.path()) {
        auto loaded = readEvents(days.first, schema::kAllEventsQuery);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(bool(loaded));
        set = std::shared_ptr<EventSet>(std::move(loaded).value());
        // Only the path is set. Neither the file nor its folder exists until a test or a dialog
        // writes it, which CancelKeepsLineColoursButFontsChangeAtOnce relies on.
        settingsPath = dir.filePath("config/talisk/Talisk.ini");
    }

    // Builds a new job for each dialog, sharing the event set. The span is 14 February 2009 from
    // 10:00:00 to 10:13:00, with dates in month, day, year order.
    PageJob job() const {
        return {set, {"02/14/2009", "10:00:00", "02/14/2009", "10:13:00"}, settingsPath, nullptr};
    }

    // Reads from disk on each call, so it shows what was really saved and not what the dialog
    // holds in memory.
    ViewerSettings readBack() const { return readViewerSettings(IniFile::read(settingsPath)); }

    // Used to prepare a file before the settings are read. An ASSERT here leaves only this helper,
    // not the calling test. The file is closed when f goes out of scope, so the text is on disk
    // once the call returns.
    void writeSettings(const char* text) {
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        QFile f(settingsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Declared before days, because members are initialised in the order of declaration and days
    // is built from this folder's path. It is also destroyed after days.
    QTemporaryDir dir;
    TwoDays days;
    std::shared_ptr<const EventSet> set;
    QString settingsPath;
    // The dialogs change this object in place, which is why tests compare it after a dialog has
    // closed.
    ViewerSettings settings = readViewerSettings(IniFile::read(QString()));
};

// Covers the sizes at the start, the captions and the rule that turns the buttons on and off. A
// stored 200 x 100 is replaced by 640 x 480, while the stored 800 x 0 at the end is shown as it
// stands with both buttons off.
TEST_F(PageDialogTest, CopyDialogSizesAndItsButtons) {
    writeSettings("[Copy]\nWidth=200\nHeight=100\n");
    settings = readBack();
    {
        CopyDialog d(settings, set->loggedReferences, job());
        EXPECT_EQ(d.objectName(), "FormCp");
        EXPECT_EQ(d.windowTitle(), "Копирование графика");
        EXPECT_EQ(d.tabs()->tabText(0), "Рисунок");
        EXPECT_EQ(d.tabs()->tabToolTip(0), "Общие параметры рисунка");
        EXPECT_EQ(d.tabs()->tabText(2), "Текст");
        EXPECT_EQ(d.widthEdit()->text(), "640");
        EXPECT_EQ(d.heightEdit()->text(), "480");
        EXPECT_EQ(d.destination()->currentText(), "в файл BMP");
        EXPECT_TRUE(d.outputButton()->isEnabled());
        EXPECT_TRUE(d.outputButton()->isDefault());
        EXPECT_EQ(d.outputButton()->text(), "Копирование");
        EXPECT_FALSE(d.thickness()->isVisible());
        EXPECT_EQ(d.titleBox()->check()->text(), "Отображать заголовок");
        EXPECT_EQ(d.titleBox()->text()->maxLength(), 30);
        // The caption of each input is its label's buddy.
        for (QLineEdit* edit : {d.widthEdit(), d.heightEdit()}) {
            bool found = false;
            for (QLabel* label : d.findChildren<QLabel*>())
                found = found || label->buddy() == edit;
            EXPECT_TRUE(found) << edit->objectName().toStdString();
        }
        // 300 is the smallest side accepted: 299 in either field turns the buttons off, and so
        // does text that is no number. The last row shows that they come on again.
        const struct {
            const char* width;
            const char* height;
            bool enabled;
        } sizes[] = {{"300", "300", true},
                     {"299", "300", false},
                     {"300", "299", false},
                     {"abc", "400", false},
                     {"1200", "800", true}};
        // The note is checked with isHidden() because the dialog is not shown yet. isVisible()
        // would be false for a child of an unshown window whatever its own state.
        for (const auto& s : sizes) {
            d.widthEdit()->setText(s.width);
            d.heightEdit()->setText(s.height);
            EXPECT_EQ(d.previewButton()->isEnabled(), s.enabled) << s.width << "x" << s.height;
            EXPECT_EQ(d.outputButton()->isEnabled(), s.enabled) << s.width << "x" << s.height;
            // The buttons are off for a reason said beside the sizes.
            EXPECT_EQ(d.sizeNote()->isHidden(), s.enabled) << s.width << "x" << s.height;
        }
        d.show();
        keep(d, "copy_dialog_page1.png");
        d.tabs()->setCurrentIndex(1);
        keep(d, "copy_dialog_page2.png");
        d.tabs()->setCurrentIndex(2);
        keep(d, "copy_dialog_page3.png");
    }
    writeSettings("[Copy]\nWidth=800\nHeight=0\n");
    // The settings are read again, as the dialog takes its starting values from the object and not
    // from the file.
    settings = readBack();
    CopyDialog d(settings, set->loggedReferences, job());
    EXPECT_EQ(d.widthEdit()->text(), "800");
    EXPECT_EQ(d.heightEdit()->text(), "0");
    EXPECT_FALSE(d.outputButton()->isEnabled());
    EXPECT_FALSE(d.previewButton()->isEnabled());
}

TEST_F(PageDialogTest, CopyToTheClipboardLeavesAPictureOfTheChosenSize) {
    CopyDialog d(settings, set->loggedReferences, job());
    d.widthEdit()->setText("500");
    d.heightEdit()->setText("320");
    // Entry 1 sends the picture to the clipboard, so no file name is asked for.
    d.destination()->setCurrentIndex(1);
    d.outputButton()->click();
    // The dialog was never run with exec(), yet result() holds what the click set: Accepted after
    // a successful copy.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(500, 320));
    // The save reached the file and the in-memory settings.
    EXPECT_EQ(readBack().copyTarget, (CopyTarget{500, 320, CopyTarget::Clipboard}));
    EXPECT_EQ(settings.copyTarget, (CopyTarget{500, 320, CopyTarget::Clipboard}));
}

TEST_F(PageDialogTest, CopyToAFileAndToAPlaceThatRefusesIt) {
    // The name has spaces and Cyrillic letters, so the path must survive without being narrowed to
    // another encoding.
    const QString picture = dir.filePath("График котла 1.bmp");
    {
        CopyDialog d(settings, set->loggedReferences, job());
        d.widthEdit()->setText("800");
        d.heightEdit()->setText("600");
        d.setFileChooser([&] { return picture; });
        d.outputButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The format is given, so a file in another format would load as a null image and fail the
        // size check.
        const QImage written(picture, "BMP");
        EXPECT_EQ(written.size(), QSize(800, 600));
        // Value lines in the palette's first colours.
        int blue = 0;
        // Counts pixels of exactly pure blue. More than 50 of them means a line was drawn, not
        // just a blank sheet of the right size.
        for (int y = 0; y < written.height(); ++y)
            for (int x = 0; x < written.width(); ++x)
                blue += written.pixelColor(x, y) == QColor(0, 0, 255) ? 1 : 0;
        EXPECT_GT(blue, 50);
    }
    CopyDialog d(settings, set->loggedReferences, job());
    // The parent folder does not exist, so the file cannot be created however valid its name is.
    d.setFileChooser([&] { return dir.filePath("no such folder/x.bmp"); });
    MessageCatcher message;
    d.outputButton()->click();
    EXPECT_EQ(message.text(),
              "Не удается создать файл с указанным именем. Измените имя файла и попробуйте еще "
              "раз.");
    EXPECT_NE(d.result(), QDialog::Accepted); // open for another name
    // A cancelled file dialog copies nothing.
    d.setFileChooser([] { return QString(); });
    d.outputButton()->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
}

// Both sides pass the lower limit, so the buttons are on until the picture is really tried: 40000
// x 40000 is 1.6 billion pixels, about 6.4 GB at four bytes each.
TEST_F(PageDialogTest, APictureTooLargeIsRefusedAndTheButtonsWait) {
    CopyDialog d(settings, set->loggedReferences, job());
    d.widthEdit()->setText("40000");
    d.heightEdit()->setText("40000");
    ASSERT_TRUE(d.outputButton()->isEnabled());
    MessageCatcher message;
    d.previewButton()->click();
    EXPECT_EQ(message.text(),
              "Не удается создать рисунок заданной площади. Уменьшите размеры рисунка.");
    // After the failure the same size cannot be tried again; editing the sizes brings the buttons
    // back, as the lines below show.
    EXPECT_FALSE(d.outputButton()->isEnabled());
    EXPECT_FALSE(d.previewButton()->isEnabled());
    d.heightEdit()->setText("400");
    d.widthEdit()->setText("400");
    EXPECT_TRUE(d.outputButton()->isEnabled());
}

TEST_F(PageDialogTest, CopyPreviewShowsThePictureAtItsSize) {
    CopyDialog d(settings, set->loggedReferences, job());
    d.widthEdit()->setText("400");
    d.heightEdit()->setText("300");
    // Set on the last line of the function below. A failed ASSERT in there leaves only that
    // function, so the flag reveals both an early return and a preview that was never shown.
    bool shown = false;
    // Takes the place of running the preview as a modal dialog, which would wait for a user. The
    // window is examined inside the call, while it certainly exists.
    d.setPreviewShower([&](QDialog& window) {
        auto* preview = qobject_cast<CopyPreviewWindow*>(&window);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(window.windowTitle(), "Предварительный просмотр графика");
        window.show();
        // Lets the pending layout and show events run first; before them the scroll bars do not
        // have their final state.
        QApplication::processEvents();
        // Smaller than the window: centred, nothing to scroll.
        EXPECT_FALSE(preview->scrollArea()->horizontalScrollBar()->isEnabled());
        EXPECT_FALSE(preview->scrollArea()->verticalScrollBar()->isEnabled());
        EXPECT_EQ(preview->scrollArea()->widget()->size(), QSize(400, 300));
        keep(window, "copy_preview.png");
        shown = true;
    });
    d.previewButton()->click();
    EXPECT_TRUE(shown);
    EXPECT_NE(d.result(), QDialog::Accepted); // the dialog stays
}

TEST_F(PageDialogTest, PrintDialogShowsThePrinterAndPrintsToPdf) {
    // A printer set to PDF output needs no print system, so the labels for paper, orientation and
    // copies are the same on any machine.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the dialog is built, since its thickness list takes the starting value from the
    // settings.
    settings.printer.pix = 5;
    PrintDialog d(printer, settings, set->loggedReferences, job());
    EXPECT_EQ(d.objectName(), "FormPr");
    EXPECT_EQ(d.windowTitle(), "Печать графика");
    EXPECT_EQ(d.tabs()->tabText(0), "Принтер");
    EXPECT_EQ(d.tabs()->tabToolTip(1), "Свойства линий и сетки");
    EXPECT_EQ(d.printerLabel()->text(), "Файл PDF");
    EXPECT_EQ(d.paperLabel()->text(), "A4, 210 x 297 mm");
    EXPECT_EQ(d.orientationLabel()->text(), "портретная");
    EXPECT_EQ(d.copiesLabel()->text(), "1");
    EXPECT_EQ(d.thickness()->currentText(), "5");
    EXPECT_EQ(d.titleBox()->text()->text(), "Заголовок графика");
    EXPECT_TRUE(d.titleBox()->alignButton(kAlignCentre)->isChecked());
    // With the grid hidden the number of its lines means nothing, so the list is off. Its entry 0
    // leaves the number to the program and entry 1 is five lines.
    EXPECT_FALSE(d.verticalLines()->countList()->isEnabled()); // grid hidden
    EXPECT_EQ(d.verticalLines()->countList()->itemText(0), "Авто");
    EXPECT_EQ(d.verticalLines()->countList()->itemText(1), "5");
    EXPECT_EQ(d.lineColours()->button(0)->toolTip(), "Выбор цвета для линии № 1 (ссылка № 1)");
    // The day logs references 1 and 2 only, so the third colour button has no line to colour.
    EXPECT_FALSE(d.lineColours()->button(2)->isEnabled());

    // The platform's setup turns the sheet across.
    d.setPrinterSetup([](QPrinter& p) {
        // Stands in for the platform's setup dialog: it changes the printer and returns true for
        // accepted. The orientation label has to follow without the dialog being opened again.
        p.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    d.printerSetupButton()->click();
    EXPECT_EQ(d.orientationLabel()->text(), "альбомная");

    d.show();
    keep(d, "print_dialog_page1.png");
    d.tabs()->setCurrentIndex(1);
    keep(d, "print_dialog_page2.png");
    d.tabs()->setCurrentIndex(2);
    keep(d, "print_dialog_page3.png");

    // Turns on both grids with their texts, so that the page printed below takes in these parts as
    // well.
    d.horizontalLines()->showButton()->setChecked(true);
    d.horizontalLines()->textsBox()->setChecked(true);
    d.verticalLines()->showButton()->setChecked(true);
    d.verticalLines()->textsBox()->setChecked(true);
    // The percent sign is part of the title and must come back from the settings file unchanged,
    // not be taken for a placeholder.
    d.titleBox()->text()->setText("Котел %d1");
    d.titleBox()->alignButton(kAlignLeft)->click();
    const QString pdf = dir.filePath("отчет за день.pdf");
    // The name handed to the chooser is ignored and a fixed one returned, with spaces and Cyrillic
    // letters as in the copy test.
    d.setPdfFileChooser([&](const QString&) { return pdf; });
    d.outputButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first five bytes are the mark of a PDF file, which tells a real document from an empty
    // or foreign one.
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    const ViewerSettings back = readBack();
    EXPECT_EQ(back.printer.title.text, "Котел %d1");
    EXPECT_EQ(back.printer.title.alignment, kAlignLeft);
    EXPECT_TRUE(back.printer.grid.hVisible);
    EXPECT_EQ(back.printer.pix, 5);
    EXPECT_EQ(settings.printer.title.text, "Котел %d1");
}

// Line colours are edited in the dialog's own copy and dropped by cancel, while a chosen font goes
// straight into the settings. Neither writes the settings file.
TEST_F(PageDialogTest, CancelKeepsLineColoursButFontsChangeAtOnce) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    settings.printer.title.font = {"DejaVu Sans",    10, false, false, false, false,
                                   rgbValue(1, 2, 3)};
    // A copy of the value, so the comparison after the cancel does not depend on the settings
    // object.
    const ColorValue before = settings.printer.colors[0];
    {
        PrintDialog d(printer, settings, set->loggedReferences, job());
        d.setChoosers(
            [](const QFont&) {
                QFont f(QStringLiteral("DejaVu Serif"));
                f.setPointSizeF(14);
                f.setBold(true);
                // A filled optional means a font was chosen, so the dialog goes on to apply it.
                return std::optional<QFont>(f);
            },
            [](const QColor&) { return QColor(10, 20, 30); });
        d.lineColours()->button(0)->click();
        // The chosen colour is in the dialog already, which makes the unchanged settings after the
        // cancel meaningful.
        EXPECT_EQ(d.lineColours()->colours()[0], rgbValue(10, 20, 30));
        d.titleBox()->font()->fontButton()->click();
        EXPECT_TRUE(d.titleBox()->font()->nameLabel()->text().startsWith("DejaVu Serif"));
        d.cancelButton()->click();
    }
    EXPECT_EQ(settings.printer.colors[0], before);
    // The font was applied at the moment of choice, before the cancel, so it is still in the
    // settings here.
    EXPECT_EQ(settings.printer.title.font.name, "DejaVu Serif");
    EXPECT_EQ(settings.printer.title.font.size, 14.0F);
    EXPECT_TRUE(settings.printer.title.font.bold);
    // The font dialog has no colour: the title keeps its own.
    EXPECT_EQ(settings.printer.title.font.color, rgbValue(1, 2, 3));
    EXPECT_FALSE(QFile::exists(settingsPath)); // nothing saved yet
}

// The preview scales the whole sheet into its window, unlike the copy preview, which shows the
// picture at its own size.
TEST_F(PageDialogTest, PrintPreviewShowsTheSheetFittedToTheWindow) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    settings.printer.grid.vVisible = true;
    settings.printer.grid.time = true;
    PrintDialog d(printer, settings, set->loggedReferences, job());
    bool shown = false;
    d.setPreviewShower([&](QDialog& window) {
        auto* preview = qobject_cast<PrintPreviewWindow*>(&window);
        ASSERT_NE(preview, nullptr);
        window.show();
        QApplication::processEvents();
        const QRect sheet = preview->pictureRect();
        // The sheet keeps the shape of upright A4, 210 / 297 or about 0.707. The tolerance allows
        // for sides rounded to whole pixels.
        EXPECT_NEAR(double(sheet.width()) / sheet.height(), 210.0 / 297.0, 0.01);
        EXPECT_TRUE(window.rect().contains(sheet));
        // The page drawn on it: the lines of references 1 and 2, smoothed at this scale.
        const QImage picture = preview->picture();
        int blue = 0;
        int red = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Smoothing mixes line and paper colours, so near blue and near red are counted by
                // limits, where the copied file could be searched for the exact colour.
                blue += c.blue() > 200 && c.red() < 100 && c.green() < 100 ? 1 : 0;
                red += c.red() > 200 && c.blue() < 100 && c.green() < 100 ? 1 : 0;
            }
        }
        EXPECT_GT(blue, 50);
        EXPECT_GT(red, 50);
        keep(window, "print_preview.png");
        // Made again at a new size, never below the first.
        window.resize(window.width() + 200, window.height());
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->pictureRect().left() > sheet.left(); }))
            << preview->pictureRect().left() << " " << sheet.left();
        // Far below the minimum on purpose: the window has to stop at its minimum width, which
        // itself must be above 100.
        window.resize(100, 100);
        EXPECT_GE(window.width(), window.minimumWidth());
        EXPECT_GT(window.minimumWidth(), 100);
        shown = true;
    });
    d.previewButton()->click();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(readBack().printer.grid.vVisible); // saved before the preview
}

// Codes with an entry give name and size in one text. 42, just past the named 41, and 0 have no
// entry and give an empty string, not an error.
TEST(PaperNames, CodesOfTheTable) {
    EXPECT_EQ(paperName(1), "Letter, 8 1/2 x 11 in.");
    EXPECT_EQ(paperName(9), "A4, 210 x 297 mm");
    EXPECT_EQ(paperName(41), "German Legal Fanfold, 8 1/2 x 13 in.");
    EXPECT_EQ(paperName(256), "User-defined");
    EXPECT_EQ(paperName(42), "");
    EXPECT_EQ(paperName(0), "");
}

// topic() gives null for a context without a page, so this fails if the help loses a page that the
// print and copy windows refer to. The number is printed with the failure.
TEST(PrintAndCopyHelp, PagesOfTheirContexts) {
    const help::HelpBook book;
    for (int context : {18, 126, 127, 131})
        EXPECT_NE(book.topic(context), nullptr) << context;
}

} // namespace
} // namespace els::window::test
