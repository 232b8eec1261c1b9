#include "fonts.h"
#include "resources_init.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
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
