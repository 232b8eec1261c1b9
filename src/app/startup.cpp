#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace Startup {

namespace {

// The toolkit's catalogue of that name: the copy beside the program first, then the toolkit's
// own folder (Debian's qttranslations5-l10n).
bool loadToolkitCatalogue(QTranslator& translator, const QString& name,
                          const QString& translationsDir)
{
    return translator.load(name, translationsDir)
           || translator.load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

} // namespace

const char* const STYLE_SHEET =
    "QWidget {font-size: 12pt;}"
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}";

TranslatorChoice installTranslators(QTranslator& appTranslator, QTranslator& qtTranslator,
                                    const QLocale& locale, const QString& appDir)
{
    TranslatorChoice choice;
    const QString name = locale.name();
    choice.language = name.section(QLatin1Char('_'), 0, 0);
    const QString translationsDir = appDir + QStringLiteral("/translations");
    loadToolkitCatalogue(qtTranslator, QStringLiteral("qt_") + name, translationsDir);

    if (choice.language != QLatin1String("fr")) {
        const QString langDir = appDir + QStringLiteral("/lang/");
        QDir dir(langDir);
        bool found = false;
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                        QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().section(QLatin1Char('.'), 0, 0) != choice.language)
                continue;
            found = true;
            // load() clears the translator first: a failed load leaves it empty and a
            // later match replaces an earlier one.
            appTranslator.load(entry.absoluteFilePath());
            choice.appCatalogue = entry.fileName();
            QCoreApplication::installTranslator(&appTranslator);
        }
        if (!found) {
            const bool english = appTranslator.load(QStringLiteral("en.qm"), langDir);
            choice.appCatalogue = QStringLiteral("en.qm");
            choice.usedEnglishFallback = true;
            QCoreApplication::installTranslator(&appTranslator);
            // Without the English catalogue the interface keeps its French texts: the toolkit's
            // buttons and dialogs speak French with them.
            loadToolkitCatalogue(qtTranslator,
                                 english ? QStringLiteral("qt_en") : QStringLiteral("qt_fr"),
                                 translationsDir);
        }
    }
    QCoreApplication::installTranslator(&qtTranslator);
    return choice;
}

bool webViewsWithoutSandbox(uint effectiveUser)
{
    if (effectiveUser != 0)
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

} // namespace Startup
