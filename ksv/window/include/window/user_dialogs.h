// The questions, notices and file choices of the main window, behind one
// interface so the window's commands can be driven without a person.
#pragma once

#include <project/window_placement.h>

#include <QString>
#include <QStringList>

class QWidget;

namespace ksv::window {

inline constexpr char16_t kAttentionTitle[] = u"ВНИМАНИЕ!";
inline constexpr char16_t kProjectNotFoundText[] = u"Файл процесса не найден.";

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // "Вы внесли изменения в текущий процесс. ... Сохранить эти изменения?"
    virtual SaveAnswer askSaveChanges(QWidget* parent) = 0;
    // "Процесс выполняется. Остановить опрос и выйти?" when the window closes during a run;
    // true for "Да" (the default is "Нет").
    virtual bool askStopRunAndExit(QWidget* parent) = 0;
    // "Вы создали новый процесс. ... Сохранить созданный процесс?"; true for OK.
    virtual bool askSaveNewProject(QWidget* parent) = 0;
    // "Чтение процесса"; the chosen path, or empty when cancelled.
    virtual QString chooseProjectToOpen(QWidget* parent, const QString& directory) = 0;
    // "Запись процесса"; the chosen path, or empty when cancelled.
    virtual QString chooseProjectToSave(QWidget* parent, const QString& directory,
                                        const QString& fileName) = 0;
    // A modal warning ("Файл процесса не найден.").
    virtual void warn(QWidget* parent, const QString& text) = 0;
    // "Данная подсистема находится в стадии отладки." with a beep.
    virtual void showUnfinishedNotice(QWidget* parent) = 0;
    // A failure, shown without stopping the program (a run goes on).
    virtual void showError(QWidget* parent, const QString& text) = 0;
    // What could not be read or drawn, shown without stopping the program.
    virtual void showProblems(QWidget* parent, const QString& summary,
                              const QStringList& details) = 0;
};

// The dialogs as message boxes and file dialogs.
class WidgetDialogs final : public UserDialogs {
public:
    SaveAnswer askSaveChanges(QWidget* parent) override;
    bool askStopRunAndExit(QWidget* parent) override;
    bool askSaveNewProject(QWidget* parent) override;
    QString chooseProjectToOpen(QWidget* parent, const QString& directory) override;
    QString chooseProjectToSave(QWidget* parent, const QString& directory,
                                const QString& fileName) override;
    void warn(QWidget* parent, const QString& text) override;
    void showUnfinishedNotice(QWidget* parent) override;
    void showError(QWidget* parent, const QString& text) override;
    void showProblems(QWidget* parent, const QString& summary, const QStringList& details) override;
};

// The text of the question asked when the window closes while a process runs.
QString StopRunAndExitQuestion();

// The text of the question asked when a never saved project is started.
QString SaveNewProjectQuestion();

} // namespace ksv::window
