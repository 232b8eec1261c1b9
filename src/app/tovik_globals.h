#pragma once

#include <QLocale>
#include <QString>

// Constants every source file shares. Computed once during static initialisation:
// the date formats follow the system locale as it was when the process started.
namespace Tovik_Globals {

extern const QString ENVIRONMENT_NAME;
extern const QString INTERNAL_VERSION;
extern const double COMMERCIAL_VERSION;
extern const QString OS_NAME;
extern const QString DATE_FORMAT;
extern const QString DATE_FORMAT_DASH;

// Date formats for a locale: month first only for the United States.
QString dateFormatFor(const QLocale& locale);
QString dateFormatDashFor(const QLocale& locale);

// Cleans a text that becomes part of a file name, in place.
void removeUnwantedCharacters(QString& text);

} // namespace Tovik_Globals
