#pragma once

#include <QLocale>
#include <QString>

class QApplication;
class QTranslator;

namespace Startup {

// The exact application style sheet.
extern const char* const STYLE_SHEET;

struct TranslatorChoice {
    QString language;        // the locale name up to its first "_"
    QString appCatalogue;    // file loaded into the application translator ("" when none)
    bool usedEnglishFallback = false;
};

// Loads and installs the toolkit's and the application's catalogues for a locale, from
// "translations" and "lang" under appDir (steps 7 to 11 of start-up).
TranslatorChoice installTranslators(QTranslator& appTranslator, QTranslator& qtTranslator,
                                    const QLocale& locale, const QString& appDir);

} // namespace Startup
