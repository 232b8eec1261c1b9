#include "fonts.h"
#include "resources_init.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString reversed(const QString& s)
{
    QString r;
    for (auto it = s.crbegin(); it != s.crend(); ++it)
        r.append(*it);
    return r;
}

QFont font(const QString& family)
{
    QFont f(family);
    f.setPixelSize(64);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// The word in black on white, cropped to its ink.
QImage draw(const QString& text, const QFont& f)
{
    QImage img(1400, 160, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QPoint(40, 110), text);
    }
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return img.copy(ink);
}

// Share of ink pixels common to both pictures (intersection over union), top-left aligned.
double similarity(const QImage& a, const QImage& b)
{
    const int w = std::max(a.width(), b.width());
    const int h = std::max(a.height(), b.height());
    int both = 0, either = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inA = a.valid(x, y) && qGray(a.pixel(x, y)) < 128;
            const bool inB = b.valid(x, y) && qGray(b.pixel(x, y)) < 128;
            both += inA && inB;
            either += inA || inB;
        }
    return either ? double(both) / either : 0.0;
}

QString pdfToText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF page holding the lines in the print font made from the application font.
bool writePdf(const QString& file, const QStringList& lines)
{
    QPdfWriter writer(file);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font = Fonts::printFont(QApplication::font());
    font.setPixelSize(40);
    painter.setFont(font);
    int y = 200;
    for (const QString& line : lines) {
        painter.drawText(QPoint(150, y), line);
        y += 80;
    }
    return painter.end();
}

} // namespace

class TestFonts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        chromalyneInitResources();
        QVERIFY(Fonts::registerApplicationFonts());
    }

    void applicationFont()
    {
        QCOMPARE(QApplication::font().family(), QStringLiteral("Gotham"));
        QCOMPARE(QApplication::font().pointSize(), 10);
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Gotham"));
    }

    void familiesRegistered()
    {
        const QStringList families = QFontDatabase().families();
        QVERIFY(families.contains("Gotham"));
        QVERIFY(families.contains("backwards"));
        // A family Qt does not know would be substituted silently: check what is really used.
        QCOMPARE(QFontInfo(QFont("backwards", 13, QFont::Bold)).family(), QStringLiteral("backwards"));
    }

    void gothamFaces_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        QTest::newRow("Light") << int(QFont::Light) << "Light";
        QTest::newRow("Book") << int(QFont::Normal) << "Book";
        QTest::newRow("Medium") << int(QFont::Medium) << "Medium";
        QTest::newRow("Bold") << int(QFont::Bold) << "Bold";
    }
    void gothamFaces()
    {
        QFETCH(int, weight);
        QFETCH(QString, style);
        QFont f("Gotham", 10, weight);
        // The face actually picked, not a synthesised weight of another one.
        const QRawFont raw = QRawFont::fromFont(f);
        QCOMPARE(raw.familyName(), QStringLiteral("Gotham"));
        QCOMPARE(raw.weight(), weight);
        QVERIFY2(raw.styleName().contains(style) || (style == "Book" && raw.styleName() == "Regular"),
                 qPrintable(raw.styleName()));
    }

    void printFontKeepsTheFace()
    {
        QFont base("Gotham", 10, QFont::Bold);
        const QFont print = Fonts::printFont(base);
        QCOMPARE(print.families(), (QStringList{"Gotham", "Unifont Emoji"}));
        QVERIFY(print.styleStrategy() & QFont::PreferNoShaping);
        QCOMPARE(print.weight(), int(QFont::Bold));
        QCOMPARE(QFontInfo(print).family(), QStringLiteral("Gotham"));
        // Asked twice, the emoji family is not added again.
        QCOMPARE(Fonts::printFont(print).families(), print.families());
        QVERIFY(QFontDatabase().families().contains("Unifont Emoji"));
    }

    // Every letter of the page font's ligatures ("ti", "fi", "tt") and every emoji reads back from
    // the PDF as written; a second pass changes nothing.
    void pdfTextAsWritten_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("ligatures") << QString::fromUtf8("Patient : Observations, Prothèses fixes. Cette commande");
        QTest::newRow("emoji of a name") << QString::fromUtf8("Dupont 🦷");
        QTest::newRow("emoji of three blocks") << QString::fromUtf8("😀 ok 🦷🦷 🃏 🚀");
    }
    void pdfTextAsWritten()
    {
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString file = dir.filePath("page.pdf");
        QVERIFY(writePdf(file, {line, QString::fromUtf8("Cette ligne")}));
        QVERIFY(Fonts::restoreEmojiText(file));
        const QString text = pdfToText(file);
        QVERIFY2(text.contains(line), qPrintable(text));
        QVERIFY(text.contains("Cette ligne"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray once = f.readAll();
        QCOMPARE(Fonts::withEmojiText(once), once);
    }

    void pdfWithoutEmojiUntouched()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("plain.pdf");
        QVERIFY(writePdf(file, {QString::fromUtf8("Sans émoji")}));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        QCOMPARE(Fonts::withEmojiText(pdf), pdf);
        // Not the writer's PDF at all: nothing is made of it.
        QVERIFY(Fonts::withEmojiText("not a PDF").isEmpty());
        QVERIFY(Fonts::withEmojiText(pdf.left(pdf.size() / 2)).isEmpty());
    }

    // Labels of pictures mirrored after drawing are written reversed in "backwards": once
    // mirrored they must read like the word written in "Gotham".
    void backwardsReadsAfterMirror_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("word") << "Chromalyne";
        QTest::newRow("shade") << "A3,5 Dent 21";
        QTest::newRow("accents") << QString::fromUtf8("Teinte éàç");
    }
    void backwardsReadsAfterMirror()
    {
        QFETCH(QString, word);
        const QImage gotham = draw(word, font("Gotham"));
        const QImage mirrored = draw(reversed(word), font("backwards")).mirrored(true, false);
        QVERIFY(gotham.width() > 100);
        QVERIFY(qAbs(gotham.width() - mirrored.width()) <= 2);
        QVERIFY(qAbs(gotham.height() - mirrored.height()) <= 2);
        const double same = similarity(gotham, mirrored);
        QVERIFY2(same > 0.9, qPrintable(QString::number(same)));

        // The comparison tells a wrong picture apart: the word not mirrored, or mirrored
        // without reversing its letters, does not match.
        const double unmirrored = similarity(gotham, draw(reversed(word), font("backwards")));
        QVERIFY2(unmirrored < 0.6, qPrintable(QString::number(unmirrored)));
        const double notReversed = similarity(gotham, draw(word, font("backwards")).mirrored(true, false));
        QVERIFY2(notReversed < 0.6, qPrintable(QString::number(notReversed)));
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
