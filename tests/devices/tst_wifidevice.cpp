/*
 * Drives a real wifi_device over loopback and checks both ends of the conversation: what the
 * simulator received, and what the link announced, kept or logged. The init slot builds a home, a
 * simulator and a link before each data row, and cleanup takes them down in reverse order, so no
 * row sees devices found by an earlier one. Tests call the link directly, then wait on signals or
 * on the simulator's record of datagrams. Two of them skip the simulator and write to the link's
 * answer port from their own sockets, which lets them choose the exact bytes and sender address.
 */
#include "wifitestenv.h"

#include <loghandler.h>
#include <simwifidevice.h>
#include <testhome.h>
#include <wifi_device.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {
// The bytes of a literal, NULs inside it included.
template <int N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the NUL that the compiler adds to the literal, so N - 1 drops that one alone. The
    // explicit length matters: built from the bare pointer, the array would stop at the first
    // inner NUL.
    return QByteArray(text, N - 1);
}
} // namespace

// The Wi-Fi link against simulated devices on loopback: discovery, the exact command texts,
// the data channel's block rules (size, silence, absence, foreign sources), and a data port
// that cannot be listened on.
class TestWifiDevice : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void discovery_data();
    void discovery();
    void answersReadUpToTheirNul_data();
    void answersReadUpToTheirNul();
    void rescanAnnouncesAgain();
    void commandBytes_data();
    void commandBytes();
    void dataChannel_data();
    void dataChannel();
    void dataPortTaken();
    void identifiers_data();
    void identifiers();
    void datagramFloodKeepsTheLogBounded();

private:
    std::unique_ptr<TestHome> home;
    // Handed to startWifi in init. The tests use it to write straight to the answer port and to
    // occupy the data port.
    WifiPorts ports;
    std::unique_ptr<SimWifiDevice> sim;
    std::unique_ptr<wifi_device> wifi;
};

void TestWifiDevice::init()
{
    // Made first and released last, so the simulator and the link both live entirely inside this
    // home.
    home = std::make_unique<TestHome>();
    sim = std::make_unique<SimWifiDevice>();
    sim->devices.first().identifier = QStringLiteral("Cabinet$123");
    QVERIFY(startWifi(*sim, wifi, nullptr, &ports));
}

void TestWifiDevice::cleanup()
{
    // The link goes before the simulator it talks to, and both go before the home.
    wifi.reset();
    sim.reset();
    home.reset();
}

void TestWifiDevice::discovery_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("announced");
    QTest::newRow("good answer") << 1 << "" << 1;
    QTest::newRow("wrong datagram first") << 1 << "wrong" << 1;
    QTest::newRow("no $") << 1 << "nodollar" << 0;
    QTest::newRow("same address twice") << 1 << "twice" << 1;
    // The 21st device is expected to be dropped without an announcement: 20 is the most the link
    // keeps.
    QTest::newRow("21 devices") << 21 << "" << 20;
}

void TestWifiDevice::discovery()
{
    QFETCH(int, devices);
    QFETCH(QString, fault);
    QFETCH(int, announced);
    for (int i = 1; i < devices; ++i) {
        SimWifiDevice::Device d;
        d.identifier = QStringLiteral("Device%1$%1").arg(i);
        d.address = QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i));
        sim->devices << d;
    }
    sim->sendWrongDatagram = fault == "wrong";
    sim->answerWithoutDollar = fault == "nodollar";
    sim->answerTwice = fault == "twice";
    // An ignored message that never arrives fails the test, so these two lines also check that the
    // link logs the bad datagram.
    if (fault == "wrong")
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Wrong datagram : \"Bonjour\""));
    if (fault == "nodollar")
        QTest::ignoreMessage(QtDebugMsg, "Erreur pas de partie $ dans les datagramme");
    QSignalSpy spy(wifi.get(), &wifi_device::deviceDiscoverResponse);
    wifi->startScanDevices();
    // With no announcement expected, this is the one sign that the scan went out; without it the
    // quiet period below would pass even if nothing had been sent.
    QTRY_VERIFY_WITH_TIMEOUT(sim->received.contains("Chromalyne Identification"), 10000);
    if (announced > 0)
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), announced, 10000);
    QTest::qWait(300); // nothing further comes
    QCOMPARE(spy.count(), announced);
    // The list is flat, with address and identifier side by side, so 20 devices make 40 entries.
    QCOMPARE(wifi->knownDevices.size(), 2 * announced);
    if (announced > 0) {
        QCOMPARE(spy.first().at(0).toString(), QStringLiteral("127.0.0.2;Cabinet$123"));
        QCOMPARE(wifi->knownDevices.mid(0, 2), (QStringList{"127.0.0.2", "Cabinet$123"}));
    }
}

