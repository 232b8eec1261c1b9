/*
 * Checks that a shade guide file is decoded, validated and colour-corrected as expected. Texts are
 * built in memory or by ShadeGuideWriter, compressed, written under a temporary directory and read
 * back through loadShadeGuide, whose result is 1 or -1. The guide keeps two lists: loadedShades
 * holds what was read, and shades is the working copy that enableAlphaOnShadeGuide recomputes and
 * disableAlphaOnShadeGuide restores. The _data slots supply rows to the slot of the same name,
 * which runs once per row with a fresh guide. Expected numbers rest on integer truncation, so the
 * order of multiplication and division matters.
 */
#include "shade_guide.h"
#include "shadeguidewriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>

using ShadeGuideWriter::shade;

namespace {

// Three "key:value" lines with no final line feed. Tests that add shades must start each one with
// "\n", and a line feed left at the end makes the text malformed.
const QByteArray HEADER = "Teintier:Vita classical\nFabricant:Tovik\nDate:2023-04-17";

// Bytes of a literal, zero bytes included.
template <int N>
QByteArray bytesOf(const char (&s)[N])
{
    // N counts the terminating zero, hence N - 1. The explicit length matters: built from the
    // pointer alone, the array would stop at the first embedded zero byte.
    return QByteArray(s, N - 1);
}

// Copies the fixed array into a vector so that QCOMPARE compares all six bands by value; comparing
// the bare arrays would compare addresses.
QVector<int> channels(const shade_entry& s)
{
    return QVector<int>(s.channels, s.channels + 6);
}

// Same view of the values as read from the file, before any normalisation. An old-format guide
// leaves them at 0.
QVector<int> raw(const shade_entry& s)
{
    return QVector<int>(s.rawChannels, s.rawChannels + 6);
}

void zeroMatrix(float m[7][6])
{
    // The parameter is really a pointer to rows of six floats, so sizeof(m) would give the size of
    // a pointer. The full 7 x 6 extent has to be spelled out.
    std::memset(m, 0, sizeof(float) * 7 * 6);
}

// Row 0 holds the per-band offsets and rows 1 to 6 the coefficients of input bands 0 to 5. The
// identity therefore has its ones at [i][i - 1] and zeros all along row 0.
void identityMatrix(float m[7][6])
{
    zeroMatrix(m);
    for (int i = 1; i <= 6; ++i)
        m[i][i - 1] = 1.0f;
}

} // namespace

class TestShadeGuide : public QObject
{
    Q_OBJECT
private:
    // Removed with its contents when the test object is destroyed, so the guides written here need
    // no cleanup of their own.
    QTemporaryDir m_dir;
    // Numbers the files g1, g2 and so on, so that data rows sharing the directory do not overwrite
    // each other.
    int m_files = 0;

    // Stores the bytes as given, which lets a test supply a damaged stream. The file object is
    // destroyed on return, which flushes and closes it before the caller loads the path.
    QString writeBytes(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QString("g%1.shade_TOVIK").arg(++m_files));
        QFile f(path);
        // QVERIFY cannot be used here because it expands to a plain return, which a function
        // returning a QString does not accept. qFatal ends the run instead.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // qCompress puts the uncompressed length in four big-endian bytes ahead of the zlib stream.
    // The corrupted-file rows below rely on that layout.
    QString writeText(const QByteArray& text) { return writeBytes(qCompress(text)); }

private slots:
    // Qt Test runs this slot before the others, and a failure here stops the run before any guide
    // is written.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void emptyGuide()
    {
        shade_guide g;
        QVERIFY(g.shades.isEmpty() && g.loadedShades.isEmpty());
        QVERIFY(g.name.isEmpty() && g.secondHeader.isEmpty() && g.filePath.isEmpty());
        QVERIFY(!g.date.isValid());
        QCOMPARE(g.nbShades, 0);
        QCOMPARE(g.newFormat, false);
    }

