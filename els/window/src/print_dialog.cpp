/*
 * Adds printing to the page dialog: the first tab shows the state of the caller's QPrinter, and
 * the buttons preview or print the graph. Both commands first call saveSet, so the drawing uses
 * what the widgets show at that moment, and both stop there if the job has no event set. Printer
 * setup, PDF file choice and showing the preview go through replaceable functions. The printer
 * labels are a snapshot that myPrinter must refresh after a setup.
 */
#include "window/print_dialog.h"

#include "window/help_key.h"
#include "window/preview_windows.h"

#include <graph/page_output.h>

#include <QBoxLayout>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace els::window {

// The codes are the Windows paper numbers, which start at 1, hence the shift by one: code 9 reads
// kNames[8], "A4, 210 x 297 mm". The order of the table is therefore fixed. Codes outside the
// table, apart from 256, give an empty name.
QString paperName(int code) {
    static const char* const kNames[] = {
        "Letter, 8 1/2 x 11 in.",
        "Letter Small, 8 1/2 x 11 in.",
        "Tabloid, 11 x 17 in.",
        "Ledger, 17 x 11 in.",
        "Legal, 8 1/2 x 14 in.",
        "Statement, 5 1/2 x 8 1/2 in.",
        "Executive, 7 1/2 x 10 1/2 in.",
        "A3, 297 x 420 mm",
        "A4, 210 x 297 mm",
        "A4 Small, 210 x 297 mm",
        "A5, 148 x 210 mm",
        "B4, 250 x 354 mm",
        "B5, 182 x 257 mm",
        "Folio, 8 1/2 x 13 in.",
        "Quarto, 215 x 275 mm",
        "10 x 14 in.",
        "11 x 17 in.",
        "Note, 8 1/2 x 11 in.",
        "Envelope #9, 3 7/8 x 8 7/8 in.",
        "Envelope #10, 4 1/8 x 9 1/2 in.",
        "Envelope #11, 4 1/2 x 10 3/8 in.",
        "Envelope #12, 4 1/2 x 11 in.",
        "Envelope #14, 5 x 11 1/2 in.",
        "C size sheet",
        "D size sheet",
        "E size sheet",
        "Envelope DL, 110 x 220 mm",
        "Envelope C5, 162 x 229 mm",
        "Envelope C3, 324 x 458 mm",
        "Envelope C4, 229 x 324 mm",
        "Envelope C6, 114 x 162 mm",
        "Envelope C65, 114 x 229 mm",
        "Envelope B4, 250 x 353 mm",
        "Envelope B5, 176 x 250 mm",
        "Envelope B6, 176 x 125 mm",
        "Envelope, 110 x 230 mm",
        "Envelope Monarch, 3 7/8 x 7 1/2 in.",
        "Envelope, 3 5/8 x 6 1/2 in.",
        "U.S. Standard Fanfold, 14 7/8 x 11 in.",
        "German Standard Fanfold, 8 1/2 x 12 in.",
        "German Legal Fanfold, 8 1/2 x 13 in.",
    };
    if (code == 256)
        return QStringLiteral("User-defined");
    if (code >= 1 && code <= int(std::size(kNames)))
        return QString::fromLatin1(kNames[code - 1]);
    return {};
}

bool printsToPdf(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat;
}

