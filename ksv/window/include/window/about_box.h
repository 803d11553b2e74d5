// "О программе...": the program's name, version and legal line.
#pragma once

#include <QDialog>

namespace ksv::window {

inline constexpr char16_t kProductVersionText[] = u"Версия 1.2";
inline constexpr char16_t kLegalText[] = u"© Talisk. Все права защищены.";

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace ksv::window
