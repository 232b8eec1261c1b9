/*
 * Splits the preference text into pairs, and swaps the separators inside a folder for two control
 * characters and back. A folder has to pass through storedFolder() before it is joined into the
 * text, because items() cuts at each ":" and ";" and knows no escape.
 */
#include "labpreferences.h"

#include <QStringList>

namespace LabPreferences {

namespace {

const QChar kColon(0x0001);
const QChar kSemicolon(0x0002);

} // namespace

QList<QPair<QString, QString>> items(const QString& text)
{
    QList<QPair<QString, QString>> out;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const QStringList kv = item.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // "a:b:c" gives three parts and an empty item one, so both are skipped; "a:" gives two and
        // stays, with an empty value.
        if (kv.size() == 2)
            out.append(qMakePair(kv.at(0), kv.at(1)));
    }
    return out;
}

bool has(const QString& text, const QString& key, const QString& value)
{
    for (const QPair<QString, QString>& kv : items(text))
        if (kv.first == key && kv.second == value)
            return true;
    return false;
}

QString storedFolder(const QString& folder)
{
    QString escaped = folder;
    escaped.replace(QLatin1Char(':'), kColon);
    escaped.replace(QLatin1Char(';'), kSemicolon);
    return escaped;
}

QString folderOfStored(const QString& value)
{
    QString folder = value;
    folder.replace(kColon, QLatin1Char(':'));
    folder.replace(kSemicolon, QLatin1Char(';'));
    return folder;
}

} // namespace LabPreferences