// The base dialog edits settings.printer in place, so settings_.printer is the current page once
// takeValues has run. The printer and the settings belong to the caller and must outlive the
// dialog.
PrintDialog::PrintDialog(QPrinter& printer, ViewerSettings& settings,
                         const QList<int>& loggedReferences, PageJob job, QWidget* parent)
    : PageDialog(Kind::Print, settings.printer, loggedReferences, std::move(job), parent),
      printer_(printer), settings_(settings) {
    setObjectName(QStringLiteral("FormPr"));
    setWindowTitle(QStringLiteral("Печать графика"));
    // The legend font is not part of PageSettings, so the base constructor has not checked it.
    settings_.printLegend.font = graph::usableFont(settings_.printLegend.font);

    auto* frame = new QGroupBox(QStringLiteral("Параметры принтера"), firstPage());
    // Makes an empty value label whose text can be selected and copied with the mouse; myPrinter
    // fills it.
    auto value = [frame](const char* name) {
        auto* label = new QLabel(frame);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    printerName_ = value("PrinterName");
    paper_ = value("PaperName");
    orientation_ = value("Orientation");
    copies_ = value("Copies");
    auto* form = new QFormLayout;
    auto row = [&](const QString& caption, QLabel* field) {
        auto* label = new QLabel(caption, frame);
        label->setBuddy(field);
        field->setAccessibleName(caption);
        form->addRow(label, field);
    };
    row(QStringLiteral("Используемый принтер:"), printerName_);
    row(QStringLiteral("Используемая бумага:"), paper_);
    row(QStringLiteral("Ориентация листа:"), orientation_);
    row(QStringLiteral("Количество копий:"), copies_);
    setup_ = new QPushButton(QStringLiteral("&Изменить параметры принтера"), frame);
    setup_->setObjectName(QStringLiteral("PrinterSetupButton"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(form);
    frameLayout->addWidget(setup_, 0, Qt::AlignLeft);
    auto* pageLayout = new QVBoxLayout(firstPage());
    pageLayout->addWidget(frame);
    pageLayout->addStretch();

    // The dialog works on the printer it is given, and the result tells whether the user accepted.
    printerSetup_ = [this](QPrinter& p) {
        QPrintDialog dialog(&p, this);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        return dialog.exec() == QDialog::Accepted;
    };
    // Opens on the previous output file if there is one, otherwise in the remembered PDF folder.
    // An empty result means cancelled.
    pdfChooser_ = [this](const QString& previous) {
        QFileDialog dialog(this, QStringLiteral("Печать в файл PDF"),
                           previous.isEmpty()
                               ? job_.folders->startFolder(help::FileDialogKind::PrintToPdf)
                               : previous,
                           QStringLiteral("Файлы PDF (*.pdf);;Все файлы (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        installHelpKey(&dialog, 126);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    // exec() blocks until the preview is closed, which previewCommand relies on because its window
    // is a local variable.
    previewShower_ = [](QDialog& window) { window.exec(); };

    connect(setup_, &QPushButton::clicked, this, [this] {
        // A failed or cancelled setup changes nothing.
        if (printerSetup_(printer_))
            myPrinter();
    });
    connect(previewButton(), &QPushButton::clicked, this, &PrintDialog::previewCommand);
    connect(outputButton(), &QPushButton::clicked, this, &PrintDialog::printCommand);
    myPrinter();
    installHelpKey(this, 126);
}

// The replacement must return true when it has changed the printer, or the labels keep the old
// values.
void PrintDialog::setPrinterSetup(std::function<bool(QPrinter&)> setup) {
    printerSetup_ = std::move(setup);
}

// The replacement receives the present output file name, possibly empty, and returns an empty
// string to cancel.
void PrintDialog::setPdfFileChooser(std::function<QString(const QString&)> chooser) {
    pdfChooser_ = std::move(chooser);
}

// A replacement must not keep the reference after it returns, since the preview window is
// destroyed then.
void PrintDialog::setPreviewShower(std::function<void(QDialog&)> shower) {
    previewShower_ = std::move(shower);
}

// Reads the printer afresh into the four labels. For PDF output the file name stands in for the
// printer name, or just the words for a PDF file while none is set.
void PrintDialog::myPrinter() {
    const QString pdf = printer_.outputFileName();
    printerName_->setText(
        printsToPdf(printer_)
            ? (pdf.isEmpty() ? QStringLiteral("Файл PDF") : QStringLiteral("Файл PDF: %1").arg(pdf))
            : printer_.printerName());
    paper_->setText(paperName(printer_.pageLayout().pageSize().windowsId()));
    const QPageLayout::Orientation o = printer_.pageLayout().orientation();
    orientation_->setText(o == QPageLayout::Portrait ? QStringLiteral("портретная")
                                                     : QStringLiteral("альбомная"));
    copies_->setText(QString::number(printer_.copyCount()));
}

// Takes the widget values first, because the writer is handed settings_ and not the widgets. A
// failed write is reported but does not stop the caller: preview and printing go on with the
// values in memory.
void PrintDialog::saveSet() {
    takeValues();
    const QString error =
        writePrinterSettings(job_.settingsPath, settings_.printer, settings_.printLegend);
    if (!error.isEmpty())
        showError(error);
}

void PrintDialog::previewCommand() {
    saveSet();
    if (!job_.set)
        return;
    // The drawing closure gets its own copies of the page and placeholders and a share in the
    // event set, so each repaint draws the same state.
    const std::shared_ptr<const EventSet> set = job_.set;
    const PageSettings page = settings_.printer;
    const graph::PlaceholderValues values = job_.values;
    // Size and resolution are both in the printer's own pixels and must stay so: at 600 dpi a
    // printable width of 8 inches is 4800 pixels, and the preview is laid out for that surface.
    const QRectF printable = printer_.pageRect(QPrinter::DevicePixel);
    const double dpi = printer_.resolution();
    PrintPreviewWindow window(
        printer_,
        [set, page, values, printable, dpi](QPainter& painter) {
            graph::drawGraphPage(painter, *set, page, values,
                                 graph::printSurface(printable.size(), dpi));
        },
        this);
    previewShower_(window);
}

// Leaves the dialog open when there is nothing to print, the file choice is cancelled or the
// output fails, so the user can try again; it closes with accept() only after the page is drawn.
void PrintDialog::printCommand() {
    saveSet();
    if (!job_.set)
        return;
    // The file is asked for on every PDF print, with the last name offered. The output name has to
    // be set before drawPrintedPage starts on the printer.
    if (printsToPdf(printer_)) {
        const QString path = pdfChooser_(printer_.outputFileName());
        if (path.isEmpty())
            return;
        job_.folders->remember(help::FileDialogKind::PrintToPdf, path);
        printer_.setOutputFileName(path);
    }
    if (!graph::drawPrintedPage(printer_, *job_.set, settings_.printer, job_.values)) {
        // The message names what the user can act on: the file for PDF output, the printer
        // otherwise.
        showError(printsToPdf(printer_)
                      ? QStringLiteral("Не удается создать файл \"%1\". Измените имя файла и "
                                       "попробуйте еще раз.")
                            .arg(printer_.outputFileName())
                      : QStringLiteral("Не удается начать печать на принтере \"%1\".")
                            .arg(printer_.printerName()));
        return;
    }
    accept();
}

} // namespace els::window
