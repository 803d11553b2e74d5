/*
 * Asks for a server connection, a site and a range of days, and turns them into a
 * HistorianRequest. askForArchive() is the way in: it fills the dialog from the settings file,
 * runs it, and after acceptance writes the connection and the site back. While the dialog is open,
 * validate() decides whether it can be accepted, and listSites() queries the server on a pool
 * thread and posts the answer back to the window's thread. listing_ ties the two together: it
 * numbers the question under way and tells validate() whether the status line is in use.
 */
#include "archive_dialog.h"

#include "historian_fetch.h"
#include "window/help_key.h"

#include <reader/historian_source.h>
#include <reader/settings_file.h>

#include <historian/connection.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace els::window {

namespace {

constexpr int kHelpContext = 24;
const QString kSection = QStringLiteral("Archive");
const QString kConnectionKey = QStringLiteral("Connection");
const QString kSiteKey = QStringLiteral("Site");
// validate() recognises its own message by comparing the label's text with this constant, so both
// the setting and the comparison must use it.
const QString kDaysOutOfOrder = QStringLiteral("Последний день раньше первого.");

QDateEdit* dayEdit(const QDate& day, QWidget* parent) {
    auto* edit = new QDateEdit(day, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

} // namespace

ArchiveDialog::ArchiveDialog(const QString& conninfo, const QString& site, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormArchive"));
    setWindowTitle(QStringLiteral("Открыть из архива"));
    connection_ = new QLineEdit(conninfo, this);
    connection_->setObjectName(QStringLiteral("ConnectionText"));
    connection_->setMinimumWidth(connection_->fontMetrics().averageCharWidth() * 60);
    connection_->setPlaceholderText(QStringLiteral("host=сервер dbname=talisk user=els_reader"));
    connection_->setToolTip(QStringLiteral("Строка соединения PostgreSQL (libpq): слова "
                                           "ключ=значение или адрес postgresql://..."));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordText"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setToolTip(QStringLiteral("Только для этого соединения, нигде не сохраняется. "
                                         "Пусто: пароль из файла паролей (~/.pgpass)."));
    site_ = new QComboBox(this);
    site_->setObjectName(QStringLiteral("SiteCombo"));
    site_->setEditable(true);
    site_->setEditText(site);
    site_->setMinimumContentsLength(24);
    list_ = new QPushButton(QStringLiteral("Сп&исок площадок"), this);
    list_->setObjectName(QStringLiteral("ListSites"));
    // An auto-default button takes over as the default while it has the focus, and Enter would
    // then list the sites instead of opening the archive.
    list_->setAutoDefault(false);
    const QDate today = QDate::currentDate();
    from_ = dayEdit(today, this);
    from_->setObjectName(QStringLiteral("FromDate"));
    to_ = dayEdit(today, this);
    to_->setObjectName(QStringLiteral("ToDate"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setWordWrap(true);
    status_->setAccessibleName(QStringLiteral("Состояние"));

    auto* form = new QFormLayout;
    // The buddy and the accessible name go to `field` even when a whole `row` is laid out beside
    // the label, so the mnemonic reaches the input widget. The name is the caption without its
    // marks: "П&лощадка:" gives "Площадка".
    auto addRow = [&](const QString& caption, QWidget* field, QLayout* row = nullptr) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        field->setAccessibleName(
            QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        if (row != nullptr)
            form->addRow(label, row);
        else
            form->addRow(label, field);
    };
    addRow(QStringLiteral("&Сервер:"), connection_);
    addRow(QStringLiteral("&Пароль:"), password_);
    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(site_, 1);
    siteRow->addWidget(list_);
    addRow(QStringLiteral("П&лощадка:"), site_, siteRow);
    auto* days = new QHBoxLayout;
    auto* toLabel = new QLabel(QStringLiteral("п&о"), this);
    toLabel->setBuddy(to_);
    to_->setAccessibleName(QStringLiteral("Последний день"));
    days->addWidget(from_);
    days->addWidget(toLabel);
    days->addWidget(to_);
    days->addStretch(1);
    addRow(QStringLiteral("&Дни с:"), from_, days);
    // Must follow addRow(), which has just named this field "Дни с" from the caption.
    from_->setAccessibleName(QStringLiteral("Первый день"));

    buttons_ = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Открыть"));
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    buttons_->button(QDialogButtonBox::Help)->setText(QStringLiteral("Справка"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons_, &QDialogButtonBox::helpRequested, this, [] { showHelpTopic(kHelpContext); });
    installHelpKey(this, kHelpContext);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons_);

    setTabOrder(connection_, password_);
    setTabOrder(password_, site_);
    setTabOrder(site_, list_);
    setTabOrder(list_, from_);
    setTabOrder(from_, to_);

    // Connected only after the initial texts and dates are set and all widgets exist, because
    // validate() uses the buttons and the status label. The call below then computes the first
    // state.
    connect(list_, &QPushButton::clicked, this, &ArchiveDialog::listSites);
    connect(site_, &QComboBox::editTextChanged, this, &ArchiveDialog::validate);
    connect(from_, &QDateEdit::dateChanged, this, &ArchiveDialog::validate);
    connect(to_, &QDateEdit::dateChanged, this, &ArchiveDialog::validate);
    validate();
}

QPushButton* ArchiveDialog::okButton() const {
    return buttons_->button(QDialogButtonBox::Ok);
}

// Acceptance needs a site that is not blank and a first day no later than the last; a single day,
// with both dates equal, is valid. The connection text is not checked here. The message about the
// days replaces whatever the status line shows, but is removed only if it is still there and no
// question is under way, so a server's answer is not wiped by an edit.
void ArchiveDialog::validate() {
    const bool siteGiven = !site_->currentText().trimmed().isEmpty();
    const bool inOrder = from_->date() <= to_->date();
    okButton()->setEnabled(siteGiven && inOrder);
    if (!inOrder)
        status_->setText(kDaysOutOfOrder);
    else if (listing_ == 0 && status_->text() == kDaysOutOfOrder)
        status_->clear();
}

HistorianRequest ArchiveDialog::request() const {
    HistorianRequest r;
    r.conninfo = connection_->text().trimmed();
    // Not trimmed like the other texts: spaces can be part of a password.
    r.password = password_->text();
    r.site = site_->currentText().trimmed();
    r.from = from_->date();
    r.to = to_->date();
    return r;
}

// Each call takes a new number, and only the answer carrying the current number is used. Two calls
// in a row get 1 and 2; when answer 1 arrives, listing_ is 2 and the answer is dropped.
void ArchiveDialog::listSites() {
    const int question = ++listing_;
    list_->setEnabled(false);
    status_->setText(QStringLiteral("Запрос списка площадок у сервера..."));
    // The fields are copied here because widgets may be read only on the window's thread; the
    // worker sees just this copy.
    const HistorianRequest asked = request();
    QPointer<ArchiveDialog> self(this);
    QThreadPool::globalInstance()->start([self, asked, question] {
        auto answer = std::make_shared<HistorianSites>(listHistorianSites(asked));
        // The receiver is the application object, not the dialog, which may be gone before the
        // server answers. The worker only carries `self` along; it is tested and used in the
        // queued call, on the thread where the dialog is also destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, answer, question] {
                if (!self || question != self->listing_)
                    return;
                self->listing_ = 0;
                self->list_->setEnabled(true);
                if (answer->failure) {
                    self->status_->setText(answer->failure->message);
                } else {
                    // clear() empties the edit text too, and adding items to an empty box selects
                    // the first one, so the typed site is saved and put back. A typed "A" stays
                    // even if the server does not list it; with nothing typed and the sites "X"
                    // and "Y", "X" is filled in.
                    const QString typed = self->site_->currentText();
                    self->site_->clear();
                    self->site_->addItems(answer->sites);
                    self->site_->setEditText(typed.isEmpty() && !answer->sites.isEmpty()
                                                 ? answer->sites.front()
                                                 : typed);
                    self->status_->setText(
                        answer->sites.isEmpty()
                            ? QStringLiteral("На сервере пока нет ни одной площадки.")
                            : QStringLiteral("Площадок на сервере: %1.").arg(answer->sites.size()));
                }
                // Runs after the status text is set, so that days out of order take the line back
                // from the answer. The signal comes last, when the widgets have settled.
                self->validate();
                Q_EMIT self->sitesListed();
            },
            Qt::QueuedConnection);
    });
}

