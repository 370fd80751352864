/*
 * Builds the check-in page's HTML from small pieces. paragraph, input and form return fragments,
 * and document wraps a body in a full page with an inline stylesheet. Every text argument goes
 * through escaped, but body and inner are inserted as HTML, so callers build them only from these
 * helpers.
 */
#include "checkin/Page.h"

namespace checkin::page
{

// toHtmlEscaped handles &, <, > and the double quote. The apostrophe is added so a value cannot
// end a single-quoted attribute either.
QString escaped(const QString &text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QByteArray document(const QString &title, const QString &heading, const QString &body)
{
    static const QString style = QStringLiteral(
        "body{font-family:sans-serif;margin:0;padding:1.2em;font-size:18px;background:#fff7f0;color:#222}"
        "h1{font-size:1.3em;color:#b00000;margin:.2em 0 .6em}h2{font-size:1.15em}"
        "label{display:block;margin:.8em 0 .3em}"
        "input[type=text]{font-size:1.2em;width:100%;box-sizing:border-box;padding:.45em}"
        "button{font-size:1.2em;width:100%;padding:.6em;margin-top:1em;background:#c00000;color:#fff;border:0;"
        "border-radius:.3em}button.no{background:#888}.ok{color:#080;font-size:1.4em}.bad{color:#b00000}");
    // %1 appears twice, giving the title in both <title> and <h1>. The multi-argument arg
    // substitutes in one pass, so a % inside the title or heading is not substituted again.
    const QString html = QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                                        "<title>%1</title><style>%2</style></head><body><h1>%1</h1><h2>%3</h2>%4"
                                        "</body></html>\n")
                             .arg(escaped(title), style, escaped(heading), body);
    return html.toUtf8();
}

QString form(const QString &action, const QVector<Hidden> &hidden, const QString &inner, const QString &button)
{
    // The action is escaped like every other text; the hidden fields follow, then the caller's
    // inner HTML.
    QString out = QStringLiteral("<form method=\"post\" action=\"%1\">").arg(escaped(action));
    for (const Hidden &h : hidden)
        out +=
            QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(escaped(h.name), escaped(h.value));
    out += inner;
    out += QStringLiteral("<button type=\"submit\">%1</button></form>").arg(escaped(button));
    return out;
}

QString paragraph(const QString &text, const QString &cls)
{
    return cls.isEmpty() ? QStringLiteral("<p>%1</p>").arg(escaped(text))
                         : QStringLiteral("<p class=\"%1\">%2</p>").arg(escaped(cls), escaped(text));
}

// The id is always v<index>, and the label's for points at it; the name is passed separately. Only
// index 0 gets autofocus.
QString input(const QString &name, const QString &label, int index)
{
    return QStringLiteral("<label for=\"v%1\">%2</label><input type=\"text\" id=\"v%1\" name=\"%3\" "
                          "autocomplete=\"off\" maxlength=\"64\"%4>")
        .arg(index)
        .arg(escaped(label), escaped(name), index == 0 ? QStringLiteral(" autofocus") : QString());
}

} // namespace checkin::page
