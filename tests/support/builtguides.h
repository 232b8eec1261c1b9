#pragma once

#include "demoshades.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// The shade guide folders the build fills beside the program, copied beside the running test in
// place of a fixture's own guides (a run may rewrite them, as the program does from the cloud).
inline bool installBuiltGuides()
{
    const QString app = QCoreApplication::applicationDirPath();
    const QString built = qEnvironmentVariable("CHROMALYNE_BINARY_DIR") + QStringLiteral("/bin/");
    for (const QString& folder : {QStringLiteral("shade_data"), QStringLiteral("shade_data_old")}) {
        QDir(app + QLatin1Char('/') + folder).removeRecursively();
        QDir(app).mkpath(folder);
        const QString from = built + folder + QLatin1Char('/') + DemoShades::fileName();
        if (!QFile::copy(from, app + QLatin1Char('/') + folder + QLatin1Char('/') + DemoShades::fileName()))
            return false;
    }
    return true;
}
