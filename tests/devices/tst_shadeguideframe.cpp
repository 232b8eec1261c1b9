/*
 * Builds shade guides with predictable numbers, has usb_device::shadeGuideFrame turn them into
 * bytes, and checks the bytes by offset. frame_data supplies the guide and the expected lead-in,
 * number of shades sent and count byte; makeGuide computes the contents from the shade index, so
 * frame can recompute every expected value. The layout checked is byte 0 command, 1 to 348 values
 * (29 slots of 12), 349 to 373 guide name, 374 count, 375 to 519 shade names (29 of 5), 520 zero.
 */
#include <shade_guide.h>
#include <usb_device.h>

#include <QtTest>

// The 521-byte shade-guide frame sent to the device: command byte, 29 value slots, the guide
// name, the shade count, 29 name slots and the final zero, with the lead-in old-format
// devices expect before "Vita classical".
class TestShadeGuideFrame : public QObject
{
    Q_OBJECT
private slots:
    void frame_data();
    void frame();
};

namespace {

// Shade s: raw band k = 1000 + 10 s + k (shade 0 band 0 is 1000), normalised 2000 + 7 s + k;
// names of 2, 4 and 6 characters in turn.
shade_guide makeGuide(const QString& name, int count, bool newFormat)
{
    shade_guide g;
    g.name = name;
    g.secondHeader = QStringLiteral("Fabricant");
    g.date = QDate(2024, 1, 15);
    g.newFormat = newFormat;
    for (int s = 0; s < count; ++s) {
        shade_entry e;
        static const char* const names[3] = {"A%1", "B%1xy", "C%1long"};
        e.name = QString::fromLatin1(names[s % 3]).arg(s % 10);
        for (int k = 0; k < 6; ++k) {
            e.rawChannels[k] = 1000 + 10 * s + k;
            e.channels[k] = 2000 + 7 * s + k;
        }
        g.loadedShades << e;
    }
    g.shades = g.loadedShades;
    g.nbShades = count;
    return g;
}

// The casts to quint8 stop a signed char from extending its sign: bytes 03 E8 give 0x0300 | 0xE8 =
// 1000.
quint16 be16(const QByteArray& f, int at)
{
    return quint16((quint8(f.at(at)) << 8) | quint8(f.at(at + 1)));
}

} // namespace

void TestShadeGuideFrame::frame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shades");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("countByte");
    QTest::newRow("16 shades, new format") << "Vita 3D-Master" << 16 << true << 0 << 16 << 16;
    QTest::newRow("Vita classical, old format") << "Vita classical" << 16 << false << 3 << 16 << 19;
    QTest::newRow("Vita classical, new format") << "Vita classical" << 16 << true << 0 << 16 << 16;
    QTest::newRow("other name, old format") << "vita classical" << 16 << false << 0 << 16 << 16;
    QTest::newRow("30 shades") << "Grand" << 30 << true << 0 << 29 << 30;
    // The three lead-in slots leave 29 - 3 = 26 for shades, yet the count byte is 30 + 3 = 33: it
    // isn't cut to what was sent.
    QTest::newRow("30 shades with the lead-in") << "Vita classical" << 30 << false << 3 << 26 << 33;
    QTest::newRow("30-character name") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234" << 4 << true << 0 << 4 << 4;
    QTest::newRow("Latin-1 name") << "Teintier spécial" << 2 << false << 0 << 2 << 2;
    QTest::newRow("no shade") << "Vide" << 0 << true << 0 << 0 << 0;
}

void TestShadeGuideFrame::frame()
{
    QFETCH(QString, name);
    QFETCH(int, shades);
    QFETCH(bool, isNew);
    QFETCH(int, lead);
    QFETCH(int, sent);
    QFETCH(int, countByte);
    const shade_guide guide = makeGuide(name, shades, isNew);
    const QByteArray f = usb_device::shadeGuideFrame(guide, isNew);
    QCOMPARE(f.size(), 521);
    QCOMPARE(int(quint8(f.at(520))), 0);
    QCOMPARE(int(quint8(f.at(0))), isNew ? 0xE7 : 0xFB);
    QCOMPARE(f.mid(1, 12 * lead), QByteArray(12 * lead, '\x01'));
    for (int slot = lead; slot < 29; ++slot) {
        const int s = slot - lead;
        const int at = 1 + 12 * slot;
        for (int k = 0; k < 6; ++k) {
            // New-format devices get the raw bands, old ones the normalised bands; slots past the
            // last sent shade must be zero.
            const quint16 expected = s < sent ? quint16(isNew ? 1000 + 10 * s + k : 2000 + 7 * s + k) : 0;
            QCOMPARE(be16(f, at + 2 * k), expected);
        }
        const QByteArray nameSlot = f.mid(375 + 5 * slot, 5);
        // Four characters at most, so a zero ends each slot: shade 2, "C2long", goes out as
        // "C2lo".
        const QByteArray shadeName = s < sent ? guide.loadedShades.at(s).name.toLatin1().left(4) : QByteArray();
        QCOMPARE(nameSlot, shadeName + QByteArray(5 - shadeName.size(), '\0'));
    }
    QCOMPARE(f.mid(375, 5 * lead), QByteArray(5 * lead, '\0'));
    const QByteArray latin = name.toLatin1().left(25);
    QCOMPARE(f.mid(349, 25), latin + QByteArray(25 - latin.size(), '\0'));
    QCOMPARE(int(quint8(f.at(374))), countByte);
    if (isNew && shades > 0)
        QCOMPARE(f.mid(1, 2), QByteArray("\x03\xE8")); // 1000
}

// The test class is declared in a .cpp, so its moc output is included after it.
QTEST_MAIN(TestShadeGuideFrame)
#include "tst_shadeguideframe.moc"
