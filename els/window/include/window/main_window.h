#pragma once

// The report viewer's main window, "Talisk Report Viewer": the table and graph pages, the
// status area with the progress of long work, the menus, the legend window and help.
// Loading and merging run on a worker thread and drawing the values too, so the window
// keeps repainting and its progress bar moves while a million events come in.

#include <export/export_format.h>
#include <export/exporter.h>
#include <help/dialog_folders.h>
#include <reader/command_line.h>
#include <reader/event_set.h>
#include <reader/historian_request.h>
#include <reader/merge.h>
#include <reader/selection_query.h>
#include <reader/settings_file.h>

#include <QMainWindow>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace els {
class FetchCancel;
}

namespace els::window {

class EventTableModel;
class EventTableView;
class GraphPage;
class GraphRenderer;
class LegendWindow;
struct PageJob;
struct RenderedGraph;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        StartRequest start;
        QString settingsPath;                      // Talisk.ini
        QString tempDir;                           // where merge files go
        std::optional<HistorianRequest> historian; // days of the central historian to open
    };

    explicit MainWindow(Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The open command's work once the file dialog has answered.
    void openFiles(const QStringList& paths);
    // How the open command asks for files; tests answer it themselves.
    void setFileChooser(std::function<QStringList()> chooser);
    // "Открыть из архива...": the days of a site from the central historian, fetched off the
    // window's thread into a merge file with progress and a cancel button, then shown as a
    // merge is.
    void openHistorian(const HistorianRequest& request);
    // How "Открыть из архива..." asks for the server, the site and the days (none: cancelled);
    // tests answer it themselves.
    void setArchiveChooser(std::function<std::optional<HistorianRequest>()> chooser);
    // How "Сохранить как" asks for the file to write (empty: cancelled); tests answer it
    // themselves.
    void setSaveFileChooser(std::function<QString(const exports::FormatInfo&)> chooser);
    // How "Выход" ends the program at once; tests replace it.
    void setImmediateExit(std::function<void()> exit);

    bool isBusy() const { return busy_; }
    const EventSet* eventSet() const { return set_.get(); }
    QString dateText() const;
    QString projectText() const;
    QString operationText() const;
    const MergeFile* mergeFile() const { return mergeFile_.get(); }
    const SelectionState& selection() const { return selection_; }
    const ViewerSettings& settings() const { return settings_; }

    EventTableView* table() const { return table_; }
    GraphPage* graphPage() const { return graphPage_; }
    QTabWidget* tabs() const { return tabs_; }
    LegendWindow* legendWindow() const { return legend_; }
    QProgressBar* progressBar() const { return progress_; }
    QAction* openAction() const { return open_; }
    QAction* archiveAction() const { return archive_; }
    // Stops the fetch from the server under way; shown only while there is one.
    QPushButton* cancelFetchButton() const { return cancelFetch_; }
    QAction* allEventsAction() const { return allEvents_; }
    QAction* chosenEventsAction() const { return chosenEvents_; }
    QAction* legendAction() const { return legendToggle_; }
    QAction* graphSettingsAction() const { return graphSettings_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* saveAsMenu() const { return saveAs_; }
    QAction* exportAction(exports::ExportFormat format) const;
    QAction* printAction() const { return print_; }
    QAction* copyAction() const { return copy_; }

Q_SIGNALS:
    // A load (with its graph) has ended; `ok` is false when it failed and nothing changed.
    void loadFinished(bool ok);
    // An export has ended and its messages are answered; `ok` is false when it failed.
    void exportFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct LoadRequest;
    struct LoadResult;

    void buildMenus();
    void buildPages();
    void openCommand();
    void archiveCommand();
    void allEventsCommand();
    void chosenEventsCommand();
    void legendCommand();
    void graphSettingsCommand();
    void printCommand();
    void copyCommand();
    // What the print and copy dialogs draw.
    PageJob pageJob() const;
    void exitAtOnce();
    void exportCommand(exports::ExportFormat format);
    void exportDone(const dbengine::Result<exports::ExportResult>& done);

    void startLoad(const LoadRequest& request);
    void loadDone(const LoadRequest& request, const std::shared_ptr<LoadResult>& result);
    void reload(const QString& query);
    void beginBusy(const QString& operation);
    void setOperation(const QString& operation, int percent);
    void endBusy();
    void requestGraph(bool showProgress);
    void graphDrawn(const RenderedGraph& graph);
    void recordChanged(int row);
    void plotClicked(int x);
    void updateCommands();
    void setStatusTexts(const QString& date, const QString& project);
    void showWarning(const QString& text);
    // Where the legend goes when it has no place of its own.
    QRect legendArea() const;

    Options options_;
    ViewerSettings settings_;
    std::shared_ptr<const EventSet> set_;
    std::unique_ptr<MergeFile> mergeFile_;
    SelectionState selection_;
    // The range the selection dialog starts from: first and last event of the last open.
    QDate rangeFromDate_;
    QTime rangeFromTime_;
    QDate rangeToDate_;
    QTime rangeToTime_;
    bool busy_ = false;
    bool closing_ = false;
    bool loadedOnce_ = false;
    bool shownOnce_ = false;
    QString settingsError_; // why the settings file was not read, shown once the window is up
    bool legendShown_ = false;
    bool activatedOnce_ = false;
    int graphRequest_ = 0; // the drawing that ends the present load, 0 for none
    QSize drawnPlotSize_;

    // Where the file dialogs start: the folder last used in each, else the protocol's.
    std::shared_ptr<help::DialogFolders> folders_ = std::make_shared<help::DialogFolders>();
    std::function<QStringList()> fileChooser_;
    std::function<std::optional<HistorianRequest>()> archiveChooser_;
    std::shared_ptr<FetchCancel> fetchCancel_; // of the fetch under way
    bool showsHistorian_ = false;              // the data shown are days of the historian
    std::function<void()> immediateExit_;
    std::function<QString(const exports::FormatInfo&)> saveFileChooser_;
    QThreadPool loader_;
    GraphRenderer* renderer_ = nullptr;
    // The current printer, made at the first print and kept with its setup.
    std::unique_ptr<QPrinter> printer_;

    QTabWidget* tabs_ = nullptr;
    EventTableModel* model_ = nullptr;
    EventTableView* table_ = nullptr;
    GraphPage* graphPage_ = nullptr;
    LegendWindow* legend_ = nullptr;
    QStackedWidget* status_ = nullptr;
    QLabel* dateValue_ = nullptr;
    QLabel* projectValue_ = nullptr;
    QLabel* operation_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* saveAs_ = nullptr;
    QList<QAction*> exportActions_; // in the order of exports::allFormats()
    QAction* open_ = nullptr;
    QAction* archive_ = nullptr;
    QPushButton* cancelFetch_ = nullptr;
    QAction* print_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* allEvents_ = nullptr;
    QAction* chosenEvents_ = nullptr;
    QAction* legendToggle_ = nullptr;
    QAction* graphSettings_ = nullptr;
};

} // namespace els::window
