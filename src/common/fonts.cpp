#include "fonts.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>

namespace Fonts {

QStringList applicationFontFiles()
{
    return {QStringLiteral(":/font/font/BACKRG.TTF"), QStringLiteral(":/font/font/Gotham-Bold.otf"),
            QStringLiteral(":/font/font/Gotham-Book.otf"),
            QStringLiteral(":/font/font/Gotham-Light.otf"),
            QStringLiteral(":/font/font/Gotham-Medium.otf")};
}

bool registerApplicationFonts()
{
    bool allAdded = true;
    for (const QString& file : applicationFontFiles()) {
        if (QFontDatabase::addApplicationFont(file) < 0) {
            qWarning().noquote() << QStringLiteral("Could not add the application font") << file;
            allAdded = false;
        }
    }
    QApplication::setFont(QFont(QStringLiteral("Gotham"), 10));
    return allAdded;
}

} // namespace Fonts
