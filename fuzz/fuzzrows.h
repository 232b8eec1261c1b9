#pragma once

// Rows of the cloud's tables as a driver could hand them over: the input cut at each NUL into
// the values of the named columns, in order (a missing column stays NULL), as texts, which the
// readers must convert themselves.
#include <QByteArray>
#include <QList>
#include <QSqlField>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace FuzzRows {

inline QSqlRecord record(const QByteArray& input, const QStringList& columns)
{
    const QList<QByteArray> values = input.split('\0');
    QSqlRecord row;
    for (int i = 0; i < columns.size(); ++i) {
        QSqlField field(columns.at(i), QVariant::String);
        if (i < values.size())
            field.setValue(QString::fromUtf8(values.at(i)));
        row.append(field);
    }
    return row;
}

} // namespace FuzzRows
