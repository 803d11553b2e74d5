#pragma once

// "Открыть из архива": the server (a libpq connection string, and a password for this
// connection only), the site chosen from those the server knows, and the first and last day.

#include <reader/historian_request.h>

#include <QDialog>

class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace els::window {

class ArchiveDialog : public QDialog {
    Q_OBJECT
public:
    ArchiveDialog(const QString& conninfo, const QString& site, QWidget* parent = nullptr);

    HistorianRequest request() const;

    // Asks the server for its sites off the window's thread; the list fills when it answers.
    void listSites();

    QLineEdit* connectionEdit() const { return connection_; }
    QLineEdit* passwordEdit() const { return password_; }
    QComboBox* siteBox() const { return site_; }
    QDateEdit* fromEdit() const { return from_; }
    QDateEdit* toEdit() const { return to_; }
    QPushButton* listButton() const { return list_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* okButton() const;

Q_SIGNALS:
    // The server has answered the question for its sites.
    void sitesListed();

private:
    void validate();

    QLineEdit* connection_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* site_ = nullptr;
    QPushButton* list_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLabel* status_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    int listing_ = 0; // the question under way, 0 for none
};

} // namespace els::window
