#include "orderlist.h"

#include <QDataStream>
#include <QIODevice>

namespace OrderList {

const QString CODE_FIXED_COMPLETE = QStringLiteral("1");
const QString CODE_FIXED_MINIMUM = QStringLiteral("11");
const QString CODE_REMOVABLE_COMPLETE = QStringLiteral("2");
const QString CODE_REMOVABLE_MINIMUM = QStringLiteral("22");

QByteArray pack(const QStringList& items)
{
    QStringList clean;
    clean.reserve(items.size());
    for (const QString& item : items)
        clean << nonNull(item);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << clean;
    return bytes;
}

QStringList unpack(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // The bytes travel through the cloud: the count is checked against what the bytes can
    // hold (each item takes at least its 4-byte length) before anything is reserved.
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32((bytes.size() - 4) / 4))
        return {};
    QStringList items;
    items.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        QString item;
        in >> item;
        if (in.status() != QDataStream::Ok)
            return {};
        items << item;
    }
    return items;
}

int formCode(const QStringList& items)
{
    return items.isEmpty() ? 0 : items.first().toInt();
}

Form formOf(const QStringList& items)
{
    switch (formCode(items)) {
    case 1:
    case 11:
        return Form::Fixed;
    case 2:
    case 22:
        return Form::Removable;
    default:
        return Form::None;
    }
}

bool isCompletePage(const QStringList& items)
{
    const int code = formCode(items);
    return code == 1 || code == 2;
}

} // namespace OrderList
