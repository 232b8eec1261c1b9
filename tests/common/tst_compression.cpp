/*
 * Feeds intact and altered qCompress blobs to the bounded and exact-size decompressors. A data
 * table pairs each blob with a size cap and a verdict, and accepted output must equal what
 * qUncompress gives. A separate test asks for one exact size and expects refusal when the stream
 * holds more or less.
 */
#include "compression.h"

#include <QtTest>

class TestCompression : public QObject
{
    Q_OBJECT
private slots:
    void roundTripAndBounds_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<quint32>("max");
        QTest::addColumn<bool>("ok");
        const QByteArray plain = QByteArray("spectre ").repeated(5000);
        const QByteArray good = qCompress(plain, 9);
        QTest::newRow("fits") << good << quint32(plain.size()) << true;
        QTest::newRow("header above cap") << good << quint32(plain.size() - 1) << false;
        // The first four bytes are the plain size, big-endian: 40000 is 0x00009C40, so byte 3
        // drops from 0x40 to 0x3F without a borrow.
        QByteArray lies = good;
        lies[3] = char(uchar(lies[3]) - 1); // announces one byte less than the stream holds
        QTest::newRow("stream longer than header") << lies << quint32(plain.size()) << false;
        QByteArray shortHeader = good;
        shortHeader[2] = char(uchar(shortHeader[2]) + 1); // announces 256 more bytes
        QTest::newRow("stream shorter than header") << shortHeader << quint32(1 << 20) << false;
        QTest::newRow("truncated stream") << good.left(good.size() / 2) << quint32(1 << 20) << false;
        QTest::newRow("no header") << QByteArray("ab") << quint32(1 << 20) << false;
        // The explicit length keeps the leading zero bytes, which would otherwise end the literal;
        // the header announces 16 and 16 bytes follow.
        QTest::newRow("garbage") << QByteArray("\x00\x00\x00\x10garbage!garbage!", 20) << quint32(1 << 20) << false;
        QTest::newRow("empty payload") << qCompress(QByteArray()) << quint32(0) << true;
    }
    void roundTripAndBounds()
    {
        QFETCH(QByteArray, blob);
        QFETCH(quint32, max);
        QFETCH(bool, ok);
        const auto out = Compression::uncompressBounded(blob, max);
        // A mismatch returns here, so the dereference below needs a value to be present.
        QCOMPARE(out.has_value(), ok);
        if (ok)
            QCOMPARE(*out, qUncompress(blob));
    }

    void exactSize()
    {
        const QByteArray plane(1920000, '\x07');
        const QByteArray blob = qCompress(plane, 9);
        QVERIFY(Compression::uncompressExact(blob, 1920000).has_value());
        QVERIFY(!Compression::uncompressExact(blob, 320000).has_value());
        QVERIFY(!Compression::uncompressExact(qCompress(plane.left(1000)), 1920000).has_value());
    }
};

QTEST_GUILESS_MAIN(TestCompression)
#include "tst_compression.moc"
