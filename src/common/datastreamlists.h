#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QStringList>

#include <optional>

// Lists serialised with QDataStream that come from outside (record columns such as the order
// list and the tooth list, files, cloud rows). The toolkit's own list readers reserve room for
// the count the bytes announce before reading a single item: a few bytes announcing hundreds of
// millions of items make that reservation throw. These readers take the count as untrusted: it
// must fit in the bytes that are left (every item takes at least its smallest encoding), and
// every item must read cleanly; otherwise the read fails and nothing is returned.
namespace DataStreamLists {

// QStringList as `stream << list` writes it (count, then each string).
std::optional<QStringList> readStringList(QDataStream& in);
std::optional<QStringList> readStringList(const QByteArray& bytes);

// QList<qint32> (or QVector<qint32>) as `stream << list` writes it.
std::optional<QList<qint32>> readInt32List(QDataStream& in);
std::optional<QList<qint32>> readInt32List(const QByteArray& bytes);

// A list of qint32 read leniently, as the production-teeth column is read: the count is
// unsigned, items are read until there are that many or the bytes end, and bytes after the
// last item are ignored. Fewer than four bytes read as an empty list.
QList<qint32> readInt32ListLenient(const QByteArray& bytes);

} // namespace DataStreamLists
