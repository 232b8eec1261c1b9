#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The laboratory's preference text, as the settings write it and the cloud hands it back:
// "key:value" items joined by ";", the folder value with its ":" and ";" written as U+0001 and
// U+0002. The text comes from a cloud row: every reader of it goes through here.
namespace LabPreferences {

// The items in order; an item without exactly one ":" is left out. Keys and values hold no
// separator.
QList<QPair<QString, QString>> items(const QString& text);
// Whether some item is exactly key:value.
bool has(const QString& text, const QString& key, const QString& value);

// The folder value as stored (its ":" and ";" replaced), and back.
QString storedFolder(const QString& folder);
QString folderOfStored(const QString& value);

} // namespace LabPreferences
