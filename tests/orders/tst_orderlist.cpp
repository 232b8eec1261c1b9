/*
 * Pins down the byte layout that OrderList::pack writes and OrderList::unpack reads back, and how
 * form codes are classified. A data-driven test takes its rows from the slot of the same name
 * ending in _data, which Qt Test runs first. The layout is a 32-bit big-endian item count, then
 * for each item its length in bytes and its UTF-16 big-endian text. Bytes that do not fit this
 * layout must give an empty list, not the part that could be read.
 */
#include "orderlist.h"

#include <QTest>

class TestOrderList : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void nullItemsAreWrittenEmpty();
    void damagedBytes_data();
    void damagedBytes();
    void formCodes_data();
    void formCodes();
};

void TestOrderList::bytes_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("no item") << QStringList() << QByteArray("00000000");
    // "22" is two UTF-16 units, so its length is 4 bytes; the empty item is nothing but its zero
    // length.
    QTest::newRow("code and an empty item") << QStringList{QStringLiteral("22"), QStringLiteral("")}
                                            << QByteArray("00000002"
                                                          "00000004"
                                                          "00320032"
                                                          "00000000");
    QTest::newRow("accented text, UTF-16 big-endian") << QStringList{QStringLiteral("é;")}
                                                      << QByteArray("00000001"
                                                                    "00000004"
                                                                    "00e9003b");
}

void TestOrderList::bytes()
{
    QFETCH(QStringList, items);
    QFETCH(QByteArray, hex);
    const QByteArray packed = OrderList::pack(items);
    // The hex fixes the stored form itself: a round trip alone would still pass if pack and unpack
    // changed together.
    QCOMPARE(packed.toHex(), hex);
    QCOMPARE(OrderList::unpack(packed), items);
}

void TestOrderList::nullItemsAreWrittenEmpty()
{
    // QDataStream marks a null string with the length ffffffff; here the length must be 0.
    const QByteArray packed = OrderList::pack({QString(), QStringLiteral("1")});
    QCOMPARE(packed.toHex(), QByteArray("00000002"
                                        "00000000"
                                        "00000002"
                                        "0031"));
    const QStringList back = OrderList::unpack(packed);
    // A null QString equals an empty one, so a comparison would not tell them apart.
    QVERIFY(!back.first().isNull());
}

void TestOrderList::damagedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("count too large for the bytes") << QByteArray::fromHex("fffffff0"
                                                                          "00000000");
    // The item claims 8 bytes but 2 follow.
    QTest::newRow("item cut short") << QByteArray::fromHex("00000001"
                                                           "00000008"
                                                           "0031");
    // One of three items can be read; it must not come back alone.
    QTest::newRow("count alone, items missing") << QByteArray::fromHex("00000003"
                                                                       "00000000");
}

void TestOrderList::damagedBytes()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(OrderList::unpack(bytes), QStringList());
}

void TestOrderList::formCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("complete");
    QTest::newRow("1") << QStringLiteral("1") << int(OrderList::Form::Fixed) << true;
    // A doubled digit keeps the form but the page is not complete.
    QTest::newRow("11") << QStringLiteral("11") << int(OrderList::Form::Fixed) << false;
    QTest::newRow("2") << QStringLiteral("2") << int(OrderList::Form::Removable) << true;
    QTest::newRow("22") << QStringLiteral("22") << int(OrderList::Form::Removable) << false;
    QTest::newRow("other") << QStringLiteral("3") << int(OrderList::Form::None) << false;
    QTest::newRow("not a number") << QStringLiteral("x") << int(OrderList::Form::None) << false;
}

void TestOrderList::formCodes()
{
    QFETCH(QString, code);
    QFETCH(int, form);
    QFETCH(bool, complete);
    QCOMPARE(int(OrderList::formOf({code})), form);
    QCOMPARE(OrderList::isCompletePage({code}), complete);
}

QTEST_MAIN(TestOrderList)
#include "tst_orderlist.moc"
