/*
 * Builds the HTML of the login page, with an optional notice above the form, as UTF-8 bytes.
 */
#include "web/page_render.h"

namespace ksv::web {

QByteArray RenderLoginPage(const LoginPageText& text) {
    // The name lands in both the title and the heading, so markup characters in it must be escaped
    // first: "A<B" becomes "A&lt;B".
    const QString project = text.project.toHtmlEscaped();
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1 — вход</title><link rel=\"icon\" href=\"data:,\"><link "
                       "rel=\"stylesheet\" href=\"/style.css\">"
                       "</head><body class=\"login\"><main><h1>%1</h1>")
            .arg(project);
    if (!text.notice.isEmpty()) {
        // The notice gets its own arg call on its own piece, so a "%1" inside the project name
        // already in html is not taken for a placeholder.
        html += QStringLiteral("<p class=\"notice\" role=\"alert\">%1</p>")
                    .arg(text.notice.toHtmlEscaped());
    }
    html += QStringLiteral("<form method=\"post\" action=\"/login\">"
                           "<label>Имя <input name=\"name\" autocomplete=\"username\" required "
                           "maxlength=\"32\"></label>"
                           "<label>Пароль <input name=\"password\" type=\"password\" "
                           "autocomplete=\"current-password\" required maxlength=\"1024\"></label>"
                           "<button type=\"submit\">Войти</button></form></main></body></html>\n");
    return html.toUtf8();
}

} // namespace ksv::web
