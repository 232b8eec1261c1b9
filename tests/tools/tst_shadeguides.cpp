// The demonstration shade guide the build installs beside the program and the local cloud
// publishes: every tab, read by the program's own reader, measures back through the program's
// conversion to its L*a*b*, in both record formats' folders.

#include "colortools.h"
#include "demoshades.h"
#include "shade_guide.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString installed(const QString& folder)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder + QLatin1Char('/')
           + DemoShades::fileName();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestShadeGuides : public QObject
{
    Q_OBJECT
private slots:
    void installedTabsMeasureBack_data();
    void installedTabsMeasureBack();
    void bothFoldersHoldTheSameGuide();
    void cloudPublishesANewerCopy();
};

void TestShadeGuides::installedTabsMeasureBack_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("newFormat");
    QTest::newRow("shade_data") << "shade_data" << true;
    QTest::newRow("shade_data_old") << "shade_data_old" << false;
}

void TestShadeGuides::installedTabsMeasureBack()
{
    QFETCH(QString, folder);
    QFETCH(bool, newFormat);
    shade_guide g;
    QCOMPARE(g.loadShadeGuide(installed(folder), newFormat), 1);
    QCOMPARE(g.name, DemoShades::guideName());
    QVERIFY2(g.name.contains(QString::fromUtf8("Démonstration")), qPrintable(g.name));
    QCOMPARE(g.date, DemoShades::installedDate());
    const QVector<DemoShades::Tab>& tabs = DemoShades::tabs();
    QCOMPARE(g.nbShades, 16);
    QCOMPARE(g.shades.size(), tabs.size());

    const ColorTools colour; // the program's default calibration, which the simulated device carries
    QStringList names;
    for (int i = 0; i < tabs.size(); ++i) {
        const shade_entry& s = g.shades.at(i);
        const DemoShades::Tab& tab = tabs.at(i);
        names << s.name;
        QCOMPARE(s.name, QString::fromLatin1(tab.name));
        QCOMPARE(s.L, tab.L);
        QCOMPARE(s.a, tab.a);
        QCOMPARE(s.b, tab.b);
        QCOMPARE(s.weight, 1000);
        // The band values as the device would read the tab: the raw channels of the new format,
        // the channels themselves in the old one.
        QVector<int> bands(6);
        for (int k = 0; k < 6; ++k) {
            bands[k] = newFormat ? s.rawChannels[k] : s.channels[k];
            QVERIFY2(bands[k] >= 1 && bands[k] <= 2047, qPrintable(s.name));
        }
        float L, a, b;
        colour.spectrumToLab(bands, L, a, b);
        const float dE = colour.deltaE(L, a, b, tab.L, tab.a, tab.b);
        QVERIFY2(dE < 0.5f, qPrintable(QStringLiteral("%1 measures %2 %3 %4: delta E %5")
                                           .arg(s.name)
                                           .arg(double(L))
                                           .arg(double(a))
                                           .arg(double(b))
                                           .arg(double(dE))));
        // A tooth reflects more red than blue.
        QVERIFY2(bands[5] > bands[0], qPrintable(s.name));
    }
    QCOMPARE(names.join(' '), QStringLiteral("A1 A2 A3 A3.5 A4 B1 B2 B3 B4 C1 C2 C3 C4 D2 D3 D4"));
}

void TestShadeGuides::bothFoldersHoldTheSameGuide()
{
    const QByteArray expected = DemoShades::guideFile(DemoShades::installedDate());
    QCOMPARE(bytesOf(installed(QStringLiteral("shade_data"))), expected);
    QCOMPARE(bytesOf(installed(QStringLiteral("shade_data_old"))), expected);
}

void TestShadeGuides::cloudPublishesANewerCopy()
{
    const QList<DemoShades::CloudRow> rows = DemoShades::cloudRows();
    QCOMPARE(rows.size(), 2);
    QTemporaryDir dir;
    QVector<shade_guide> guides;
    for (const DemoShades::CloudRow& row : rows) {
        QCOMPARE(row.name, DemoShades::guideName());
        const QString path = dir.filePath(QString::number(row.version));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(row.data);
        f.close();
        shade_guide g;
        QCOMPARE(g.loadShadeGuide(path, true), 1);
        QCOMPARE(g.date, row.date);
        guides << g;
    }
    // The first is the installed copy; the second, newer, has the same tabs.
    QCOMPARE(rows[0].data, DemoShades::guideFile(DemoShades::installedDate()));
    QVERIFY(rows[1].date > rows[0].date);
    QCOMPARE(guides[1].nbShades, guides[0].nbShades);
    for (int i = 0; i < guides[0].shades.size(); ++i)
        for (int k = 0; k < 6; ++k)
            QCOMPARE(guides[1].shades[i].rawChannels[k], guides[0].shades[i].rawChannels[k]);

    // The seed of the local cloud: both rows, the data as hexadecimal literals.
    const QByteArray sql = DemoShades::cloudSql();
    QCOMPARE(sql.count("INSERT INTO shadeGuides"), 2);
    QVERIFY(sql.contains("0x" + rows[1].data.toHex()));
    QVERIFY(sql.contains("'" + rows[1].date.toString(Qt::ISODate).toLatin1() + "'"));
}

QTEST_GUILESS_MAIN(TestShadeGuides)
#include "tst_shadeguides.moc"
