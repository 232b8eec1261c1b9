/*
 * Runs usb_device against a SimUsbDevice handed to its constructor, then checks both the returned
 * values and what the simulator recorded: bytes written, number of opens, the receive queue and
 * the simulated clock. Qt Test calls init() before every test function and data row, so a pair of
 * fresh objects replaces any state left by the row before. Tests of the primitives open the link
 * themselves, while the serial number and version queries are called on a closed link and leave it
 * closed. The last test builds its own usb_device without a simulator, so its result depends on
 * the machine it runs on.
 */
#include <modalcloser.h>
#include <simusbdevice.h>
#include <usb_device.h>

#include <QtTest>

#include <memory>

// The USB link's primitives and small queries against the simulated device: which chip is
// opened, the home-screen check and its box, the serial number and firmware version with
// missing bytes, the record format, and a device that went away.
class TestUsbLink : public QObject
{
    Q_OBJECT
private slots:
    void init();

    // Qt Test pairs a slot with its _data slot by name, and QFETCH finds columns by variable name
    // and type, so a rename has to be made in both places.
    void openSelection_data();
    void openSelection();
    void failedOpenKeepsLinkClosed();
    void homeScreen_data();
    void homeScreen();
    void serialNumber_data();
    void serialNumber();
    void firmwareVersion_data();
    void firmwareVersion();
    void recordFormat_data();
    void recordFormat();
    void rxWithNothingQueued();
    void rxTakesNoMoreThanRoom();
    void unpluggedDevice();
    void programBackendWithoutDevice();

private:
    // The link holds a raw pointer to the simulator. Members are destroyed in reverse order, so
    // declaring sim first keeps it alive until usb is gone.
    std::unique_ptr<SimUsbDevice> sim;
    std::unique_ptr<usb_device> usb;
};

static const QString kHomeText =
    QStringLiteral("Opération impossible. Veuillez retourner à l'écran d'accueil du Chromalyne™.");

void TestUsbLink::init()
{
    // The old link must go before its simulator is replaced; otherwise its destructor would run
    // with a pointer to a deleted object.
    usb.reset();
    sim = std::make_unique<SimUsbDevice>();
    usb = std::make_unique<usb_device>(nullptr, sim.get());
}

void TestUsbLink::openSelection_data()
{
    QTest::addColumn<QList<QByteArray>>("descriptions");
    QTest::addColumn<int>("opened"); // -1: nothing opened

    QTest::newRow("no chip") << QList<QByteArray>{} << -1;
    QTest::newRow("foreign chip only") << QList<QByteArray>{"FT232R USB UART"} << -1;
    QTest::newRow("case differs") << QList<QByteArray>{"chromalyne"} << -1;
    QTest::newRow("trailing blank") << QList<QByteArray>{"CHROMALYNE "} << -1;
    QTest::newRow("product name") << QList<QByteArray>{"CHROMALYNE"} << 0;
    QTest::newRow("FIFO chip") << QList<QByteArray>{"FT240X USB FIFO"} << 0;
    QTest::newRow("second of three") << QList<QByteArray>{"FT232R USB UART", "DORUZA VIZEDEZE 01", "CHROMALYNE"} << 1;
    QTest::newRow("two accepted: first listed") << QList<QByteArray>{"CHROMALYNE", "FT240X USB FIFO"} << 0;
    // The explicit length of 15 (10 letters, the zero, 4 more bytes) keeps the bytes after the
    // zero in the array. The row expects a match, so the comparison has to stop at the zero.
    QTest::newRow("zero ends the description") << QList<QByteArray>{QByteArray("CHROMALYNE\0junk", 15)} << 0;
}

void TestUsbLink::openSelection()
{
    QFETCH(QList<QByteArray>, descriptions);
    QFETCH(int, opened);
    sim->descriptions = descriptions.toVector();
    // The value -1 marks rows where nothing opens and is not a list position, so it is raised to 0
    // here.
    sim->deviceIndex = qMax(0, opened);
    // Bytes queued before opening give the purge check below something to remove.
    sim->queue() = "stale";
    // ignoreMessage also fails the test if the message never comes, and a plain string must match
    // in full. It has to be set before the call that logs.
    if (opened < 0)
        QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    QCOMPARE(usb->open(), opened >= 0);
    if (opened >= 0) {
        QCOMPARE(sim->openIndex(), opened);
        QVERIFY2(sim->queue().isEmpty(), "the receive buffer is purged on opening");
    } else {
        QCOMPARE(sim->opens, 0);
    }
}

