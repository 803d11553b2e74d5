#pragma once

// `FormPr`, "Печать графика": the printer page (`MyPrinter`) with the platform's printer
// setup, and the lines and texts of the printed page; "Просмотр" shows the page as it will
// print, "Печать" prints it. Printing to a PDF file is always there, with a printer or none.

#include "window/page_dialog.h"

class QPrinter;

namespace els::window {

// The name of a paper by its Windows code (DMPAPER_*); empty for an unknown code.
QString paperName(int code);

// Output to a PDF file rather than to a printer.
bool printsToPdf(const QPrinter& printer);

class PrintDialog : public PageDialog {
    Q_OBJECT
public:
    // `printer` is the current printer, kept by the window between dialogs.
    PrintDialog(QPrinter& printer, ViewerSettings& settings, const QList<int>& loggedReferences,
                PageJob job, QWidget* parent = nullptr);

    QLabel* printerLabel() const { return printerName_; }
    QLabel* paperLabel() const { return paper_; }
    QLabel* orientationLabel() const { return orientation_; }
    QLabel* copiesLabel() const { return copies_; }
    QPushButton* printerSetupButton() const { return setup_; }

    // The platform's printer setup (true when accepted), the PDF file name asked at every
    // print to a file (from the last one; empty: cancelled) and the preview window; tests
    // answer them themselves.
    void setPrinterSetup(std::function<bool(QPrinter&)> setup);
    void setPdfFileChooser(std::function<QString(const QString&)> chooser);
    void setPreviewShower(std::function<void(QDialog&)> shower);

private:
    void myPrinter();
    void saveSet();
    void previewCommand();
    void printCommand();

    QPrinter& printer_;
    ViewerSettings& settings_;
    QLabel* printerName_ = nullptr;
    QLabel* paper_ = nullptr;
    QLabel* orientation_ = nullptr;
    QLabel* copies_ = nullptr;
    QPushButton* setup_ = nullptr;
    std::function<bool(QPrinter&)> printerSetup_;
    std::function<QString(const QString&)> pdfChooser_;
    std::function<void(QDialog&)> previewShower_;
};

} // namespace els::window
