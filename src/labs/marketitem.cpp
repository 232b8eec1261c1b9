/*
 * Builds list rows that carry a lab's data next to their text, copied by column name from one row
 * of a query result. Missing columns give empty texts and 0, and a row built from text alone keeps
 * its default members.
 */
#include "marketitem.h"

#include <QBrush>
#include <QColor>

marketItem::marketItem(QString text, QMap<QString, QVariant> row, QListWidget* list)
    : QListWidgetItem(text, list)
{
    setColours();
    bool ok = false;
    // toUInt() gives 0 for a missing or unreadable id, which looks like an ordinary number; ok
    // tells them apart, and NO_LAB makes market::addLab() refuse the row.
    const uint id = row.value(QStringLiteral("idSocieteCloud")).toUInt(&ok);
    idSocieteCloud = ok ? id : NO_LAB;
    nom = row.value(QStringLiteral("nom")).toString();
    complement_nom = row.value(QStringLiteral("complement_nom")).toString();
    adresse = row.value(QStringLiteral("adresse")).toString();
    code_postal = row.value(QStringLiteral("code_postal")).toString();
    ville = row.value(QStringLiteral("ville")).toString();
    telephone = row.value(QStringLiteral("telephone")).toString();
    marketUrl = row.value(QStringLiteral("marketUrl")).toString();
    mail = row.value(QStringLiteral("mail")).toString();
    description = row.value(QStringLiteral("description")).toString();
    rawAdresseData = row.value(QStringLiteral("rawAdresseData")).toString();
    lat = row.value(QStringLiteral("lat")).toInt();
    lon = row.value(QStringLiteral("lon")).toInt();
    idPlace = row.value(QStringLiteral("idPlace")).toString();
}

marketItem::marketItem(QString text, QListWidget* list) : QListWidgetItem(text, list)
{
    setColours();
}

marketItem::~marketItem() = default;

void marketItem::setColours()
{
    setForeground(QBrush(Qt::black));
    setBackground(QBrush(QColor(230, 230, 230)));
}
