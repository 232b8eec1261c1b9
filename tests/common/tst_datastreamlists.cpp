#include "datastreamlists.h"

#include <QtTest>

namespace {

QByteArray streamed(const QStringList& list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << list;
    return bytes;
}

QByteArray streamedInts(const QList<qint32>& list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << list;
    return bytes;
}

// A count as QDataStream writes it (big-endian), followed by raw bytes.
QByteArray announced(quint32 count, const QByteArray& rest = QByteArray())
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count;
    return bytes + rest;
}

QStringList repeated(int n, const QString& s)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << s;
    return l;
}

} // namespace

class TestDataStreamLists : public QObject
{
    Q_OBJECT

private slots:
    // What the program writes reads back as it was, also through the toolkit's own reader.
    void stringListsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::newRow("order form") << QStringList{"1", "Zircone", "A2", QString(), "Teinte é"};
        QTest::newRow("empty list") << QStringList{};
        QTest::newRow("one empty string") << QStringList{QString("")};
        QTest::newRow("long") << repeated(500, QStringLiteral("x"));
    }
    void stringListsRoundTrip()
    {
        QFETCH(QStringList, list);
        const std::optional<QStringList> read = DataStreamLists::readStringList(streamed(list));
        QVERIFY(read.has_value());
        QCOMPARE(*read, list);
    }

    void intListsRoundTrip()
    {
        const QList<qint32> teeth = {11, 21, 22, -1, 48};
        const std::optional<QList<qint32>> read = DataStreamLists::readInt32List(streamedInts(teeth));
        QVERIFY(read.has_value());
        QCOMPARE(*read, teeth);
        QCOMPARE(DataStreamLists::readInt32List(streamedInts({})).value_or(QList<qint32>{99}), QList<qint32>{});
    }

    // Counts the bytes cannot hold are refused before anything is reserved (the toolkit's
    // reader throws on the largest of these), and so are lists that end early or hold a
    // damaged item.
    void hostileStringLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("4 billion items in 4 bytes") << announced(0xFFFFFFFFu);
        QTest::newRow("400 million items in 12 bytes") << announced(400000000u, QByteArray(8, '\0'));
        QTest::newRow("3 items, 2 present") << streamed({"a", "b"}).replace(0, 4, announced(3));
        QTest::newRow("count says 2, 1 byte of item") << announced(2, QByteArray(1, '\0'));
        QTest::newRow("odd string length") << announced(1, QByteArray::fromHex("0000000361"));
        QTest::newRow("string longer than the data") << announced(1, QByteArray::fromHex("7ffffffe0041"));
        QTest::newRow("no count") << QByteArray::fromHex("0000");
        QTest::newRow("nothing") << QByteArray();
    }
    void hostileStringLists()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!DataStreamLists::readStringList(bytes).has_value());
    }

    void hostileIntLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("4 billion teeth in 4 bytes") << announced(0xFFFFFFFFu);
        QTest::newRow("a million teeth in 8 bytes") << announced(1000000u, QByteArray(4, '\x0b'));
        QTest::newRow("2 teeth, 1 and a half present") << announced(2, QByteArray::fromHex("0000000b0000"));
    }
    void hostileIntLists()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!DataStreamLists::readInt32List(bytes).has_value());
    }

    // The production-teeth column: an unsigned count, items up to the count or the end of the
    // bytes, left-over bytes ignored; a count with the top bit set still reads what is there.
    void lenientIntLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<qint32>>("expected");
        const QByteArray teeth = QByteArray::fromHex("0000001500000016");
        QTest::newRow("two teeth") << announced(2, teeth) << QList<qint32>{21, 22};
        QTest::newRow("count 0x80000001, two teeth") << announced(0x80000001u, teeth) << QList<qint32>{21, 22};
        QTest::newRow("count 0xFFFFFFFF, no tooth") << announced(0xFFFFFFFFu) << QList<qint32>{};
        QTest::newRow("left-over bytes after the list") << announced(1, teeth + "xy") << QList<qint32>{21};
        QTest::newRow("half a tooth at the end")
            << announced(2, QByteArray::fromHex("000000150000")) << QList<qint32>{21};
        QTest::newRow("negative number") << announced(1, QByteArray::fromHex("ffffffff")) << QList<qint32>{-1};
        QTest::newRow("cleared") << announced(0) << QList<qint32>{};
        QTest::newRow("empty column") << QByteArray() << QList<qint32>{};
        QTest::newRow("three bytes") << QByteArray::fromHex("000001") << QList<qint32>{};
    }
    void lenientIntLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<qint32>, expected);
        QCOMPARE(DataStreamLists::readInt32ListLenient(bytes), expected);
    }

    // A count at the very limit of the bytes is still a list (a list of empty strings).
    void countAtTheLimit()
    {
        const std::optional<QStringList> read = DataStreamLists::readStringList(announced(3, QByteArray(12, '\0')));
        QVERIFY(read.has_value());
        QCOMPARE(*read, repeated(3, QString("")));
    }

    // Reading from a stream leaves it after the list, so that what follows can be read.
    void streamPositionAfterList()
    {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << QStringList{"a", "b"} << qint32(7);
        }
        QDataStream in(bytes);
        QCOMPARE(DataStreamLists::readStringList(in).value_or(QStringList()), (QStringList{"a", "b"}));
        qint32 next = 0;
        in >> next;
        QCOMPARE(next, 7);
    }
};

QTEST_GUILESS_MAIN(TestDataStreamLists)
#include "tst_datastreamlists.moc"