void TestWifiDevice::answersReadUpToTheirNul_data()
{
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QByteArrayList>("datagrams");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<int>("withoutDevicePart"); // answers logged as having none
    QTest::newRow("good answer alone") << QStringList{"127.0.0.2"} << QByteArrayList{"Hello Chromalyne;Cabinet$123"}
                                       << QStringList{"127.0.0.2;Cabinet$123"} << 0;
    QTest::newRow("$ only past the NUL, then the device at that address")
        << QStringList{"127.0.0.2", "127.0.0.2"}
        << QByteArrayList{bytes("Hello Chromalyne;192.168.1.20\0$"), "Hello Chromalyne;Cabinet$123"}
        << QStringList{"127.0.0.2;Cabinet$123"} << 1;
    // Cut at the NUL this datagram is empty, so it is neither announced nor counted among the
    // answers lacking a device part.
    QTest::newRow("greeting only past the NUL")
        << QStringList{"127.0.0.3", "127.0.0.2"}
        << QByteArrayList{bytes("\0Hello Chromalyne;Salle$2"), "Hello Chromalyne;Cabinet$123"}
        << QStringList{"127.0.0.2;Cabinet$123"} << 0;
    QTest::newRow("device part ends at the NUL")
        << QStringList{"127.0.0.2"} << QByteArrayList{bytes("Hello Chromalyne;Cabinet$123\0;$x")}
        << QStringList{"127.0.0.2;Cabinet$123"} << 0;
    // The middle and last answers show that one bad datagram does not end the reading of the
    // queue.
    QTest::newRow("no device part, then good answers")
        << QStringList{"127.0.0.3", "127.0.0.2", "127.0.0.4"}
        << QByteArrayList{"Hello Chromalyne;Salle-2", "Hello Chromalyne;Cabinet$123", "Hello Chromalyne;Salle$2"}
        << QStringList{"127.0.0.2;Cabinet$123", "127.0.0.4;Salle$2"} << 1;
}

void TestWifiDevice::answersReadUpToTheirNul()
{
    QFETCH(QStringList, senders);
    QFETCH(QByteArrayList, datagrams);
    QFETCH(QStringList, announced);
    QFETCH(int, withoutDevicePart);
    QSignalSpy spy(wifi.get(), &wifi_device::deviceDiscoverResponse);
    // All queued before the link reads any: one reading must take them all.
    for (int i = 0; i < datagrams.size(); ++i) {
        // A fresh socket for each datagram, bound to the row's address with a port picked by the
        // system, makes the link see that address as the sender. The socket may go at the end of
        // the turn, since the datagram has been handed over by then.
        QUdpSocket from;
        QVERIFY(from.bind(QHostAddress(senders[i]), 0));
        QCOMPARE(from.writeDatagram(datagrams[i], QHostAddress::LocalHost, ports.answer), qint64(datagrams[i].size()));
    }
    QThread::msleep(100); // loopback delivery, without letting the link's readyRead run
    // Each call covers a single message, so it is repeated once per answer without a device part.
    for (int i = 0; i < withoutDevicePart; ++i)
        QTest::ignoreMessage(QtDebugMsg, "Erreur pas de partie $ dans les datagramme");
    // Called by hand instead of through the event loop, so that exactly one reading has happened
    // when the announcements are compared.
    wifi->readPendingDatagrams();
    QStringList seen;
    for (const QList<QVariant>& args : spy)
        seen << args.at(0).toString();
    QCOMPARE(seen, announced);
    QTest::qWait(200); // nothing was left for a later reading
    QCOMPARE(spy.count(), announced.size());
    QCOMPARE(wifi->knownDevices.size(), 2 * announced.size());
}

