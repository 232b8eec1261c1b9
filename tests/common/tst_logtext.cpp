/*
 * Pins down the two ways in which LogText prepares data for one log entry. cut() leaves the text
 * as it is and limits its UTF-8 bytes, while bytes() quotes and escapes raw data and limits the
 * characters written. Each has a table, filled by the function with the _data suffix, and a test
 * that Qt Test runs once per row; two more tests feed large input to the default limit.
 */
#include "logtext.h"

#include <QtTest>

// Pieces of outside data for the log: bounded, on one line where asked, and marked when cut.
class TestLogText : public QObject
{
    Q_OBJECT
private slots:
    void cutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // %1 is the size of the whole input, not of the part removed: eleven digits cut at 10 end
        // in "[cut, 11 bytes in all]".
        const QString mark = QStringLiteral("\u2026 [cut, %1 bytes in all]");
        QTest::newRow("short") << "250 OK" << 10 << "250 OK";
        QTest::newRow("at the limit") << "0123456789" << 10 << "0123456789";
        QTest::newRow("one byte over") << "0123456789A" << 10 << "0123456789" + mark.arg(11);
        QTest::newRow("empty") << "" << 10 << "";
        // Bytes, not characters: five "é" take ten bytes.
        QTest::newRow("two-byte characters at the limit") << QString(5, QChar(0xe9)) << 10 << QString(5, QChar(0xe9));
        // "a" takes one byte and each "é" two, so four of them reach 9 bytes and a fifth would
        // reach 11. The cut falls back to 9 instead of splitting the character.
        QTest::newRow("limit inside a character")
            << "a" + QString(5, QChar(0xe9)) << 10 << "a" + QString(4, QChar(0xe9)) + mark.arg(11);
        QTest::newRow("limit inside a four-byte character")
            << QString::fromUtf8("abcdefgh\U0001F9B7") << 10 << "abcdefgh" + mark.arg(12);
        QTest::newRow("lines kept as they are") << "250-a\r\n250 b" << 100 << "250-a\r\n250 b";
    }
    void cutText()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(LogText::cut(text, limit), expected);
    }

    void cutDefaultLimit()
    {
        const QString reply(70000, QLatin1Char('r'));
        const QString line = LogText::cut(reply);
        QCOMPARE(line, QString(LogText::OUTSIDE_LIMIT, QLatin1Char('r')) + LogText::cutMark(70000));
        // Measured in UTF-8 because the ellipsis of the mark is one QChar but three bytes.
        QVERIFY(line.toUtf8().size() < 400);
    }

    // The limit applies to the escaped text without its quotes. In the row with \x01, seven digits
    // leave three places and the escape needs four, so it is dropped together with the z; the mark
    // still counts 7 + 1 + 1 = 9 input bytes.
    void quotedBytes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        const QString mark = QStringLiteral(" \u2026 [cut, %1 bytes in all]");
        QTest::newRow("printable") << QByteArray("Bonjour") << 20 << "\"Bonjour\"";
        QTest::newRow("quote and backslash") << QByteArray("a\"b\\c") << 20 << "\"a\\\"b\\\\c\"";
        // A line feed from outside never starts a line of its own in the log.
        QTest::newRow("controls") << QByteArray("a\nb\rc\td") << 20 << "\"a\\nb\\rc\\td\"";
        // The length 3 has to be given: without it QByteArray would stop at the leading zero byte
        // and be empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\x7f", 3) << 20 << "\"\\x00\\xff\\x7f\"";
        QTest::newRow("UTF-8 as bytes") << QByteArray("\xc3\xa9") << 20 << "\"\\xc3\\xa9\"";
        QTest::newRow("at the limit") << QByteArray("0123456789") << 10 << "\"0123456789\"";
        QTest::newRow("one over") << QByteArray("0123456789A") << 10 << "\"0123456789\"" + mark.arg(11);
        // An escape is never split: the limit counts what is written.
        QTest::newRow("escape across the limit") << QByteArray("0123456\x01z", 9) << 10 << "\"0123456\"" + mark.arg(9);
        QTest::newRow("empty") << QByteArray() << 10 << "\"\"";
    }
    void quotedBytes()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(LogText::bytes(data, limit), expected);
    }

    // A whole datagram of the largest size gives one short line.
    void largestDatagram()
    {
        QByteArray datagram(65507, '\n');
        const QString line = LogText::bytes(datagram);
        // The two quotes and the mark take 30 characters for a five-digit size, so 40 leaves some
        // room.
        QVERIFY(line.size() <= LogText::OUTSIDE_LIMIT + 40);
        QVERIFY(!line.contains(QLatin1Char('\n')));
        QVERIFY(line.endsWith(QStringLiteral("[cut, 65507 bytes in all]")));
    }
};

QTEST_APPLESS_MAIN(TestLogText)
#include "tst_logtext.moc"
