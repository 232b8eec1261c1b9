#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The rows of a query held column by column: result-column name (as the server reports it)
// -> that column's values in row order, a NULL field as a null variant. A query without
// rows gives an empty map, so a key exists only when there was at least one row.
// Built by SQL_tools::formatting.
using SqlColumnMap = QMap<QString, QVariantList>;

// Value of `column` in row `row`, or an invalid variant when the map does not hold it
// (unknown column, or fewer rows).
inline QVariant sqlColumnValue(const SqlColumnMap& map, const QString& column, int row)
{
    const auto it = map.constFind(column);
    if (it == map.constEnd() || row < 0 || row >= it->size())
        return QVariant();
    return it->at(row);
}

// Number of rows held (every column holds the same number).
inline int sqlColumnRows(const SqlColumnMap& map)
{
    return map.isEmpty() ? 0 : map.constBegin()->size();
}