void TestWifiDevice::rescanAnnouncesAgain()
{
    QSignalSpy spy(wifi.get(), &wifi_device::deviceDiscoverResponse);
    wifi->startScanDevices();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    wifi->updateScanDevices(); // known: not announced again
    // Waits for the second request to reach the simulator; the count staying at 1 means something
    // only once that scan has really gone out.
    QTRY_COMPARE_WITH_TIMEOUT(sim->received.count("Chromalyne Identification"), 2, 10000);
    QTest::qWait(200);
    QCOMPARE(spy.count(), 1);
    wifi->startScanDevices(); // forgets what it knew
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
}

void TestWifiDevice::commandBytes_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("kind"); // fetch, intensity, delete
    QTest::addColumn<QByteArray>("datagram");
    // The last byte of a command is the slot added to the code of 'A': 1 gives 65 + 1 = 66, 'B'.
    // From slot 26 on it leaves the capitals: 26 gives 91, '[', 27 gives 92, a backslash, and 40
    // gives 105, 'i'.
    QTest::newRow("fetch 1") << 1 << "fetch" << QByteArray("Chromalyne GetFiche;Cabinet$123;B");
    QTest::newRow("intensity 26") << 26 << "intensity" << QByteArray("Chromalyne GetFicheIntensity;Cabinet$123;[");
    QTest::newRow("fetch 27") << 27 << "fetch" << QByteArray("Chromalyne GetFiche;Cabinet$123;\\");
    QTest::newRow("fetch 40") << 40 << "fetch" << QByteArray("Chromalyne GetFiche;Cabinet$123;i");
    QTest::newRow("delete 26") << 26 << "delete" << QByteArray("Chromalyne DeleteFiche;Cabinet$123;[");
    QTest::newRow("delete 1") << 1 << "delete" << QByteArray("Chromalyne DeleteFiche;Cabinet$123;B");
}

void TestWifiDevice::commandBytes()
{
    QFETCH(int, slot);
    QFETCH(QString, kind);
    QFETCH(QByteArray, datagram);
    // Slots count from 1 on the wire and records from 0 in the simulator, hence the slot - 1 here
    // and below.
    SimRecord r = SimRecord::synthetic(uint(slot));
    sim->devices.first().records[slot - 1] = r;
    // The third field must not leak into the command: the expected datagrams carry the identifier
    // alone.
    wifi->stringDevice = QStringLiteral("127.0.0.2;Cabinet$123;extra");
    if (kind == "delete") {
        wifi->requestDeleteFiche(uint(slot));
        QCOMPARE(int(wifi->transferStatus), 0);
        // The simulator has emptied the slot by the time the call returns, so the request waits
        // for the deletion to be carried out.
        QVERIFY(sim->devices.first().records[slot - 1].isEmpty());
    } else {
        QVERIFY(wifi->requestFiche(uint(slot), kind == "intensity"));
        QCOMPARE(wifi->receivedData, r.wifiBlock());
        QCOMPARE(int(wifi->transferStatus), 1);
    }
    QCOMPARE(wifi->currentRecord, uint(slot));
    // Comparing the whole list also proves that no second command, such as a retry, was sent.
    QCOMPARE(sim->commands(), QList<QByteArray>{datagram});
}

