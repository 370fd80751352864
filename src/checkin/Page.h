#pragma once
// The check-in page's HTML: plain forms that work with scripts off and in WeChat's own browser,
// in Chinese, sized for phones. Every text from the list or the request is escaped.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace checkin::page
{

struct Hidden {
    QString name, value;
};

QString escaped(const QString &text);
// A whole page: the activity's title, a heading, and `body` (already HTML).
QByteArray document(const QString &title, const QString &heading, const QString &body);
// A form posting to `action` with the given hidden fields, `inner` HTML, and a submit button.
QString form(const QString &action, const QVector<Hidden> &hidden, const QString &inner, const QString &button);
QString paragraph(const QString &text, const QString &cls = {});
QString input(const QString &name, const QString &label, int index);

} // namespace checkin::page
