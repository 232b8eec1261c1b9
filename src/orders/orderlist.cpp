/*
 * Turns an order list into bytes and back, and tells from item 0 which form wrote it. pack and
 * unpack have to keep to the same stream layout. formOf and isCompletePage both read the code
 * through formCode, so an empty list or a non-numeric code means no form and no complete page.
 */
#include "orderlist.h"

#include "datastreamlists.h"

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
    // The bytes travel through the cloud: the guarded reader checks the count.
    return DataStreamLists::readStringList(bytes).value_or(QStringList());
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
    // "11" and "22" name a form as well but give false here, as does 0.
    const int code = formCode(items);
    return code == 1 || code == 2;
}

} // namespace OrderList