void TestUsbLink::failedOpenKeepsLinkClosed()
{
    sim->openFails = true;
    QTest::ignoreMessage(QtDebugMsg, "FAILED to open Hueward index : 0");
    QVERIFY(!usb->open());
    // After a failed open, a write must be refused and leave no bytes in the simulator.
    const unsigned char b = '1';
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("device handle : .* is not connected"));
    QVERIFY(!usb->tx_data(&b, 1));
    QVERIFY(sim->writes.isEmpty());
}

void TestUsbLink::homeScreen_data()
{
    QTest::addColumn<int>("fault"); // 0 none, 1 other screen, 2 no reply, 3 unplugged
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("box");
    QTest::newRow("home screen") << 0 << true << false;
    QTest::newRow("other screen") << 1 << false << true;
    QTest::newRow("no reply within the time-out") << 2 << false << true;
    // A failing read gives false without a box, unlike a missing reply, which is treated as
    // another screen.
    QTest::newRow("read fails") << 3 << false << false;
}

void TestUsbLink::homeScreen()
{
    QFETCH(int, fault);
    QFETCH(bool, result);
    QFETCH(bool, box);
    QVERIFY(usb->open());
    sim->onHomeScreen = fault != 1;
    if (fault == 2)
        sim->noReply.insert('1');
    if (fault == 3)
        sim->unplugged = true;
    // The closer has to be armed before the check, because a modal box blocks the call until it is
    // answered.
    ModalCloser closer;
    if (box)
        closer.acceptNext();
    // Taken after open(), so only time spent in the check itself is measured.
    const qint64 before = sim->now;
    QCOMPARE(usb->isChromalyneOnPrincipalScreen(), result);
    QCOMPARE(closer.handledCount(), box ? 1 : 0);
    QCOMPARE(closer.unexpectedCount(), 0);
    if (box) {
        QCOMPARE(closer.last().title, QStringLiteral("Attention"));
        QCOMPARE(closer.last().text, kHomeText);
    }
    // Skipped for the unplugged case, where nothing may have been written and first() must not be
    // called on an empty list.
    if (fault != 3)
        QCOMPARE(sim->writes.first(), QByteArray("1"));
    // A missing reply waits the timed read's 2000 ms (simulated), no more.
    QCOMPARE(sim->now - before, fault == 2 ? 2000 : 0);
}

void TestUsbLink::serialNumber_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("expected");
    QTest::newRow("13 bytes") << QByteArray("QY2400012345A") << true << QStringLiteral("QY2400012345A");
    // Short replies are padded with zero characters to 13: 9 bytes received plus 4.
    QTest::newRow("9 bytes") << QByteArray("QY2400012") << true << QStringLiteral("QY2400012") + QString(4, QChar(0));
    QTest::newRow("nothing") << QByteArray() << true << QString(13, QChar(0));
    QTest::newRow("too many") << QByteArray("QY2400012345ABCDEF") << true << QStringLiteral("QY2400012345A");
    // Each byte must become one character of the same value, which decoding as UTF-8 would not
    // give for 0xE9 and 0xFF.
    QTest::newRow("Latin-1 bytes") << QByteArray("\xe9QY240001234\xff") << true
                                   << QString::fromLatin1("\xe9QY240001234\xff");
    QTest::newRow("no device") << QByteArray("QY2400012345A") << false << QString();
}

void TestUsbLink::serialNumber()
{
    QFETCH(QByteArray, serial);
    QFETCH(bool, attached);
    QFETCH(QString, expected);
    sim->serial = serial;
    if (!attached) {
        sim->descriptions.clear();
        QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("is not connected"));
    }
    ModalCloser closer;
    const QString got = usb->readSerialNumber();
    // QCOMPARE treats null and empty strings as equal, so null is checked separately. It marks a
    // missing device; a device that sends nothing gives 13 zero characters instead.
    QCOMPARE(got.isNull(), !attached);
    QCOMPARE(got, expected);
    QCOMPARE(closer.handledCount(), 0);
    if (attached) {
        QCOMPARE(sim->writes, QList<QByteArray>{QByteArray("\xF2")});
        // The query opens the link once by itself and closes it again.
        QCOMPARE(sim->opens, 1);
        QVERIFY(!sim->isOpen);
    }
}

