#include "datastreamlists.h"

#include <QIODevice>

namespace DataStreamLists {

namespace {

// The bytes the stream can still deliver; -1 when its device cannot tell (a sequential one).
qint64 bytesLeft(QDataStream& in)
{
    QIODevice* device = in.device();
    if (!device || device->isSequential())
        return -1;
    return device->size() - device->pos();
}

// Reads the count and checks it against the bytes left, minItemBytes per item at the least.
bool readCount(QDataStream& in, qint64 minItemBytes, quint32& count)
{
    count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    const qint64 left = bytesLeft(in);
    // On a device that cannot tell its size the items are still read one by one, each read
    // failing cleanly at the end of the data; only the reservation is skipped.
    return left < 0 || qint64(count) <= left / minItemBytes;
}

template <typename List, typename Item>
std::optional<List> readItems(QDataStream& in, qint64 minItemBytes)
{
    quint32 count = 0;
    if (!readCount(in, minItemBytes, count)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return std::nullopt;
    }
    List list;
    if (bytesLeft(in) >= 0)
        list.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        Item item;
        in >> item;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        list.append(item);
    }
    return list;
}

} // namespace

std::optional<QStringList> readStringList(QDataStream& in)
{
    // A string takes at least its 4-byte length (empty and null strings).
    return readItems<QStringList, QString>(in, 4);
}

std::optional<QStringList> readStringList(const QByteArray& bytes)
{
    QDataStream in(bytes);
    return readStringList(in);
}

std::optional<QList<qint32>> readInt32List(QDataStream& in)
{
    return readItems<QList<qint32>, qint32>(in, 4);
}

std::optional<QList<qint32>> readInt32List(const QByteArray& bytes)
{
    QDataStream in(bytes);
    return readInt32List(in);
}

QList<qint32> readInt32ListLenient(const QByteArray& bytes)
{
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    QList<qint32> list;
    if (in.status() != QDataStream::Ok)
        return list;
    // No more items than the bytes hold, whatever the count says.
    const quint32 held = quint32((bytes.size() - 4) / 4);
    const quint32 wanted = count < held ? count : held;
    list.reserve(int(wanted));
    for (quint32 i = 0; i < wanted; ++i) {
        qint32 item = 0;
        in >> item;
        list.append(item);
    }
    return list;
}

} // namespace DataStreamLists