void TestWifiDevice::dataChannel_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("result");
    // Size of the buffer afterwards, for a request of 5000 bytes. In the "one long" row the extra
    // byte is kept and is what makes the block refused.
    QTest::addColumn<int>("received");
    QTest::newRow("exact") << int(SimWifiDevice::Fault::None) << true << 5000;
    QTest::newRow("one short") << int(SimWifiDevice::Fault::Short) << false << 4999;
    QTest::newRow("one long") << int(SimWifiDevice::Fault::Long) << false << 5001;
    QTest::newRow("silent") << int(SimWifiDevice::Fault::Silent) << false << 0;
    QTest::newRow("nobody") << int(SimWifiDevice::Fault::NoConnection) << false << 0;
    // The refused connection must not use up the wait: the device's own block is still read in
    // full afterwards.
    QTest::newRow("another address first") << int(SimWifiDevice::Fault::SecondSource) << true << 5000;
}

void TestWifiDevice::dataChannel()
{
    QFETCH(int, fault);
    QFETCH(bool, result);
    QFETCH(int, received);
    const auto f = SimWifiDevice::Fault(fault);
    sim->setFault("GetInfosFiches", f);
    sim->devices.first().users[0] = QStringLiteral("Dr Martin");
    wifi->stringDevice = QStringLiteral("127.0.0.2;Cabinet$123");
    if (f == SimWifiDevice::Fault::NoConnection)
        QTest::ignoreMessage(QtDebugMsg, "getQYData no QY connected");
    if (f == SimWifiDevice::Fault::SecondSource)
        QTest::ignoreMessage(QtDebugMsg, "getQYData refused a connection from 127.0.0.250");
    wifi->sendQYCommand(QStringLiteral("Chromalyne GetInfosFiches;Cabinet$123"));
    // Old content must not survive a failed read, or the rows expecting 0 bytes would find these
    // 9.
    QByteArray data("left over");
    QCOMPARE(wifi->getQYData(data, 5000), result);
    QCOMPARE(data.size(), received);
    // Also runs for the refused block of 5001 bytes, whose first 5000 must still be the list.
    if (received >= 5000)
        QCOMPARE(data.left(5000), SimWifiDevice::recordList(sim->devices.first()));
}

void TestWifiDevice::dataPortTaken()
{
    // The link made in init holds the data port, so it has to go before the squatter can listen
    // there.
    wifi.reset();
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::Any, ports.data));
    wifi_device second(nullptr);
    QSignalSpy reported(&second, &wifi_device::MessTransferError);
    QVERIFY(!second.isListening());
    QVERIFY(second.listenError().contains(QString::number(ports.data)));
    // The spy is attached after the constructor has returned and still catches the report, so the
    // signal must be sent later, from the event loop. Emitted inside the constructor it would
    // reach nobody.
    QTRY_COMPARE(reported.count(), 1);
    QCOMPARE(reported.first().at(0).toString(), second.listenError());
    // Discovery still works without the data channel.
    QSignalSpy spy(&second, &wifi_device::deviceDiscoverResponse);
    second.startScanDevices();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
}

void TestWifiDevice::identifiers_data()
{
    QTest::addColumn<QString>("deviceString");
    QTest::addColumn<QString>("identifier");
    QTest::newRow("plain") << "127.0.0.2;Cabinet$123"
                           << "Cabinet$123";
    QTest::newRow("more fields") << "127.0.0.2;Cabinet$123;v2"
                                 << "Cabinet$123";
    // Empty fields do not count, so the identifier is the second field that has text.
    QTest::newRow("empty field skipped") << "127.0.0.2;;Cabinet$123"
                                         << "Cabinet$123";
    QTest::newRow("address only") << "127.0.0.2"
                                  << "";
}

