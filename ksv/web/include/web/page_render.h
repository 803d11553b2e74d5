// The server's own HTML (the login page): one rendering function that escapes every text it
// is given, so nothing from a request or the project reaches the page as markup.
#pragma once

#include <QByteArray>
#include <QString>

namespace ksv::web {

struct LoginPageText {
    QString project; // the project's name, shown as the title
    QString notice;  // why the page is shown again (a failed login), or empty
};

QByteArray RenderLoginPage(const LoginPageText& text);

} // namespace ksv::web
