// Lists serialised with QDataStream from records, files and the cloud (the order list and the
// tooth list, read strictly, and leniently as the tooth column is): untrusted counts.
#include "fuzzsupport.h"

#include "datastreamlists.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

namespace {

// A list that reads back must be the prefix of the input it was read from.
template <typename List>
void checkRoundTrip(const List& list, const QByteArray& in, qint64 consumed)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << list;
    if (out.size() != consumed || out != in.left(int(consumed)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray in(reinterpret_cast<const char*>(data) + 1, int(size) - 1);
    QBuffer buffer;
    buffer.setData(in);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    if (data[0] & 2) {
        // The production-teeth column: as many items as announced and present, nothing else.
        const QList<qint32> teeth = DataStreamLists::readInt32ListLenient(in);
        if (in.size() < 4) {
            if (!teeth.isEmpty())
                std::abort();
            return 0;
        }
        const quint32 count = qFromBigEndian<quint32>(in.constData());
        const qint64 expected = qMin<qint64>(count, (in.size() - 4) / 4);
        if (teeth.size() != expected)
            std::abort();
        for (int i = 0; i < teeth.size(); ++i)
            if (teeth.at(i) != qFromBigEndian<qint32>(in.constData() + 4 + 4 * i))
                std::abort();
        return 0;
    }
    if (data[0] & 1) {
        if (const auto list = DataStreamLists::readInt32List(stream))
            checkRoundTrip(*list, in, buffer.pos());
    } else {
        if (const auto list = DataStreamLists::readStringList(stream))
            checkRoundTrip(*list, in, buffer.pos());
    }
    return 0;
}
