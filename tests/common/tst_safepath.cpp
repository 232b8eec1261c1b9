/*
 * Table-driven checks of functions that judge, clean, build and join file names. An accepted name
 * is one path component of at most 255 UTF-8 bytes, without separators, control characters or
 * unpaired surrogates, and is neither "." nor "..". The other functions lean on the same rule: a
 * cleaned name that breaks it comes out empty, a fitted name is cut to meet it where the suffix
 * leaves room, and join gives no value. The join tests use real temporary folders, because links
 * have to be resolved on disk.
 */
#include "safepath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSafePath : public QObject
{
    Q_OBJECT
private slots:
    void isSafeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "Chromalyne_1.202.zip" << true;
        QTest::newRow("accents and spaces") << "Teintier épreuve 2" << true;
        // Dots are refused only when they are the whole name, as in the "." and ".." rows.
        QTest::newRow("dots inside") << "..a.b.." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("absolute") << "/etc" << false;
        // The length 3 is passed because the text would otherwise end at the NUL and the row would
        // test a plain "a".
        QTest::newRow("nul") << QString::fromLatin1("a\0b", 3) << false;
        QTest::newRow("line feed") << "a\nb" << false;
        QTest::newRow("escape") << "a\x1b[31m" << false;
        QTest::newRow("del") << "a\x7f" << false;
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
        QTest::newRow("255 bytes") << QString(255, 'x') << true;
        QTest::newRow("256 bytes") << QString(256, 'x') << false;
        // The limit counts encoded bytes, not characters: 128 times 2 bytes is 256, one too many.
        QTest::newRow("128 two-byte characters") << QString(128, QChar(0xe9)) << false;
        // Unpaired surrogates vanish in the file-name encoding: "..\uD800" would be "..".
        QTest::newRow("dot dot, lone high surrogate") << QString("..") + QChar(0xD800) << false;
        QTest::newRow("dot, lone low surrogate") << QString(".") + QChar(0xDC00) << false;
        QTest::newRow("lone surrogate inside") << QString("a") + QChar(0xDBFF) + "b.zip" << false;
        // A low surrogate followed by a high one is two unpaired halves, not a character.
        QTest::newRow("swapped pair") << QString(QChar(0xDC00)) + QChar(0xD800) << false;
        QTest::newRow("whole pair") << QString::fromUtf8("dent \U0001F9B7.zip") << true;
    }
    void isSafeName()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(SafePath::isSafeName(name), safe);
    }

    void cleanName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "pkg.zip"
                               << "pkg.zip";
        QTest::newRow("unix path") << "../../etc/passwd"
                                   << "passwd";
        // Backslashes separate on every platform here, so a name taken from a Windows path loses
        // its folders as well.
        QTest::newRow("windows path") << "C:\\Users\\x\\pkg.zip"
                                      << "pkg.zip";
        QTest::newRow("mixed") << "a/b\\c.zip"
                               << "c.zip";
        QTest::newRow("trimmed") << "  pkg.zip \t"
                                 << "pkg.zip";
        // The part after the last separator is judged alone; there is no falling back to "a".
        QTest::newRow("ends in dot dot") << "a/.."
                                         << "";
        QTest::newRow("ends in separator") << "folder/"
                                           << "";
        QTest::newRow("only dot") << "."
                                  << "";
        // The last part "a\rb" is refused whole. Control characters are not stripped here, unlike
        // in fittedName.
        QTest::newRow("control kept out") << "x/a\rb"
                                          << "";
        QTest::newRow("dot dot and lone surrogate") << QString("x/..") + QChar(0xD800) << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cleanName()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(SafePath::cleanName(name), clean);
    }

    void fittedName_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("fitted");
        QTest::newRow("short") << "Cabinet Dadiro"
                               << ".zip"
                               << "Cabinet Dadiro.zip";
        // Tab, line feed, bell, zero-width space, DEL and U+0085 all go, while the ordinary space
        // stays.
        QTest::newRow("controls dropped") << QString("Ca\tbi\nnet\u0007 \u200Bx\x7f") + QChar(0x85) << ".zip"
                                          << "Cabinet x.zip";
        QTest::newRow("lone surrogate dropped") << QString("a") + QChar(0xD800) + "b"
                                                << ""
                                                << "ab";
        // The suffix is kept and the stem pays for it: 255 - 4 bytes of ".pdf" leaves 251 letters.
        QTest::newRow("ASCII cut to 255 bytes") << QString(300, 'a') << ".pdf" << QString(251, 'a') + ".pdf";
        // 4-byte characters: 63 of them take 252 bytes, a 64th would pass 255 with the suffix.
        QTest::newRow("emoji never split")
            << QString::fromUtf8("😀").repeated(100) << ".z" << QString::fromUtf8("😀").repeated(63) + ".z";
        // A letter with its combining accent stays whole: 85 of them take 255 bytes.
        QTest::newRow("accent kept with its letter")
            << QString("e\u0301").repeated(100) << "" << QString("e\u0301").repeated(85);
        // With no room for a stem the suffix comes back uncut, here 300 bytes, so the result can
        // exceed the limit.
        QTest::newRow("suffix past the limit: the suffix alone") << "x" << QString(300, 's') << QString(300, 's');
    }
    void fittedName()
    {
        QFETCH(QString, stem);
        QFETCH(QString, suffix);
        QFETCH(QString, fitted);
        const QString name = SafePath::fittedName(stem, suffix);
        QCOMPARE(name, fitted);
        // Only a suffix shorter than the limit leaves room for a stem, so the 300-byte row is
        // exempt from the safety check.
        if (suffix.toUtf8().size() < SafePath::MAX_NAME_BYTES)
            QVERIFY(SafePath::isSafeName(name));
    }

    // Found by fuzzing: on this text the toolkit's grapheme finder stops inside surrogate pairs,
    // which once let the cut name pass the limit (and split a character).
    void fittedNameKeepsPairsWhole()
    {
        // Invalid bytes decode to U+FFFD and complete four-byte sequences to surrogate pairs,
        // which gives a long stem mixing both.
        const QString stem =
            QString::fromUtf8(QByteArray::fromHex(
                "803e42bdbdbdbdbd3e42bdbdbdbdbdbdf2bde0bd9d959d9d9d9d9d9d9d9d9d9d9d9d9d9d9d9dbdbdbd2828ff2828ff28"
                "282828282828289d9d9d959d9d9d9d9d9d9d9d9d9d9d9d9dbcbdbbbd9d9d9d9d9d9d9d9d9d9d9d9dbdbdbdbdf2bdbdbd"
                "f2bdbdbdbdbd"))
            + " -  - ";
        const QString name = SafePath::fittedName(stem, ".zip");
        QVERIFY(name.toUtf8().size() <= SafePath::MAX_NAME_BYTES);
        QVERIFY(name.endsWith(".zip"));
        // Without the 4 characters of ".zip" the name must be a prefix of the stem: cut at the
        // end, with nothing altered before the cut.
        QVERIFY(stem.startsWith(name.chopped(4)));
        QVERIFY(SafePath::isSafeName(name));
    }

    void joinStaysInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "pkg.zip" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("traversal") << "../x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent behind a lone surrogate") << QString("..") + QChar(0xD800) << false;
    }
    void joinStaysInside()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        // The folder is given with a trailing slash, yet the expected path below has a single one.
        const auto joined = SafePath::join(dir.path() + "/", name);
        QCOMPARE(joined.has_value(), accepted);
        if (accepted)
            QCOMPARE(*joined, dir.path() + "/" + name);
        // Whatever is accepted names an entry of the folder once encoded for the file system.
        if (joined) {
            // Creating the file and listing the folder shows that the name survives encoding: a
            // name that changed on the way would be listed differently, or not at all.
            QFile f(*joined);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        }
    }

    void joinRefusesEmptyFolder() { QVERIFY(!SafePath::join(QString(), "a").has_value()); }

    void joinFromRootFolder()
    {
        // "/" + name must not come out as "//name" nor be refused.
        QCOMPARE(SafePath::join("/", "tmp").value_or(QString()), QString("/tmp"));
    }

    void joinRefusesLinkLeavingFolder()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(QDir().mkpath(dir.path() + "/in"));
        // The first argument is the target and the second the link to create, so "out" sits in the
        // folder but leads to another one.
        QVERIFY(QFile::link(outside.path(), dir.path() + "/out"));
        QVERIFY(QFile::link(dir.path() + "/in", dir.path() + "/inner"));
        QVERIFY(QFile::link(dir.path() + "/missing", dir.path() + "/dangling"));
        QVERIFY(!SafePath::join(dir.path(), "out").has_value());
        // The target would lie inside the folder but does not exist, and that is enough for a
        // refusal.
        QVERIFY(!SafePath::join(dir.path(), "dangling").has_value());
        // Links as such are allowed; this one resolves to "in", within the folder.
        QVERIFY(SafePath::join(dir.path(), "inner").has_value());
        QVERIFY(SafePath::join(dir.path(), "in").has_value());
    }
};

// No widgets or pictures are involved, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSafePath)
#include "tst_safepath.moc"
