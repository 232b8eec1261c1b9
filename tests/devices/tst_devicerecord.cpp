/*
 * Checks how one device record is decoded and turned into arguments for the store. Packed planes
 * are unpacked by two routines, one in devicerecord and one in usb_device, which must agree byte
 * for byte, while SimRecord packs samples and supplies reference data. Qt Test runs each _data
 * slot first, and its rows feed the test of the same name through QFETCH. The tests share no
 * state, so they can run in any order.
 */
#include <devicerecord.h>
#include <simrecord.h>
#include <usb_device.h>

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

// The packed 11-bit planes and their unpacking, the interleaving of the six bands, the
// device's text and time fields, and the arguments handed to the store.
class TestDeviceRecord : public QObject
{
    Q_OBJECT
private slots:
    void goldenGroups_data();
    void goldenGroups();
    void uniformPlanes_data();
    void uniformPlanes();
    void randomPlaneRoundTrip();
    void interleaving_data();
    void interleaving();
    void textFields_data();
    void textFields();
    void toothNumbers_data();
    void toothNumbers();
    void acquisitionTimes_data();
    void acquisitionTimes();
    void plausibility_data();
    void plausibility();
    void storeArguments();
};

namespace {

// Reads the unpacked form, in which a sample takes two bytes with the low byte first, so 320000
// bytes give 160000 samples.
QVector<quint16> samplesOf(const QByteArray& unpacked)
{
    QVector<quint16> s(unpacked.size() / 2);
    for (int i = 0; i < s.size(); ++i)
        s[i] = qFromLittleEndian<quint16>(unpacked.constData() + 2 * i);
    return s;
}

// A packed plane whose first group is `group`, the rest zero.
QByteArray planeStartingWith(const QByteArray& group)
{
    // Unpacking takes a whole plane of PACKED_PLANE bytes, so a short group has to be padded to
    // that size before it is passed on.
    QByteArray plane(devicerecord::PACKED_PLANE, '\0');
    plane.replace(0, group.size(), group);
    return plane;
}

} // namespace

void TestDeviceRecord::goldenGroups_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QVector<quint16>>("samples");
    // Eight samples of 11 bits fill 88 bits, or 11 bytes, with the highest bit first. The bytes 00
    // 20 start with 00000000 001, which is sample 1; the five bits left over and the next six,
    // 000010, make sample 2.
    QTest::newRow("1 to 7 then 2047") << QByteArray::fromHex("0020080180400a01803fff")
                                      << QVector<quint16>{1, 2, 3, 4, 5, 6, 7, 2047};
    // The set bit moves down one place with each sample, so in the packed stream the ones are 12
    // bits apart. A shift that is wrong at any of the eight positions changes a value.
    QTest::newRow("powers of two") << QByteArray::fromHex("8008008008008008008008")
                                   << QVector<quint16>{1024, 512, 256, 128, 64, 32, 16, 8};
}

void TestDeviceRecord::goldenGroups()
{
    QFETCH(QByteArray, group);
    QFETCH(QVector<quint16>, samples);
    const QByteArray packed = planeStartingWith(group);
    // The output starts filled with 0x5a, so a sample the routine failed to write would read
    // 0x5a5a, or 23130, and not pass for a zero.
    QByteArray usbOut(devicerecord::UNPACKED_PLANE, '\x5a');
    usb_device::uncompressData(reinterpret_cast<unsigned char*>(const_cast<char*>(packed.constData())),
                               reinterpret_cast<unsigned char*>(usbOut.data()));
    QCOMPARE(samplesOf(usbOut).mid(0, 8), samples);
    // The second group is all zero, so bits that leak over from the first group show up here.
    QCOMPARE(samplesOf(usbOut).mid(8, 8), QVector<quint16>(8, 0));
    QCOMPARE(devicerecord::unpackPlane(packed.constData()), usbOut);
    // The simulator's packer writes the same group back.
    QCOMPARE(SimRecord::packPlane(samples.constData(), 8), group);
}

void TestDeviceRecord::uniformPlanes_data()
{
    QTest::addColumn<char>("packedByte");
    QTest::addColumn<quint16>("sample");
    // With every bit set, each 11-bit sample is 2047, the largest value the format holds.
    QTest::newRow("all ones") << char('\xff') << quint16(2047);
    QTest::newRow("zeros") << char('\0') << quint16(0);
}

void TestDeviceRecord::uniformPlanes()
{
    QFETCH(char, packedByte);
    QFETCH(quint16, sample);
    const QByteArray packed(devicerecord::PACKED_PLANE, packedByte);
    const QByteArray out = devicerecord::unpackPlane(packed.constData());
    // A plane has 160000 samples. Packed they take 160000 * 11 / 8 = 220000 bytes, unpacked 160000
    // * 2 = 320000.
    QCOMPARE(out.size(), 320000);
    QCOMPARE(samplesOf(out), QVector<quint16>(160000, sample));
}

