#include "fonts.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>

namespace Fonts {

const char* const kEmojiFamily = "Unifont Emoji";
const char* const kEmojiPostScriptName = "UnifontEmoji";

QStringList applicationFontFiles()
{
    return {QStringLiteral(":/font/font/BACKRG.TTF"),
            QStringLiteral(":/font/font/Gotham-Bold.otf"),
            QStringLiteral(":/font/font/Gotham-Book.otf"),
            QStringLiteral(":/font/font/Gotham-Light.otf"),
            QStringLiteral(":/font/font/Gotham-Medium.otf"),
            QStringLiteral(":/font/font/UnifontEmoji.otf")};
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

QFont printFont(QFont base)
{
    QStringList families = base.families();
    if (families.isEmpty())
        families << base.family();
    const QString emoji = QString::fromLatin1(kEmojiFamily);
    if (!families.contains(emoji))
        families << emoji;
    base.setFamilies(families);
    base.setStyleStrategy(QFont::StyleStrategy(base.styleStrategy() | QFont::PreferNoShaping));
    return base;
}

} // namespace Fonts
