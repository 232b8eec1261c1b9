/*
 * Checks the exact text ScriptLiteral gives for numbers, quoted strings and escaped HTML. Qt Test
 * runs number() and string() once per row of the matching _data method, so a new case is just a
 * new row. The rows share no state.
 */
#include <scriptliteral.h>

#include <QtTest>

#include <cmath>
#include <limits>

class tst_ScriptLiteral : public QObject
{
    Q_OBJECT
private slots:
    void number_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default latitude") << 45.8628416 << "45.8628";
        // Six significant digits are kept, not six decimals: 1.2980282 becomes 1.29803.
        QTest::newRow("default longitude") << 1.2980282 << "1.29803";
        QTest::newRow("negative") << -4.0192 << "-4.0192";
        QTest::newRow("no trailing zeros") << 2.5 << "2.5";
        QTest::newRow("integer") << 13.0 << "13";
        QTest::newRow("zero") << 0.0 << "0";
        // The sign of a negative zero must not reach the script.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("small, plain") << 0.0001 << "0.0001";
        // Plain notation ends below 0.0001; 0.00001234 has exponent -5 and switches form.
        QTest::newRow("smaller, exponent") << 0.00001234 << "1.234e-05";
        QTest::newRow("large, exponent") << 1234567.0 << "1.23457e+06";
        QTest::newRow("below a million, plain") << 999999.0 << "999999";
        // NaN and infinity give an empty string, so a caller has to handle a missing number.
        QTest::newRow("not a number") << std::nan("") << "";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
    }
    void number()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(ScriptLiteral::number(value), expected);
    }

    void string_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Labo Azur"
                               << "\"Labo Azur\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("quote and backslash") << "a\"b\\c"
                                             << "\"a\\\"b\\\\c\"";
        QTest::newRow("line ends") << "a\nb\rc"
                                   << "\"a\\nb\\rc\"";
        QTest::newRow("control characters") << QString::fromUtf8("a\x01\x1f\x7f") << "\"a\\u0001\\u001f\\u007f\"";
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029") << "\"a\\u2028b\\u2029\"";
        // Escaping the angle brackets keeps a closing script tag inside the text from ending the
        // surrounding script element.
        QTest::newRow("markup") << "</script><b>&"
                                << "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\"";
        QTest::newRow("accents kept") << QString::fromUtf8("Côte d'Ivoire") << QString::fromUtf8("\"Côte d'Ivoire\"");
    }
    void string()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ScriptLiteral::string(text), expected);
    }

    void htmlEscaped()
    {
        // The apostrophe stays as it is, so the result suits only double-quoted attributes.
        QCOMPARE(ScriptLiteral::htmlEscaped(QStringLiteral("<a href=\"x\">&</a>'")),
                 QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;'"));
    }
};

// No application object is created; these checks need no event loop.
QTEST_APPLESS_MAIN(tst_ScriptLiteral)
#include "tst_scriptliteral.moc"
