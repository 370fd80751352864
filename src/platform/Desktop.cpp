#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {
namespace {

QString g_title;

} // namespace

void setApplicationTitle(const QString &title)
{
    g_title = title;
}

QString applicationTitle()
{
    return g_title;
}

bool useChineseQtTexts()
{
    static const bool loaded = [] {
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        QLocale::setDefault(chinese);
        // Owned by the application object, so it lives exactly as long as the texts it gives.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return loaded;
}

void useChineseWindowFont()
{
    QFont font = QGuiApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    const QString cjk = QStringLiteral("Noto Sans CJK SC");
    if (families.contains(cjk))
        return;
    // After the desktop's own face, so Latin text keeps it and only what it lacks comes from here.
    families << cjk;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

} // namespace platform
