#include "tovik_globals.h"

#include <QRegularExpression>
#include <QSysInfo>

#ifndef CHROMALYNE_ENVIRONMENT_NAME
#define CHROMALYNE_ENVIRONMENT_NAME "tovik-production-01"
#endif

namespace Tovik_Globals {

QString dateFormatFor(const QLocale& locale)
{
    return locale.country() == QLocale::UnitedStates ? QStringLiteral("MM/dd/yyyy")
                                                     : QStringLiteral("dd/MM/yyyy");
}

QString dateFormatDashFor(const QLocale& locale)
{
    return locale.country() == QLocale::UnitedStates ? QStringLiteral("MM-dd-yyyy")
                                                     : QStringLiteral("dd-MM-yyyy");
}

const QString ENVIRONMENT_NAME = QStringLiteral(CHROMALYNE_ENVIRONMENT_NAME);
const QString INTERNAL_VERSION = QStringLiteral("1.201_r02_MAC");
const double COMMERCIAL_VERSION = 1.201;
const QString OS_NAME = QSysInfo::prettyProductName();
const QString DATE_FORMAT = dateFormatFor(QLocale::system());
const QString DATE_FORMAT_DASH = dateFormatDashFor(QLocale::system());

void removeUnwantedCharacters(QString& text)
{
    static const QRegularExpression unwanted(QStringLiteral("[\\\\/:*?\"<>|]"));
    text.replace(unwanted, QStringLiteral("_"));
    text = text.trimmed();
}

} // namespace Tovik_Globals
