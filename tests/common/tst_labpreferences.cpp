// The one reader of the laboratory's preference text (from the cloud row): items, flags and
// the escaped folder.
#include "labpreferences.h"

#include <QtTest>

using Items = QList<QPair<QString, QString>>;
// Needed for Items to serve as a test data column and be fetched back. The alias is needed too:
// the comma inside QPair<QString, QString> would split the macro's argument in two.
Q_DECLARE_METATYPE(Items)

class TestLabPreferences : public QObject
{
    Q_OBJECT

private slots:
    void items_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Items>("expected");
        QTest::newRow("written") << "prefAge:needed;prefGenre:recommended;prefAutoAcceptFolder:C\u0001\u0002x"
                                 << Items{{"prefAge", "needed"},
                                          {"prefGenre", "recommended"},
                                          {"prefAutoAcceptFolder", "C\u0001\u0002x"}};
        // An item counts when it has exactly two fields. "prefAge" has one and
        // "prefGenre:needed:x" three, so both go; ":" has two empty ones and stays as an empty
        // pair.
        QTest::newRow("malformed items left out, order and duplicates kept")
            << "prefAge;prefGenre:needed:x;prefAge:Needed;:;;prefAge:useless;"
            << Items{{"prefAge", "Needed"}, {"", ""}, {"prefAge", "useless"}};
        QTest::newRow("empty") << "" << Items{};
        QTest::newRow("unpaired surrogate kept as it is")
            << QString("prefAutoAcceptFolder:") + QChar(0xD800) + "/x"
            << Items{{"prefAutoAcceptFolder", QString(QChar(0xD800)) + "/x"}};
    }
    void items()
    {
        QFETCH(QString, text);
        QFETCH(Items, expected);
        QCOMPARE(LabPreferences::items(text), expected);
    }

    void has()
    {
        const QString text = QStringLiteral("prefFicheAuto:needed;prefAutoAccept:useless:x;prefTeethNumberChart:US");
        QVERIFY(LabPreferences::has(text, "prefFicheAuto", "needed"));
        QVERIFY(LabPreferences::has(text, "prefTeethNumberChart", "US"));
        // Exact fields only: case, three-field items and values that merely start alike.
        QVERIFY(!LabPreferences::has(text, "prefTeethNumberChart", "us"));
        QVERIFY(!LabPreferences::has(text, "prefAutoAccept", "useless"));
        QVERIFY(!LabPreferences::has(text, "prefFicheAuto", "need"));
    }

    // A folder holding both separators reads back as itself through the stored text.
    void folderRoundTrip()
    {
        const QString folder = QStringLiteral("C:/Labo;Nord/exports:2024");
        const QString stored =
            QStringLiteral("prefAge:needed;prefAutoAcceptFolder:") + LabPreferences::storedFolder(folder);
        const Items back = LabPreferences::items(stored);
        QCOMPARE(back.size(), 2);
        // The count above would not reveal a missing escape: unescaped,
        // "prefAutoAcceptFolder:C:/Labo" has three fields and is dropped, while
        // "Nord/exports:2024" passes as an item, again making two. This comparison is what catches
        // it.
        QCOMPARE(LabPreferences::folderOfStored(back.last().second), folder);
    }
};

// Nothing here uses a window or a font, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLabPreferences)
#include "tst_labpreferences.moc"