void TestDeviceRecord::randomPlaneRoundTrip()
{
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    QRandomGenerator rng(20240305);
    QVector<quint16> source(devicerecord::SAMPLES);
    for (quint16& s : source)
        s = static_cast<quint16>(rng.bounded(2048));
    const QByteArray packed = SimRecord::packPlane(source.constData());
    QCOMPARE(packed.size(), 220000);
    const QByteArray wifi = devicerecord::unpackPlane(packed.constData());
    QByteArray usb(devicerecord::UNPACKED_PLANE, '\0');
    usb_device::uncompressData(reinterpret_cast<unsigned char*>(const_cast<char*>(packed.constData())),
                               reinterpret_cast<unsigned char*>(usb.data()));
    // The two unpackers are compared with each other first and then with the source, so a mistake
    // common to both is still caught by the next check.
    QCOMPARE(usb, wifi);
    QCOMPARE(samplesOf(wifi), source);
}

void TestDeviceRecord::interleaving_data()
{
    QTest::addColumn<int>("pixel");
    // A row is 400 samples wide, so 399 and 400 lie on either side of the first row change, and
    // 80200 is column 200 of row 200.
    QTest::newRow("first pixel") << 0;
    QTest::newRow("last of row 0") << 399;
    QTest::newRow("first of row 1") << 400;
    QTest::newRow("middle") << 80200;
    QTest::newRow("last pixel") << 159999;
}

void TestDeviceRecord::interleaving()
{
    QFETCH(int, pixel);
    // Band b's sample at pixel p is (b + 1) * 300 + p % 251, distinct in every band.
    QByteArray planes[6];
    // The pointers refer to the bytes held in planes, so planes must stay alive and unchanged
    // until interleave has run.
    const unsigned char* bands[6];
    for (int b = 0; b < 6; ++b) {
        planes[b] = QByteArray(devicerecord::UNPACKED_PLANE, '\0');
        for (int p = 0; p < devicerecord::SAMPLES; ++p)
            qToLittleEndian<quint16>(static_cast<quint16>((b + 1) * 300 + p % 251), planes[b].data() + 2 * p);
        bands[b] = reinterpret_cast<const unsigned char*>(planes[b].constData());
    }
    // The result holds, for each pixel, the six band samples one after another: 12 bytes per
    // pixel, hence 160000 * 12 = 1920000 bytes.
    const QByteArray carte = devicerecord::interleave(bands);
    QCOMPARE(carte.size(), 1920000);
    for (int b = 0; b < 6; ++b) {
        const quint16 v = static_cast<quint16>((b + 1) * 300 + pixel % 251);
        // For pixel 399 and b = 1 the value is 600 + 399 % 251 = 748, or 0x02EC. It starts at byte
        // 12 * 399 + 2 = 4790, with EC first and 02 after it.
        QCOMPARE(static_cast<quint8>(carte.at(12 * pixel + 2 * b)), static_cast<quint8>(v & 0xFF));
        QCOMPARE(static_cast<quint8>(carte.at(12 * pixel + 2 * b + 1)), static_cast<quint8>(v >> 8));
    }
}

void TestDeviceRecord::textFields_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    // The explicit length 12 keeps the zero bytes inside the literal. What follows the first zero,
    // here "Jean", must not appear in the text.
    QTest::newRow("ends at zero") << QByteArray("Dupont\0Jean\0", 12).leftJustified(25, '\0')
                                  << QStringLiteral("Dupont");
    // A field that fills all 25 bytes has no terminating zero, so the length alone has to end the
    // text.
    QTest::newRow("no zero: all 25") << QByteArray(25, 'x') << QString(25, QLatin1Char('x'));
    QTest::newRow("UTF-8") << QByteArray("H\xc3\xa9l\xc3\xa8ne").leftJustified(25, '\0') << QStringLiteral("Hélène");
    QTest::newRow("empty") << QByteArray(25, '\0') << QString();
}

void TestDeviceRecord::textFields()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QByteArray padded = field + QByteArray("tail", 4); // bytes past the field are not read
    QCOMPARE(devicerecord::textField(padded.constData()), text);
}

void TestDeviceRecord::toothNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("tooth");
    QTest::newRow("21") << QStringLiteral("21") << 21u;
    // Text that is not a plain non-negative number gives 0 and no partial value: "2a" does not
    // become 2.
    QTest::newRow("empty") << QString() << 0u;
    QTest::newRow("letters") << QStringLiteral("2a") << 0u;
    QTest::newRow("negative") << QStringLiteral("-3") << 0u;
}

void TestDeviceRecord::toothNumbers()
{
    QFETCH(QString, text);
    QFETCH(uint, tooth);
    QCOMPARE(devicerecord::toothNumber(text), tooth);
}

void TestDeviceRecord::acquisitionTimes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDateTime>("time");
    // The bytes are minute, hour, day, month and year since 2000: 05 0e 03 03 18 in hexadecimal is
    // 5, 14, 3, 3 and 24.
    QTest::newRow("valid") << QByteArray::fromHex("050e030318") // 14:05 on 3 March 2024
                           << QDateTime(QDate(2024, 3, 3), QTime(14, 5), Qt::UTC);
    QTest::newRow("month 13") << QByteArray::fromHex("050e030d18") << QDateTime();
    QTest::newRow("hour 24") << QByteArray::fromHex("0018030318") << QDateTime();
    QTest::newRow("day 0") << QByteArray::fromHex("0000000118") << QDateTime();
}