void TestUsbLink::firmwareVersion_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("expected");
    const QByteArray full("CHROMALYNE FW 3.2.1 (2024-02-01) build 77");
    // The cut at 31 falls just before the closing bracket, leaving "CHROMALYNE FW 3.2.1
    // (2024-02-01".
    QTest::newRow("longer than 31") << full << true << QString::fromLatin1(full.left(31));
    QTest::newRow("10 bytes") << QByteArray("FW 3.2.1 x") << true
                              << QStringLiteral("FW 3.2.1 x") + QString(21, QChar(0));
    QTest::newRow("nothing") << QByteArray() << true << QString(31, QChar(0));
    QTest::newRow("no device") << full << false << QString();
}

void TestUsbLink::firmwareVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, attached);
    QFETCH(QString, expected);
    sim->version = version;
    if (!attached) {
        sim->descriptions.clear();
        QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    }
    const QString got = usb->getVersionMachine();
    QCOMPARE(got, expected);
    if (attached) {
        QCOMPARE(got.size(), 31);
        QCOMPARE(sim->writes, QList<QByteArray>{QByteArray("\xFC")});
        QVERIFY(!sim->isOpen);
        QVERIFY2(sim->now >= 500, "the reply is taken after the 500 ms wait");
    }
}

void TestUsbLink::recordFormat_data()
{
    QTest::addColumn<int>("answer"); // -1: silent
    QTest::addColumn<bool>("isNew");
    QTest::newRow("new") << 1 << true;
    QTest::newRow("old") << 0 << false;
    // Silence counts as the old format, so false does not prove that the device answered.
    QTest::newRow("no answer") << -1 << false;
}

void TestUsbLink::recordFormat()
{
    QFETCH(int, answer);
    QFETCH(bool, isNew);
    QVERIFY(usb->open());
    sim->newFormat = answer == 1;
    sim->silent = answer < 0;
    QCOMPARE(usb->checkIfNewQY(), isNew);
    // The command is two bytes, '=' and a zero. Without the length, the QByteArray would end
    // before the zero.
    QCOMPARE(sim->writes, QList<QByteArray>{QByteArray("=\0", 2)});
}

void TestUsbLink::rxWithNothingQueued()
{
    QVERIFY(usb->open());
    // The 0xAA filling shows whether a read that returns 0 leaves the buffer alone.
    unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    QCOMPARE(usb->rx_data(buffer, 4), 0);
    QCOMPARE(buffer[0], 0xAA);
    // An empty queue is not an error: the count is 0 and the status stays OK.
    QCOMPARE(usb->lastStatus(), d2xx::OK);
}

void TestUsbLink::rxTakesNoMoreThanRoom()
{
    QVERIFY(usb->open());
    sim->queue() = QByteArray("abcdef");
    unsigned char buffer[4] = {0, 0, 0, 0};
    // Counts what was copied, not what was queued; the rest stays queued.
    QCOMPARE(usb->rx_data(buffer, 2), 2);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), 2), QByteArray("ab"));
    QCOMPARE(sim->queue(), QByteArray("cdef"));
}

void TestUsbLink::unpluggedDevice()
{
    QVERIFY(usb->open());
    sim->unplugged = true;
    const unsigned char b = '1';
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("device handle : .* is not connected"));
    QVERIFY(!usb->tx_data(&b, 1));
    QVERIFY(sim->writes.isEmpty());
    QVERIFY(usb->lastStatus() != d2xx::OK);
    unsigned char buffer = 0x55;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("device handle : .* is not connected"));
    // A failed read returns 0 just like an empty queue, so the count alone cannot tell the two
    // apart.
    QCOMPARE(usb->rx_data(&buffer, 1), 0);
    QCOMPARE(buffer, 0x55);
    // The queries give their empty results, and the next open finds nothing.
    QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    QCOMPARE(usb->getVersionMachine(), QString());
}

void TestUsbLink::programBackendWithoutDevice()
{
    // libftdi1 on this machine: no measuring device is attached, so nothing opens and the
    // queries stay empty without a box.
    usb_device real(nullptr);
    ModalCloser closer;
    QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    QVERIFY(!real.open());
    QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    QCOMPARE(real.getVersionMachine(), QString());
    const unsigned char b = '1';
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("is not connected"));
    QVERIFY(!real.tx_data(&b, 1));
    QCOMPARE(closer.handledCount(), 0);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestUsbLink)
#include "tst_usblink.moc"
