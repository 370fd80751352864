#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {
namespace {

QString g_title;

// Words of Qt's file dialog that its Chinese translations miss (the type column of a folder).
class FileTypeTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> words = {
            {"Folder", QStringLiteral("文件夹")},     {"Drive", QStringLiteral("驱动器")},
            {"Shortcut", QStringLiteral("快捷方式")}, {"File", QStringLiteral("文件")},
            {"Unknown", QStringLiteral("未知")},
        };
        return words.value(QByteArray(sourceText));
    }
};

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
        QCoreApplication::installTranslator(new FileTypeTexts(QCoreApplication::instance()));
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