void TestDeviceRecord::acquisitionTimes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDateTime, time);
    const QDateTime t = devicerecord::acquisitionTime(reinterpret_cast<const unsigned char*>(bytes.constData()));
    // Impossible dates and hours must give an invalid time, not one carried over into the next
    // month or day.
    QCOMPARE(t.isValid(), time.isValid());
    if (time.isValid()) {
        QCOMPARE(t, time);
        // Comparing two QDateTime values compares instants, so a local time for the same moment
        // would pass the line above. The time specification needs its own check.
        QCOMPARE(t.timeSpec(), Qt::UTC);
    }
}

void TestDeviceRecord::plausibility_data()
{
    // Index 0 of a record's planes is the photo and 1 to 6 are the bands, which is why 0 can stand
    // for an untouched record.
    QTest::addColumn<int>("band");       // 1-6, 0: untouched
    QTest::addColumn<int>("keepSample"); // -1: whole row zero
    QTest::addColumn<bool>("plausible");
    QTest::newRow("untouched") << 0 << -1 << true;
    QTest::newRow("band 3 zero row") << 3 << -1 << false;
    QTest::newRow("band 6 zero row") << 6 << -1 << false;
    QTest::newRow("band 3 row with one sample") << 3 << 5 << true;
}

void TestDeviceRecord::plausibility()
{
    QFETCH(int, band);
    QFETCH(int, keepSample);
    QFETCH(bool, plausible);
    SimRecord r = SimRecord::synthetic(3);
    if (band > 0) {
        // One sample of row 123 is saved before the row is cleared. For keepSample 5 the index is
        // 123 * 400 + 5 = 49205. With -1, qMax keeps the index within the row, and the saved value
        // goes unused.
        const quint16 kept = r.planes[band][123 * 400 + qMax(0, keepSample)];
        r.zeroRow(band, 123);
        if (keepSample >= 0)
            r.planes[band][123 * 400 + keepSample] = kept;
    }
    QByteArray unpacked[7];
    const unsigned char* planes[7];
    for (int p = 0; p < 7; ++p) {
        unpacked[p] = r.unpackedPlane(p);
        planes[p] = reinterpret_cast<const unsigned char*>(unpacked[p].constData());
    }
    devicerecord::Acquisition acq;
    // Starts as the opposite of the expected answer, so the test fails if buildPictures leaves it
    // unset.
    bool ok = !plausible;
    devicerecord::buildPictures(planes, acq, &ok);
    QCOMPARE(ok, plausible);
    // The photo must be built even when a band is judged implausible; the band picture is compared
    // only for plausible records.
    QCOMPARE(qUncompress(acq.photoDent), r.unpackedPlane(0));
    if (plausible)
        QCOMPARE(qUncompress(acq.carteDent), r.interleavedBands());
}

void TestDeviceRecord::storeArguments()
{
    devicerecord::Acquisition acq;
    acq.patient = QStringLiteral("Martin");
    acq.tooth = 21;
    acq.newFormat = true;
    acq.created = QDateTime(QDate(2024, 3, 5), QTime(10, 2), Qt::UTC);
    acq.matriceCalibration = QByteArray(220, '\1');
    acq.photoDent = "photo";
    acq.carteDent = "carte";
    acq.lastLabId = 77;
    acq.lastLabName = QStringLiteral("Labo");
    // The numbers set in the record and its owner all differ, so two arguments that changed places
    // would show in the comparison.
    const devicerecord::Owner owner{4, 501, QStringLiteral("Cabinet Sud"), 101};
    const devicerecord::FicheArguments a = devicerecord::ficheArguments(acq, owner);
    // The owner supplies positions 3, 4 and 8, the tooth goes to 5, the last laboratory to 7 and
    // the format flag to 9. The outer parentheses keep the macro from splitting the list at its
    // commas.
    QCOMPARE(a.numbers, (QVector<uint>{0, 0, 0, 4, 501, 21, 0, 77, 101, 1}));
    QCOMPARE(a.texts[0], QStringLiteral("Cabinet Sud"));
    QCOMPARE(a.texts[1], QStringLiteral("Martin"));
    QCOMPARE(a.texts[2], QStringLiteral("Labo"));
    QVERIFY(a.texts[3].isEmpty() && a.texts[5].isEmpty());
    QCOMPARE(a.pictures[0], QByteArray("photo"));
    QCOMPARE(a.pictures[1], QByteArray("carte"));
    QCOMPARE(a.created, acq.created);
    QCOMPARE(a.calibration, acq.matriceCalibration);
    acq.newFormat = false;
    QCOMPARE(devicerecord::ficheArguments(acq, owner).numbers.at(9), 0u);
}

QTEST_MAIN(TestDeviceRecord)
#include "tst_devicerecord.moc"