std::optional<HistorianRequest> askForArchive(QWidget* parent, const QString& settingsPath) {
    IniFile settings = IniFile::read(settingsPath);
    ArchiveDialog dialog(settings.value(kSection, kConnectionKey),
                         settings.value(kSection, kSiteKey), parent);
    // A server used before is asked for its sites at once.
    if (!dialog.request().conninfo.isEmpty())
        dialog.listSites();
    // The queued answer to listSites() is delivered by the event loop of this call. Leaving
    // without acceptance writes nothing to the settings.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    HistorianRequest request = dialog.request();
    // The connection is kept without any password: a password stays in the password file.
    settings = IniFile::read(settingsPath);
    // The second read picks up entries written to the file while the dialog was open. Only the
    // stored text loses its password; `request` keeps the connection as typed, so a password given
    // inside it still serves this opening.
    settings.setValue(
        kSection, kConnectionKey,
        QString::fromStdString(historian::withoutPassword(request.conninfo.toStdString())));
    settings.setValue(kSection, kSiteKey, request.site);
    // A failed write costs only the remembered connection: the user is warned and the request is
    // returned all the same.
    if (const QString error = settings.write(settingsPath); !error.isEmpty())
        QMessageBox::warning(parent, QStringLiteral("ВНИМАНИЕ!"),
                             QStringLiteral("Соединение не запомнено: %1").arg(error));
    return request;
}

} // namespace els::window
