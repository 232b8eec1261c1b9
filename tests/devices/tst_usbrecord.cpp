/*
 * Downloads one synthetic record from the simulated USB device with usb_device::grab_fiche and
 * compares the row it leaves in the fiche table with the record it came from. The single test runs
 * twice, for the new and the old record format, which differ in the commands sent, in
 * isIntensityLambdas and in the tail of the calibration blob. The database fixture and SQL_tools
 * last for the whole run, while the table is emptied before each data row.
 */
#include <dbfixture.h>
#include <image.h>
#include <simusbdevice.h>
#include <sql_tools.h>
#include <usb_device.h>

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// One record downloaded from the simulated device and stored in the program's own database:
// the commands sent for each format, and the stored columns read back against the
// simulator's source samples.
class TestUsbRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storesWholeRecord_data();
    void storesWholeRecord();

private:
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

void TestUsbRecord::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    sql = std::make_unique<SQL_tools>();
    QVERIFY(sql->isLocalDbOpen());
}

void TestUsbRecord::init()
{
    // The final check that no second row follows needs a table without the row of the previous
    // run.
    fx->clearLocal({"fiche"});
}

void TestUsbRecord::cleanupTestCase()
{
    // Released in reverse order of creation: the fixture was set up first and goes last.
    sql.reset();
    fx.reset();
}

void TestUsbRecord::storesWholeRecord_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<QByteArray>("commands");
    // Both sequences start with B9:;<= and end with ?; the part between them depends on the
    // format.
    QTest::newRow("new format") << true << QByteArray("B9:;<=EMFGHIJKL?");
    QTest::newRow("old format") << false << QByteArray("B9:;<=0345678>?");
}

void TestUsbRecord::storesWholeRecord()
{
    QFETCH(bool, newFormat);
    QFETCH(QByteArray, commands);
    SimUsbDevice sim;
    SimRecord rec = SimRecord::synthetic(7, newFormat);
    rec.patient = QStringLiteral("Hélène Dupont");
    rec.tooth = QStringLiteral("21");
    rec.setTime(2024, 3, 5, 10, 2);
    sim.setRecord(5, rec);
    // sim is declared before usb, so it outlives the device object that was given its address.
    usb_device usb(sql.get(), &sim);
    QVERIFY(usb.open());
    QSignalSpy inc(&usb, &usb_device::loadingInc);

    const unsigned char r = usb.grab_fiche(0, 4, 501, QStringLiteral("Cabinet Sud"), 101, 5);
    QCOMPARE(int(r), int(usb_device::FICHE_STORED));

    // Every command carries the record number; the record is deleted once stored.
    QCOMPARE(sim.commandBytes(), commands);
    for (const QByteArray& w : sim.writes) {
        QCOMPARE(w.size(), 2);
        QCOMPARE(int(w.at(1)), 5);
    }
    // Record numbers start at 1 and the list at 0, so record 5 is records[4].
    QVERIFY(sim.records[4].isEmpty());
    QList<int> steps;
    for (const QList<QVariant>& s : inc)
        steps << s.at(0).toInt();
    QCOMPARE(steps, (QList<int>{15, 14, 14, 14, 14, 14, 14, 14, 86}));

    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT nom, nom_societe1, id_dent, idUser, idCloudSociete, idCloudUser1, avancement,"
                   " isIntensityLambdas, date_creation, matrice_calibration, photo_dent, carte_dent,"
                   " idCloudSociete2, nom_societe2 FROM fiche"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Hélène Dupont"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Cabinet Sud"));
    QCOMPARE(q.value(2).toUInt(), 21u);
    QCOMPARE(q.value(3).toUInt(), 4u);
    QCOMPARE(q.value(4).toUInt(), 501u);
    QCOMPARE(q.value(5).toUInt(), 101u);
    QCOMPARE(q.value(6).toUInt(), 0u);
    QCOMPARE(q.value(7).toUInt(), newFormat ? 1u : 0u);
    QCOMPARE(q.value(8).toDateTime().toString("yyyy-MM-dd hh:mm:ss"), QStringLiteral("2024-03-05 10:02:00"));
    const QByteArray matrice = q.value(9).toByteArray();
    QCOMPARE(matrice.size(), 220);
    QCOMPARE(matrice.left(168), rec.alpha);
    // 168 bytes of alpha and 52 of calibration make up the 220; for an old-format record the last
    // 52 are zeros.
    QCOMPARE(matrice.mid(168), newFormat ? rec.calibration : QByteArray(52, '\0'));
    QCOMPARE(qUncompress(q.value(10).toByteArray()), rec.unpackedPlane(0));
    QByteArray carte = qUncompress(q.value(11).toByteArray());
    QCOMPARE(carte, rec.interleavedBands());
    QVERIFY(image::testLambdas(&carte));
    QCOMPARE(q.value(12).toUInt(), 0u);
    QVERIFY(q.value(13).toString().isEmpty());
    QVERIFY(!q.next());
}

QTEST_MAIN(TestUsbRecord)
#include "tst_usbrecord.moc"