void TestWifiDevice::identifiers()
{
    QFETCH(QString, deviceString);
    QFETCH(QString, identifier);
    QCOMPARE(wifi_device::deviceIdentifier(deviceString), identifier);
}

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, which lets the flood test look into the
    // previous log before any rotation has created it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's own log handler while it lives.
struct ProgramLog
{
    // qInstallMessageHandler returns the handler it replaces; the destructor puts that one back,
    // so the test framework gets its messages again when the scope ends.
    ProgramLog() : previous(qInstallMessageHandler(myMessageOutput)) {}
    ~ProgramLog() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

// Anyone on the network can send datagrams to the answer port: a flood of large ones, each
// with a line feed that would start a forged entry, leaves the log within its limit, one short
// line per datagram marked as cut.
void TestWifiDevice::datagramFloodKeepsTheLogBounded()
{
    // A log close to its limit, as after long use.
    QVERIFY(QDir().mkpath(LogFile::folder()));
    QByteArray earlier;
    // This line is 100 bytes: 37 of text, 62 dots and the line feed. The loop below therefore
    // leaves between 4000 and 4099 bytes under the limit, few enough for 25 short entries to force
    // a rotation.
    const QByteArray line = "2020-01-01T00:00:00Z - earlier entry " + QByteArray(62, '.') + '\n';
    while (earlier.size() + line.size() <= LogFile::SIZE_LIMIT - 4000)
        earlier += line;
    {
        QFile f(LogFile::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(earlier), qint64(earlier.size()));
    }
    QByteArray datagram = "\n2024-01-01T00:00:00Z - forged entry\n";
    // Since 7 is odd, the low byte of i * 7 runs through all 256 values every 256 steps, so the
    // filler also holds NULs, line feeds and bytes that are not valid text.
    for (int i = datagram.size(); i < 60000; ++i)
        datagram += char(i * 7);
    QCOMPARE(datagram.size(), 60000);

    // Reads both files, older first, because a rotation in the middle of the flood moves the lines
    // counted so far into the previous log.
    const auto logged = []() {
        QList<QByteArray> lines;
        for (const QString& path : {LogFile::previousFilePath(), LogFile::filePath()})
            for (const QByteArray& l : readFile(path).split('\n'))
                if (l.contains("Wrong datagram :"))
                    lines << l;
        return lines;
    };
    constexpr int floods = 25;
    {
        ProgramLog programLog;
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
        for (int i = 0; i < floods; ++i) {
            QCOMPARE(sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), ports.answer),
                     qint64(datagram.size()));
            // Waits for each entry before sending the next datagram; sent in one burst, datagrams
            // of this size could overflow the socket's buffer and be lost.
            QTRY_COMPARE_WITH_TIMEOUT(logged().size(), i + 1, 10000);
        }
    }
    QVERIFY(QFileInfo(LogFile::filePath()).size() <= LogFile::SIZE_LIMIT);
    QVERIFY(QFileInfo(LogFile::previousFilePath()).size() <= LogFile::SIZE_LIMIT);
    // Rotated once, the earlier entries kept whole in the previous log.
    QVERIFY(readFile(LogFile::previousFilePath()).startsWith(earlier));
    // At most 25 * 1000 = 25000 bytes, while a single uncut datagram would already take 60000.
    QVERIFY(QFileInfo(LogFile::filePath()).size() < floods * 1000);
    for (const QByteArray& l : logged()) {
        QVERIFY2(l.size() < 500, l.left(200).constData());
        QVERIFY2(l.endsWith("[cut, 60000 bytes in all]"), l.constData());
    }
    // The line feed in front is the point of the search: the forged text may appear inside an
    // entry, but not at the start of a line.
    for (const QString& path : {LogFile::previousFilePath(), LogFile::filePath()})
        QVERIFY(!readFile(path).contains("\n2024-01-01T00:00:00Z - forged"));
}

QTEST_MAIN(TestWifiDevice)
#include "tst_wifidevice.moc"