    // A guide written by the fixture writer reads back field by field, in both formats.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("newFormat");
        QTest::newRow("new format") << true;
        QTest::newRow("old format") << false;
    }
    void roundTrip()
    {
        QFETCH(bool, newFormat);
        // A1 leaves out the weight, B2 gives one, and C3 combines a non-ASCII name, a channel
        // above 65535, a negative L and a negative weight.
        const QVector<ShadeGuideWriter::Shade> shades{
            shade("A1", {1, 2, 3, 4, 5, 6}, 78.25f, 1.5f, -2.75f),
            shade("B2", {1000, 1000, 1000, 1000, 1000, 1000}, 71.1f, 0.3f, 14.2f, 750),
            shade("C3 é", {70000, 0, 0, 0, 0, 0}, -1.0f, 0, 0, -20),
        };
        const QString path = m_dir.filePath(ShadeGuideWriter::guideFileName("Vita classical", QDate(2023, 4, 17)));
        QCOMPARE(QFileInfo(path).fileName(), QString("Vita classical_2023-04-17.shade_TOVIK"));
        // The writer is not told the format. The same text serves both rows, and only the flag
        // given to the reader changes how the six channels are interpreted.
        QVERIFY(ShadeGuideWriter::writeGuideFile(path, "Vita classical", "Tovik", QDate(2023, 4, 17), shades));

        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, newFormat), 1);
        QCOMPARE(g.name, QString("Vita classical"));
        QCOMPARE(g.secondHeader, QString("Tovik"));
        QCOMPARE(g.date, QDate(2023, 4, 17));
        QCOMPARE(g.filePath, path);
        QCOMPARE(g.nbShades, 3);
        QCOMPARE(g.newFormat, newFormat);
        QCOMPARE(g.loadedShades.size(), 3);
        QCOMPARE(g.shades.size(), 3);

        const shade_entry& a1 = g.loadedShades[0];
        QCOMPARE(a1.name, QString("A1"));
        QCOMPARE(a1.L, 78.25f);
        QCOMPARE(a1.a, 1.5f);
        QCOMPARE(a1.b, -2.75f);
        QCOMPARE(a1.weight, 1000); // four fields
        QCOMPARE(g.loadedShades[1].weight, 750);
        QCOMPARE(g.loadedShades[2].weight, -20);
        QCOMPARE(g.loadedShades[2].name, QString("C3 é"));
        QCOMPARE(g.loadedShades[1].L, 71.1f);
        // In the new format the file values go to rawChannels, and channels gets each one scaled
        // to a total of 6000: for A1 the sum is 21, so band 0 is 1 * 6000 / 21 = 285. In the old
        // format they go straight to channels.
        if (newFormat) {
            QCOMPARE(raw(a1), QVector<int>({1, 2, 3, 4, 5, 6}));
            QCOMPARE(channels(a1), QVector<int>({285, 571, 857, 1142, 1428, 1714}));
            // Six times 1000 already totals 6000, so normalising leaves the values as they are.
            QCOMPARE(channels(g.loadedShades[1]), QVector<int>(6, 1000));
            // The raw value keeps all its digits; the normalised one uses its low 16 bits.
            QCOMPARE(raw(g.loadedShades[2]), QVector<int>({70000, 0, 0, 0, 0, 0}));
            // 70000 & 0xFFFF is 4464. As the only non-zero band it takes the whole total: 4464 *
            // 6000 / 4464 = 6000.
            QCOMPARE(channels(g.loadedShades[2]), QVector<int>({6000, 0, 0, 0, 0, 0}));
        } else {
            QCOMPARE(channels(a1), QVector<int>({1, 2, 3, 4, 5, 6}));
            QCOMPARE(raw(a1), QVector<int>(6, 0));
            QCOMPARE(channels(g.loadedShades[1]), QVector<int>(6, 1000));
            QCOMPARE(channels(g.loadedShades[2]), QVector<int>({70000 & 0xFFFF, 0, 0, 0, 0, 0}));
        }
        // After a load the working copy must match the loaded shades, since no matrix has been
        // applied yet.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(g.shades[i].name, g.loadedShades[i].name);
            QCOMPARE(channels(g.shades[i]), channels(g.loadedShades[i]));
            QCOMPARE(raw(g.shades[i]), raw(g.loadedShades[i]));
        }
    }

    // Valid texts that exercise one reading rule each.
    void validText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("weight"); // of the first shade
        QTest::addColumn<QVector<int>>("ch");
        QTest::addColumn<float>("L");

        const QVector<int> none;
        // With a count of 0 the weight, channel and L columns are placeholders; validText reads
        // them only when there is a shade.
        QTest::newRow("header only") << HEADER << 0 << "Vita classical"
                                     << "Tovik" << QDate(2023, 4, 17) << 0 << none << 0.0f;
        // The value starts after the first colon and runs to the end of the line, so "k:a:b:c"
        // gives "a:b:c".
        QTest::newRow("name keeps further colons") << QByteArray("k:a:b:c\nk2:x:y\nDate:2020-01-02") << 0 << "a:b:c"
                                                   << "x:y" << QDate(2020, 1, 2) << 0 << none << 0.0f;
        // Only the separators are required here: keys and values may be empty, and the date may
        // omit its leading zeros.
        QTest::newRow("empty name and keys") << QByteArray(":\n:\n:2020-1-2") << 0 << ""
                                             << "" << QDate(2020, 1, 2) << 0 << none << 0.0f;
        // One colon and two dashes satisfy the layout check. The date itself then comes out
        // invalid, yet the load still returns 1.
        QTest::newRow("bad date accepted") << QByteArray("a:n\nb:s\nc:20x0-13-01") << 0 << "n"
                                           << "s" << QDate() << 0 << none << 0.0f;
        // The toolkit's number parsing ignores the trailing carriage return of "02\r".
        QTest::newRow("carriage return stays in line")
            << QByteArray("a:n\r\nb:s\r\nc:2020-01-02\r\nA1\r:1,1,1,1,1,1:0,0,0:50,0,0\r") << 1 << "n\r"
            << "s\r" << QDate(2020, 1, 2) << 1000 << QVector<int>(6, 1) << 50.0f;
        // A zero byte ends its own line only, and reading resumes after the next line feed. The
        // shade therefore has five fields and weight 7, where the full line would have seven
        // fields.
        QTest::newRow("line ends at zero byte")
            << bytesOf("a:n\0junk\nb:s\nc:2020-01-02\nA1:1,2,3,4,5,6:0,0,0:50,1,2:7\0:more:fields") << 1 << "n"
            << "s" << QDate(2020, 1, 2) << 7 << QVector<int>({1, 2, 3, 4, 5, 6}) << 50.0f;
        // A fifth field that is present but empty is parsed as a number and gives 0. The default
        // of 1000 applies only when the field is absent.
        QTest::newRow("empty fifth field gives weight 0")
            << HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,1,2:" << 1 << "Vita classical"
            << "Tovik" << QDate(2023, 4, 17) << 0 << QVector<int>({1, 2, 3, 4, 5, 6}) << 50.0f;
        // Validation counts items and does not judge their content. "x", the empty item and "-4"
        // each give channel 0, and the line is still accepted because every list has the right
        // length.
        QTest::newRow("numbers that do not parse give 0")
            << HEADER + "\nA1:1,x,3,-4,5,:a,b,c:L,1,2:w" << 1 << "Vita classical"
            << "Tovik" << QDate(2023, 4, 17) << 0 << QVector<int>({1, 0, 3, 0, 5, 0}) << 0.0f;
        // The comma separates items, so a fraction needs a point: "62.5,1,2" is three items.
        QTest::newRow("decimal point, not comma")
            << HEADER + "\nA1:1,1,1,1,1,1:0,0,0:62.5,1,2:1000" << 1 << "Vita classical"
            << "Tovik" << QDate(2023, 4, 17) << 1000 << QVector<int>(6, 1) << 62.5f;
    }
    void validText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        QFETCH(QString, name);
        QFETCH(QString, second);
        QFETCH(QDate, date);
        QFETCH(int, weight);
        QFETCH(QVector<int>, ch);
        QFETCH(float, L);
        const QString path = writeText(text);
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, false), 1);
        QCOMPARE(g.nbShades, count);
        QCOMPARE(g.shades.size(), count);
        QCOMPARE(g.name, name);
        QCOMPARE(g.secondHeader, second);
        // Validity is compared first, because the row with the unreadable date expects no
        // particular date value.
        QCOMPARE(g.date.isValid(), date.isValid());
        if (date.isValid())
            QCOMPARE(g.date, date);
        QCOMPARE(g.filePath, path);
        if (count) {
            QCOMPARE(g.loadedShades[0].weight, weight);
            QCOMPARE(channels(g.loadedShades[0]), ch);
            QCOMPARE(g.loadedShades[0].L, L);
        }
    }

    // Every malformed file gives -1.
    void invalidFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // file contents as stored
        auto c = [](const QByteArray& text) { return qCompress(text); };
        // Starts with its own line feed, so it can be appended directly to HEADER.
        const QByteArray shadeLine = "\nA1:1,2,3,4,5,6:0,0,0:50,1,2";

        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("empty text") << c("");
        QTest::newRow("one line") << c("a:b");
        // The final line feed opens a fifth, empty line, which is then judged as a shade and has
        // too few fields.
        QTest::newRow("ends with line feed") << c(HEADER + shadeLine + "\n");
        QTest::newRow("header ends with line feed") << c(HEADER + "\n");
        // The extra "\n" meets the one that begins shadeLine, leaving an empty line between the
        // header and the shade.
        QTest::newRow("empty line inside") << c(HEADER + "\n" + shadeLine);
        QTest::newRow("line 1 without colon") << c("Vita classical\nb:s\nc:2020-01-02");
        QTest::newRow("line 2 without colon") << c("a:n\nTovik\nc:2020-01-02");
        QTest::newRow("line 3 two colons") << c("a:n\nb:s\nc:2020:01-02");
        QTest::newRow("line 3 no colon") << c("a:n\nb:s\n2020-01-02");
        QTest::newRow("line 3 one dash") << c("a:n\nb:s\nc:2020-01");
        QTest::newRow("line 3 three dashes") << c("a:n\nb:s\nc:2020-01-02-03");
        // A shade has four fields, or five with the weight. This row and the next fall just
        // outside that range.
        QTest::newRow("shade three fields") << c(HEADER + "\nA1:1,2,3,4,5,6:50,1,2");
        QTest::newRow("shade six fields") << c(HEADER + shadeLine + ":1000:1");
        // The lists must hold exactly six, three and three items. Each is tried with too few and
        // with too many.
        QTest::newRow("five channels") << c(HEADER + "\nA1:1,2,3,4,5:0,0,0:50,1,2");
        QTest::newRow("seven channels") << c(HEADER + "\nA1:1,2,3,4,5,6,7:0,0,0:50,1,2");
        QTest::newRow("xyz two items") << c(HEADER + "\nA1:1,2,3,4,5,6:0,0:50,1,2");
        QTest::newRow("xyz four items") << c(HEADER + "\nA1:1,2,3,4,5,6:0,0,0,0:50,1,2");
        QTest::newRow("Lab two items") << c(HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,1");
        // Decimal commas split 50,5 and 1,2 and 3,5 into six items instead of three.
        QTest::newRow("Lab with decimal commas") << c(HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,5,1,2,3,5");
        // The first shade is well formed, so the refusal must come from the second line.
        QTest::newRow("good shade then bad") << c(HEADER + shadeLine + "\nB2:1,2:0,0,0:50,1,2");
        // The cut leaves only the name and the channels, two fields instead of at least four.
        QTest::newRow("zero byte cuts the colons") << c(HEADER + bytesOf("\nA1:1,2,3,4,5,6\0:0,0,0:50,1,2"));
        // Here the first four characters of the text stand where the size header is expected.
        QTest::newRow("not compressed") << (HEADER + shadeLine);
        QByteArray truncated = c(HEADER + shadeLine);
        // A zlib stream ends with a four-byte checksum, so dropping six bytes removes the checksum
        // and the last two bytes of compressed data.
        truncated.chop(6);
        QTest::newRow("truncated stream") << truncated;
        QByteArray corrupt = c(HEADER + shadeLine);
        // Offset 10 lies past the four-byte size header and the two-byte zlib header, so the
        // change hits the compressed data itself.
        corrupt[10] = char(corrupt[10] ^ 0x5A);
        QTest::newRow("corrupt stream") << corrupt;
        // Four bytes announcing 16 bytes of text, with no stream behind them.
        QTest::newRow("size header only") << bytesOf("\0\0\0\x10");
        // A valid stream whose size header claims more than the cap: refused before inflating.
        QByteArray huge = c(HEADER);
        // Overwrites only the four leading bytes, in the big-endian order that qCompress uses; the
        // stream behind them stays valid.
        qToBigEndian<quint32>(shade_guide::MAX_TEXT_SIZE + 1, huge.data());
        QTest::newRow("size header above cap") << huge;
        // Reusing the array does not alter the previous row: QByteArray shares its data until
        // data() is called for writing, which detaches it.
        qToBigEndian<quint32>(0xFFFFFFFFu, huge.data());
        QTest::newRow("size header 4 GiB") << huge;
    }
    void invalidFile()
    {
        QFETCH(QByteArray, bytes);
        const QString path = writeBytes(bytes);
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, true), -1);
        QCOMPARE(g.newFormat, true);
        // A fixed count would not suit every row, since a bad line can follow a good shade. What
        // must hold after any failure is that the counter agrees with the list.
        QCOMPARE(g.nbShades, g.loadedShades.size());
    }

    void sizeCapBoundary()
    {
        // A text of exactly the cap is still read.
        QByteArray text = HEADER;
        // Ends with the colon of the fifth field, so that the filler below extends a single weight
        // and keeps the line well formed.
        text += "\nA1:1,2,3,4,5,6:0,0,0:50,1,2:";
        // Fills the remaining bytes exactly. The resulting number is far too long for an int, so
        // the weight is not checked.
        text += QByteArray(int(shade_guide::MAX_TEXT_SIZE) - text.size(), '7');
        QCOMPARE(quint32(text.size()), shade_guide::MAX_TEXT_SIZE);
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(writeText(text), true), 1);
        QCOMPARE(g.nbShades, 1);
    }

    void missingFile()
    {
        shade_guide g;
        // Must come before the load. Qt Test also fails the test if the announced message does not
        // arrive, so this checks the wording as well.
        QTest::ignoreMessage(QtDebugMsg, "Erreur d'ouverture du fichier de teinte !");
        QCOMPARE(g.loadShadeGuide(m_dir.filePath("absent.shade_TOVIK"), false), -1);
        QCOMPARE(g.nbShades, 0);
    }

    void twoLines()
    {
        // Both lines are well formed and only the date line is lacking, so the failure comes from
        // running out of text.
        const QString path = writeText("a:n\nb:s");
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, false), -1);
        QCOMPARE(g.nbShades, 0);
        QCOMPARE(g.filePath, path); // the end of the text was reached
        QCOMPARE(g.name, QString("n"));
    }

    // What was read before a bad line stays, and the path is not set.
    void partialLoad()
    {
        shade_guide g;
        // The second shade has two fields, so loading stops there with one good shade already
        // stored.
        QCOMPARE(g.loadShadeGuide(writeText(HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,1,2\nB2:bad"), true), -1);
        QCOMPARE(g.name, QString("Vita classical"));
        QCOMPARE(g.loadedShades.size(), 1);
        QCOMPARE(g.shades.size(), 1);
        QCOMPARE(g.nbShades, 1);
        QVERIFY(g.filePath.isEmpty());
    }

    void alphaIdentity_data()
    {
        QTest::addColumn<bool>("useRaw");
        QTest::newRow("normalised channels") << false;
        QTest::newRow("raw channels") << true;
    }
    void alphaIdentity()
    {
        QFETCH(bool, useRaw);
        // B2 sums to 9900, so its bands do not divide evenly: 900 * 6000 / 9900 gives 545. The raw
        // path has to reproduce the loader's truncation exactly to match.
        const QString path =
            writeText(HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,1,2\nB2:900,1200,1500,1800,2100,2400:0,0,0:60,1,2");
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, true), 1);
        float m[7][6];
        identityMatrix(m);
        // Without raw, the normalised channels pass through unchanged. With raw, the raw values
        // pass through and the channels are computed again from them.
        g.enableAlphaOnShadeGuide(m, useRaw);
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(channels(g.shades[j]), channels(g.loadedShades[j]));
            QCOMPARE(raw(g.shades[j]), raw(g.loadedShades[j]));
            QCOMPARE(g.shades[j].name, g.loadedShades[j].name);
            QCOMPARE(g.shades[j].L, g.loadedShades[j].L);
        }
    }

    // An asymmetric matrix: input band i feeds output band i + 1 (cyclic) and row 0 adds
    // per-band offsets. Reading the matrix transposed, or row 0 as a coefficient row, fails.
    void alphaOrientation_data()
    {
        QTest::addColumn<bool>("useRaw");
        QTest::addColumn<QVector<int>>("outChannels");
        QTest::addColumn<QVector<int>>("outRaw");
        // Loaded (new format): raw 100,200,300,400,500,600; normalised 285,571,857,1142,1428,1714.
        // Without raw: out_k = offset_k + normalised_{k-1}.
        QTest::newRow("normalised") << false << QVector<int>({1714 + 1, 285 + 2, 571 + 3, 857 + 4, 1142 + 5, 1428 + 6})
                                    << QVector<int>({100, 200, 300, 400, 500, 600});
        // With raw: raw_k = offset_k + raw_{k-1} = 601,102,203,304,405,506 (sum 2121), renormalised.
        QTest::newRow("raw") << true
                             << QVector<int>({601 * 6000 / 2121, 102 * 6000 / 2121, 203 * 6000 / 2121,
                                              304 * 6000 / 2121, 405 * 6000 / 2121, 506 * 6000 / 2121})
                             << QVector<int>({601, 102, 203, 304, 405, 506});
    }
    void alphaOrientation()
    {
        QFETCH(bool, useRaw);
        QFETCH(QVector<int>, outChannels);
        QFETCH(QVector<int>, outRaw);
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(writeText(HEADER + "\nA1:100,200,300,400,500,600:0,0,0:50,1,2"), true), 1);
        QCOMPARE(channels(g.loadedShades[0]), QVector<int>({285, 571, 857, 1142, 1428, 1714}));
        float m[7][6];
        zeroMatrix(m);
        // Offsets 1 to 6 differ per band, so a misplaced offset shows up in the result.
        for (int k = 0; k < 6; ++k)
            m[0][k] = float(k + 1);
        // Row i is input band i - 1, and its one sits in column i % 6. Input band 5 (i = 6) thus
        // wraps around to output band 0, giving 1714 + 1 there.
        for (int i = 1; i <= 6; ++i)
            m[i][i % 6] = 1.0f;
        g.enableAlphaOnShadeGuide(m, useRaw);
        // The direct path does not scale its result back: the normalised row totals 6018, not
        // 6000. Only the raw path renormalises, for example 601 * 6000 / 2121 = 1700.
        QCOMPARE(channels(g.shades[0]), outChannels);
        QCOMPARE(raw(g.shades[0]), outRaw);
        // The loaded shades never change.
        QCOMPARE(channels(g.loadedShades[0]), QVector<int>({285, 571, 857, 1142, 1428, 1714}));
        QCOMPARE(raw(g.loadedShades[0]), QVector<int>({100, 200, 300, 400, 500, 600}));
    }

    // The matrix as the measurement stores it: 168 little-endian bytes, element (r, k) at 24r + 4k.
    void alphaMatrixBytes()
    {
        float m[7][6];
        // Each element encodes its own position, so a swapped row and column would be noticed: row
        // 2, column 5 holds 25.5.
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 6; ++k)
                m[r][k] = r * 10 + k + 0.5f;
        const QByteArray bytes = ShadeGuideWriter::alphaMatrixBytes(m);
        QCOMPARE(bytes.size(), 168);
        float back;
        // Offset 24 * 2 + 4 * 5 = 68. The bits are read as an integer in a fixed byte order and
        // then copied into a float, which works whatever the byte order of the host.
        const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + 24 * 2 + 4 * 5);
        std::memcpy(&back, &bits, 4);
        QCOMPARE(back, 25.5f);
        const float w[6] = {1, 2, 3, 4, 5, 6};
        // Two arrays of six floats and one more value make 13 * 4 = 52 bytes.
        QCOMPARE(ShadeGuideWriter::calibrationRecordBytes(w, w, 1.0f).size(), 52);
    }

    void alphaTruncatesTowardZero()
    {
        shade_guide g;
        // Loaded in the old format so that the channels are exactly 0 and 10, without
        // normalisation.
        QCOMPARE(g.loadShadeGuide(writeText(HEADER + "\nA1:0,10,10,10,10,10:0,0,0:50,1,2"), false), 1);
        float m[7][6];
        identityMatrix(m);
        m[0][0] = -0.75f; // 0 - 0.75 -> 0, not -1
        m[0][1] = -10.5f; // 10 - 10.5 -> 0
        m[0][2] = 0.99f;  // 10.99 -> 10
        m[0][3] = -11.5f; // -1.5 -> -1
        g.enableAlphaOnShadeGuide(m, false);
        // Band 3 stays at -1: a negative result is kept, not raised to 0.
        QCOMPARE(channels(g.shades[0]), QVector<int>({0, 0, 10, -1, 10, 10}));
    }

    // Repeated calls start from the loaded shades; disabling restores them.
    void alphaDoesNotCompound_data()
    {
        QTest::addColumn<bool>("useRaw");
        QTest::newRow("normalised") << false;
        QTest::newRow("raw") << true;
    }
    void alphaDoesNotCompound()
    {
        QFETCH(bool, useRaw);
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(writeText(HEADER
                                            + "\nA1:100,200,300,400,500,600:0,0,0:50,1,2\n"
                                              "B2:1,1,1,1,1,1:0,0,0:50,1,2"),
                                  true),
                 1);
        float m[7][6];
        // Each output band mixes all six inputs and gets an offset, so a second pass over an
        // already transformed list would give other numbers. On the normalised path, band 0 of A1
        // goes from 285 to about 2855.
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 6; ++k)
                m[r][k] = r == 0 ? 3.0f * k : 0.1f * r + 0.9f * (r - 1 == k) + 0.01f * k;
        g.enableAlphaOnShadeGuide(m, useRaw);
        // Held by value, so the second call cannot change this snapshot.
        const QVector<shade_entry> once = g.shades;
        // Guards the comparison below, which would prove nothing if the matrix left the channels
        // alone.
        QVERIFY(channels(once[0]) != channels(g.loadedShades[0]));
        g.enableAlphaOnShadeGuide(m, useRaw);
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(channels(g.shades[j]), channels(once[j]));
            QCOMPARE(raw(g.shades[j]), raw(once[j]));
        }
        g.disableAlphaOnShadeGuide();
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(channels(g.shades[j]), channels(g.loadedShades[j]));
            QCOMPARE(raw(g.shades[j]), raw(g.loadedShades[j]));
        }
    }

    // A zero-sum transformed spectrum (the raw path) divides by 1, never by zero.
    void alphaZeroSum()
    {
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(writeText(HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,1,2"), true), 1);
        float m[7][6];
        zeroMatrix(m);
        g.enableAlphaOnShadeGuide(m, true);
        QCOMPARE(raw(g.shades[0]), QVector<int>(6, 0));
        QCOMPARE(channels(g.shades[0]), QVector<int>(6, 0));
    }

    void guidesCopyByValue()
    {
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(writeText(HEADER + "\nA1:1,2,3,4,5,6:0,0,0:50,1,2"), true), 1);
        // Copying a guide must leave the two independent: the offset of 100 turns 285 into 385 in
        // the copy, while the original keeps 285.
        shade_guide copy = g;
        float m[7][6];
        identityMatrix(m);
        m[0][0] = 100;
        copy.enableAlphaOnShadeGuide(m, false);
        QCOMPARE(copy.shades[0].channels[0], 385);
        QCOMPARE(g.shades[0].channels[0], 285);
    }

    void scaleColours()
    {
        QCOMPARE(shade_guide::m_echelleCouleur.size(), 29);
        for (QRgb c : shade_guide::m_echelleCouleur)
            QCOMPARE(qAlpha(c), 255);
        QCOMPARE(shade_guide::m_echelleCouleur[0], qRgb(220, 220, 220));
        QCOMPARE(shade_guide::m_echelleCouleur[8], qRgb(210, 105, 30));
        QCOMPARE(shade_guide::m_echelleCouleur[14], qRgb(210, 255, 210));
        QCOMPARE(shade_guide::m_echelleCouleur[15], qRgb(125, 170, 125));
        QCOMPARE(shade_guide::m_echelleCouleur[21], qRgb(255, 0, 150));
        QCOMPARE(shade_guide::m_echelleCouleur[28], qRgb(80, 80, 80));
        QCOMPARE(shade_guide::echelleCouleur(17), qRgb(255, 0, 0));
        // Indices run from 0 to 28. One past the end and one below the start both take the
        // fallback instead of reading outside the table.
        QCOMPARE(shade_guide::echelleCouleur(29), shade_guide::ECHELLE_FALLBACK);
        QCOMPARE(shade_guide::echelleCouleur(-1), shade_guide::ECHELLE_FALLBACK);
        QCOMPARE(qAlpha(shade_guide::ECHELLE_FALLBACK), 255);
    }

    // A guide of more shades than scale colours loads; its extra shades take the fallback colour.
    void manyShades()
    {
        QVector<ShadeGuideWriter::Shade> shades;
        // The first channel equals the index, which makes each shade distinct. Forty exceeds the
        // 29 scale colours but stays under the limit on shades.
        for (int i = 0; i < 40; ++i)
            shades << shade(QString("S%1").arg(i), {quint32(i), 1, 1, 1, 1, 1}, 50, 0, 0);
        const QString path = m_dir.filePath("many.shade_TOVIK");
        QVERIFY(ShadeGuideWriter::writeGuideFile(path, "Big", "Lab", QDate(2024, 2, 29), shades));
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, false), 1);
        QCOMPARE(g.nbShades, 40);
        QCOMPARE(g.date, QDate(2024, 2, 29));
        QCOMPARE(shade_guide::echelleCouleur(g.nbShades - 1), shade_guide::ECHELLE_FALLBACK);
        QCOMPARE(g.loadedShades[39].name, QString("S39"));
    }

    // Shade indices are 8-bit in the maps, 255 being "no shade": a guide of up to 255 shades
    // loads, a larger one (a few kilobytes can announce tens of thousands) is refused whole.
    void shadeCountBound_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("result");
        QTest::newRow("255") << 255 << 1;
        QTest::newRow("256") << 256 << -1;
        QTest::newRow("40000") << 40000 << -1;
    }
    void shadeCountBound()
    {
        QFETCH(int, count);
        QFETCH(int, result);
        QByteArray text = HEADER;
        // The shortest shade line: the 40,000 shades fit in the size cap (and in a few
        // kilobytes once compressed).
        for (int i = 0; i < count; ++i)
            text += "\nS:,,,,,:,,:,,";
        shade_guide g;
        // Registered only for refused rows, since an expected message that does not come fails the
        // test. The text carries the total count, so the reader must know it before refusing.
        if (result < 0)
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(QString("Shade guide refused: %1 shades, at most 255 are accepted").arg(count)));
        // The empty items parse as 0, so these spectra sum to zero. The 255 row also shows that
        // normalising such a shade on load does not fail.
        QCOMPARE(g.loadShadeGuide(writeText(text), true), result);
        // A guide with too many shades leaves nothing behind, unlike a bad line, which keeps the
        // shades read before it.
        QCOMPARE(g.nbShades, result > 0 ? count : 0);
        QCOMPARE(g.loadedShades.size(), result > 0 ? count : 0);
        QCOMPARE(g.shades.size(), result > 0 ? count : 0);
        if (result < 0)
            QVERIFY(g.filePath.isEmpty());
    }
};

// Runs the slots with a core application only; nothing here needs a display.
QTEST_GUILESS_MAIN(TestShadeGuide)
#include "tst_shadeguide.moc"
