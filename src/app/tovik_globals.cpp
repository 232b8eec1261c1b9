#include "tovik_globals.h"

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
    // A plain character test: a regular expression matches nothing at all in a text that holds
    // an unpaired surrogate, and would then leave every slash in place. Unpaired surrogates
    // become "_" as well: the file-name encoding drops them, so "..\uD800" would name the
    // parent folder.
    static const QString unwanted = QStringLiteral("\\/:*?\"<>|");
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || unwanted.contains(c))
            text[i] = QLatin1Char('_');
    }
    text = text.trimmed();
}

} // namespace Tovik_Globals
