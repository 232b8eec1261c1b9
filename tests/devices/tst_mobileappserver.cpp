/*
 * Tests the server that receives photos from phones, using real sockets on loopback. A phone finds
 * it by a UDP query on one port and then sends a header and photo bytes over TCP to the port
 * above. The server takes the closing of that connection as the end of the upload, then stores the
 * pictures in a folder named after the client and the minute. Each test has a fresh home and
 * server, and the tests cover malformed headers, size, time and count limits, and stopping in the
 * middle of an upload.
 */
#include "mobileappclient.h"
#include "mobileappserver.h"

#include "mobileapptestutil.h"
#include "picturebomb.h"
#include "testhome.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

using namespace MobileAppTest;

namespace {

struct Photo
{
    QString name;
    QByteArray data;
};

// Builds a whole upload: the header fields joined by semicolons, three semicolons as the end mark,
// then the photo bytes without any separator. One photo "abc" from Phone gives
// HuewardSendData;Phone;VISAGE;3;;;abc. The lengths count bytes, since they alone tell the
// receiver where one photo ends and the next begins.
QByteArray upload(const QString& client, const QList<Photo>& photos)
{
    QStringList header{QStringLiteral("HuewardSendData"), client};
    QByteArray body;
    for (const Photo& p : photos) {
        header << p.name << QString::number(p.data.size());
        body += p.data;
    }
    return header.join(QLatin1Char(';')).toUtf8() + ";;;" + body;
}

// Folders of the photo library, by name.
QStringList photoFolders()
{
    // Hidden entries are listed too, so a folder whose name starts with a dot cannot go unnoticed.
    return QDir(MobileAppServer::DEFAULT_PATH())
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// Lets a list of photos be a test data column, which is stored as a QVariant. The macro
// specialises a Qt template and so has to stand outside the namespace.
Q_DECLARE_METATYPE(QList<Photo>)

class TestMobileAppServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void discovery_data();
    void discovery();
    void discoveryBeforeNameIsSet();
    void restartAndStop();

    void uploads_data();
    void uploads();
    void twoUploadsInOneMinuteShareTheFolder();
    void orientationIsApplied();
    void pictureBombs_data();
    void pictureBombs();

    void limits_data();
    void limits();
    void idleConnectionIsClosed();
    void atMostEightUploadsAtOnce();
    void dripFedUploadsClosedAtTheirDeadline();
    void unusableDeadlineSettingKeepsTheDefault_data();
    void unusableDeadlineSettingKeepsTheDefault();

    void cleanPeerName_data();
    void cleanPeerName();
    void localPeers();
    void stopOrDeleteDuringUpload();

private:
    // A new server, started, that reads its settings after `setting` was written.
    void restartWithSetting(const QString& key, const QVariant& value);
    // Sends the bytes as one upload and waits until the server is done with it.
    bool send(const QByteArray& bytes, bool closeAfter = true);

    TestHome* m_home = nullptr;
    MobileAppServer* m_server = nullptr;
    // The UDP discovery port; the tests connect to m_port + 1 for uploads.
    int m_port = 0;
};

void TestMobileAppServer::init()
{
    m_home = new TestHome;
    m_port = freePortPair();
    QVERIFY(m_port > 0);
    m_server = new MobileAppServer;
    // Bound to loopback, so the tests neither reach nor answer other machines on the network.
    m_server->setBindAddress(QHostAddress::LocalHost);
    m_server->setPort(m_port);
    m_server->start();
    // The ports were free when they were picked, but another program may have taken one since.
    // Checking here tells that apart from a failure in the test itself.
    QVERIFY(m_server->isUdpBound());
    QVERIFY(m_server->isTcpListening());
}

void TestMobileAppServer::cleanup()
{
    delete m_server;
    m_server = nullptr;
    delete m_home;
    m_home = nullptr;
}

// Limits and the server name set on the old server are lost, so a test has to call setClientLimits
// after this and not before.
void TestMobileAppServer::restartWithSetting(const QString& key, const QVariant& value)
{
    // The old server must go first to release both ports, since the new one binds the same
    // numbers.
    delete m_server;
    // The temporary QSettings object is destroyed at the end of this statement and writes the
    // value out, before the new server is constructed.
    QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).setValue(key, value);
    m_server = new MobileAppServer;
    m_server->setBindAddress(QHostAddress::LocalHost);
    m_server->setPort(m_port);
    m_server->start();
    QVERIFY(m_server->isTcpListening());
}

bool TestMobileAppServer::send(const QByteArray& bytes, bool closeAfter)
{
    // Created before the connection, so the signal cannot be missed however early it comes.
    QSignalSpy handled(m_server, &MobileAppServer::uploadHandled);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    if (!socket.waitForConnected(10000))
        return false;
    // The bytes are only queued here. They leave while the event loop runs in the wait below,
    // which is also when the server in this thread reads them.
    socket.write(bytes);
    if (closeAfter)
        socket.disconnectFromHost();
    // The wait looks for a new signal and would miss one recorded earlier, so the count is checked
    // as well. A refused or malformed upload also counts as handled; the caller has to look at
    // what was stored.
    return handled.wait(20000) || handled.count() == 1;
}

void TestMobileAppServer::discovery_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    // The word must stand at the very start with the same letter case, and anything may follow it.
    QTest::newRow("exact word") << QByteArray("SearchHuewardServer") << true;
    QTest::newRow("text after the word") << QByteArray("SearchHuewardServer;v2.1") << true;
    // The lengths are given because the literals hold zero bytes: 19 letters, the zero and 4 more
    // make 24. Without them the datagram would end at the zero and this would repeat the first
    // row.
    QTest::newRow("zero byte after the word") << QByteArray("SearchHuewardServer\0junk", 24) << true;
    QTest::newRow("other letter case") << QByteArray("searchhuewardserver") << false;
    QTest::newRow("word not at the start") << QByteArray("xSearchHuewardServer") << false;
    QTest::newRow("zero byte inside the word") << QByteArray("Search\0HuewardServer", 20) << false;
    QTest::newRow("empty datagram") << QByteArray() << false;
}

void TestMobileAppServer::discovery()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    m_server->setServerName(QStringLiteral("Cabinet Dupré"));

    // One socket sends both queries and collects both replies, so the replies can be counted
    // together.
    QUdpSocket phone;
    QVERIFY(phone.bind(QHostAddress(QHostAddress::LocalHost), 0));
    phone.writeDatagram(datagram, QHostAddress::LocalHost, quint16(m_port));
    // A plain query behind it: its reply is the only other one that may come.
    phone.writeDatagram("SearchHuewardServer", QHostAddress::LocalHost, quint16(m_port));

    const QByteArray expected = QString::fromUtf8("HuewardServer;Cabinet Dupré").toUtf8();
    QList<QByteArray> replies;
    // Retrying runs the event loop, which is how the server gets to answer. The replies are
    // gathered across the attempts, so one that came early is not lost.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            while (phone.hasPendingDatagrams()) {
                QByteArray reply(int(phone.pendingDatagramSize()), '\0');
                phone.readDatagram(reply.data(), reply.size());
                replies << reply;
            }
            return replies.size() >= (answered ? 2 : 1);
        }(),
        10000);
    // A short extra wait catches a reply too many. For a query that must go unanswered, just the
    // reply to the plain one may be present.
    QTest::qWait(50);
    while (phone.hasPendingDatagrams()) {
        QByteArray reply(int(phone.pendingDatagramSize()), '\0');
        phone.readDatagram(reply.data(), reply.size());
        replies << reply;
    }
    QList<QByteArray> expectedReplies{expected};
    if (answered)
        expectedReplies << expected;
    QCOMPARE(replies, expectedReplies);
}

void TestMobileAppServer::discoveryBeforeNameIsSet()
{
    // Until a name is set, the reply carries a default one, so a phone still finds the server.
    QCOMPARE(m_server->getServerList(), QByteArray("HuewardServer;Default server name"));
    QUdpSocket phone;
    QVERIFY(phone.bind(QHostAddress(QHostAddress::LocalHost), 0));
    phone.writeDatagram("SearchHuewardServer", QHostAddress::LocalHost, quint16(m_port));
    QTRY_VERIFY_WITH_TIMEOUT(phone.hasPendingDatagrams(), 10000);
    QByteArray reply(int(phone.pendingDatagramSize()), '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    phone.readDatagram(reply.data(), reply.size(), &from, &fromPort);
    QCOMPARE(reply, QByteArray("HuewardServer;Default server name"));
    // The reply has to come from the discovery port itself, as the phone sent its query there.
    QCOMPARE(int(fromPort), m_port);
}

void TestMobileAppServer::restartAndStop()
{
    // Starting a server that already runs must leave both sockets open and working, which the
    // upload below confirms.
    m_server->start();
    QVERIFY(m_server->isUdpBound());
    QVERIFY(m_server->isTcpListening());
    QVERIFY(send(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(20, 10)}})));
    QCOMPARE(photoFolders().size(), 1);

    m_server->stop();
    QVERIFY(!m_server->isUdpBound());
    QVERIFY(!m_server->isTcpListening());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    // After stop() nothing listens on the upload port any more, so the connection fails.
    QVERIFY(!socket.waitForConnected(3000));
}

void TestMobileAppServer::uploads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("folderClient"); // empty: no folder is made
    QTest::addColumn<QStringList>("files");    // "NAME WxH" of every stored file
    QTest::addColumn<QStringList>("logLines");

    const QByteArray face = jpeg(64, 48);
    const QByteArray smile = jpeg(32, 40);

    QTest::newRow("valid JPEG") << upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), face}})
                                << QStringLiteral("Phone") << QStringList{QStringLiteral("VISAGE 64x48")}
                                << QStringList{QStringLiteral("Client name is Phone"),
                                               QStringLiteral("Read image VISAGE length is %1").arg(face.size()),
                                               QStringLiteral("true")};
    // The three bytes are all there, so the folder is made, but they do not decode and no file is
    // written.
    QTest::newRow("bytes that are no picture")
        << upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), QByteArray("abc")}}) << QStringLiteral("Phone")
        << QStringList() << QStringList{QStringLiteral("Read image VISAGE length is 3"), QStringLiteral("false")};
    // A header needs at least the word, a client, a photo name and its length. With the length
    // missing nothing is stored, even though picture bytes follow.
    QTest::newRow("three fields") << QByteArray("HuewardSendData;Phone;VISAGE;;;") + face << QString() << QStringList()
                                  << QStringList{QStringLiteral("Invalid query data : missing fields")};
    // The twelve bytes at the end are what a lenient reader would take "12a" to mean. The length
    // must be refused as a whole, while the photo before it is kept.
    QTest::newRow("length 12a for the second photo")
        << QByteArray("HuewardSendData;Phone;VISAGE;") + QByteArray::number(face.size()) + ";GROSPLAN;12a;;;" + face
               + "123456789012"
        << QStringLiteral("Phone") << QStringList{QStringLiteral("VISAGE 64x48")}
        << QStringList{QStringLiteral("Invalid file size")};
    QTest::newRow("wrong prefix") << QByteArray("HuewardSendDat;Phone;VISAGE;") + QByteArray::number(face.size())
                                         + ";;;" + face
                                  << QString() << QStringList()
                                  << QStringList{QStringLiteral("Invalid query data"),
                                                 QStringLiteral("Invalid query data : missing fields")};
    QTest::newRow("prefix in other letter case")
        << QByteArray("huewardsenddata;Phone;VISAGE;") + QByteArray::number(face.size()) + ";;;" + face << QString()
        << QStringList() << QStringList{QStringLiteral("Invalid query data")};
    QTest::newRow("no end marker") << QByteArray("HuewardSendData;Phone;VISAGE;10;") << QString() << QStringList()
                                   << QStringList{QStringLiteral("Invalid query data : missing fields")};
    // The end mark at byte 0 leaves an empty header, and the text after it must not be read as a
    // second one.
    QTest::newRow("end marker at the first byte")
        << QByteArray(";;;HuewardSendData;Phone;VISAGE;3;;;abc") << QString() << QStringList()
        << QStringList{QStringLiteral("Invalid query data : missing fields")};
    QTest::newRow("client a/b") << upload(QStringLiteral("a/b"), {{QStringLiteral("VISAGE"), face}})
                                << QStringLiteral("a_b") << QStringList{QStringLiteral("VISAGE 64x48")}
                                << QStringList();
    // The slashes become underscores, so a name with a path in it stays a single file name inside
    // the client's folder.
    QTest::newRow("photo name with a path")
        << upload(QStringLiteral("Phone"), {{QStringLiteral("../../evil"), face}}) << QStringLiteral("Phone")
        << QStringList{QStringLiteral(".._.._evil 64x48")} << QStringList();
    // Replacing separators would leave ".." as it is, and that names the parent folder, so a
    // fallback is used.
    QTest::newRow("photo name .. gets a fallback")
        << upload(QStringLiteral("Phone"), {{QStringLiteral(".."), face}}) << QStringLiteral("Phone")
        << QStringList{QStringLiteral("photo 64x48")} << QStringList();
    QTest::newRow("empty client name gets a fallback")
        << upload(QString(), {{QStringLiteral("VISAGE"), face}}) << QStringLiteral("Telephone")
        << QStringList{QStringLiteral("VISAGE 64x48")} << QStringList();
    QTest::newRow("UTF-8 client name") << upload(QStringLiteral("Téléphone d'Anaïs"),
                                                 {{QStringLiteral("VISAGE"), face}})
                                       << QStringLiteral("Téléphone d'Anaïs")
                                       << QStringList{QStringLiteral("VISAGE 64x48")} << QStringList();
    // The last ten bytes of the second photo are missing. The first is complete and is kept; the
    // cut one is not stored.
    QTest::newRow("second photo cut short")
        << upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), face}, {QStringLiteral("GROSPLAN"), smile}})
               .chopped(10)
        << QStringLiteral("Phone") << QStringList{QStringLiteral("VISAGE 64x48")}
        << QStringList{QStringLiteral("Invalid file size")};
    // One missing byte is enough to refuse the photo. As no complete photo came before it, no
    // folder is made either.
    QTest::newRow("first photo cut short")
        << upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), face}}).chopped(1) << QString() << QStringList()
        << QStringList{QStringLiteral("Invalid file size")};
    QTest::newRow("negative length") << QByteArray("HuewardSendData;Phone;VISAGE;-3;;;abc") << QString()
                                     << QStringList() << QStringList{QStringLiteral("Invalid file size")};
    // Twenty nines exceed the largest 64-bit number, about 1.8 * 10^19, so the conversion has to
    // report failure and not wrap to some usable length.
    QTest::newRow("length beyond 64 bits")
        << QByteArray("HuewardSendData;Phone;VISAGE;99999999999999999999;;;abc") << QString() << QStringList()
        << QStringList{QStringLiteral("Invalid file size")};
    // A name at the end with no length is ignored, and the complete pair before it is still
    // stored.
    QTest::newRow("two photos, last name without length")
        << QByteArray("HuewardSendData;Phone;VISAGE;") + QByteArray::number(face.size()) + ";GROSPLAN;;;" + face
        << QStringLiteral("Phone") << QStringList{QStringLiteral("VISAGE 64x48")} << QStringList();
    // The text is cut at the zero byte, which leaves just the word and the client name. The length
    // 37 keeps the bytes after the zero in the upload.
    QTest::newRow("zero byte ends the header")
        << QByteArray("HuewardSendData;Phone\0;VISAGE;3;;;abc", 37) << QString() << QStringList()
        << QStringList{QStringLiteral("Invalid query data : missing fields")};
    // The files are listed by name, so the order here differs from the one sent. The sizes prove
    // that each name got its own part of the body.
    QTest::newRow("four photos in header order")
        << upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(10, 11)},
                                            {QStringLiteral("GROSPLAN"), jpeg(12, 13)},
                                            {QStringLiteral("ECARTEUR"), jpeg(14, 15)},
                                            {QStringLiteral("ECARTEUR2"), jpeg(16, 17)}})
        << QStringLiteral("Phone")
        << QStringList{QStringLiteral("ECARTEUR 14x15"), QStringLiteral("ECARTEUR2 16x17"),
                       QStringLiteral("GROSPLAN 12x13"), QStringLiteral("VISAGE 10x11")}
        << QStringList();
}

void TestMobileAppServer::uploads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, folderClient);
    QFETCH(QStringList, files);
    QFETCH(QStringList, logLines);

    // In place before the upload starts, so that it records what the server logs while reading it.
    LogCapture log;
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(send(bytes));
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList folders = photoFolders();
    if (folderClient.isEmpty()) {
        QVERIFY2(folders.isEmpty(), qPrintable(folders.join(QLatin1Char(','))));
    } else {
        QCOMPARE(folders.size(), 1);
        const QString folder = folders.first();
        QVERIFY2(folder.startsWith(folderClient + QLatin1Char(' ')), qPrintable(folder));
        const QDateTime stamp =
            QDateTime::fromString(folder.mid(folderClient.size() + 1), QStringLiteral("hh.mm-dd.MM.yyyy"));
        QVERIFY2(stamp.isValid(), qPrintable(folder));
        // The folder name has no seconds, so the stamp may lie up to a minute before the upload:
        // one received at 14:05:42 is stamped 14:05, which reads back as 14:05:00.
        QVERIFY(stamp >= before.addSecs(-60) && stamp <= after);

        QStringList stored;
        const QDir dir(MobileAppServer::DEFAULT_PATH() + folder);
        for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QVERIFY2(f.endsWith(QLatin1String(".jpg")), qPrintable(f));
            // Naming the format makes the load fail for a file that is called .jpg but is not one.
            const QImage picture(dir.filePath(f), "JPG");
            QVERIFY2(!picture.isNull(), qPrintable(f));
            stored << QStringLiteral("%1 %2x%3").arg(f.chopped(4)).arg(picture.width()).arg(picture.height());
        }
        QCOMPARE(stored, files);
    }
    // Nothing lands outside the library.
    QCOMPARE(QDir(m_home->chromalyneDocuments()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             folderClient.isEmpty() && !QDir(MobileAppServer::DEFAULT_PATH()).exists()
                 ? QStringList()
                 : QStringList{QStringLiteral("MobileData")});
    // Only the listed lines are required, so a row may leave out others the server writes.
    for (const QString& line : logLines)
        QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral(" not in: ") + log.all().join(QLatin1Char('|'))));
}

void TestMobileAppServer::twoUploadsInOneMinuteShareTheFolder()
{
    // The folder name changes with the minute, so an attempt during which the minute turned proves
    // nothing and is repeated.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString minute = QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
        // The same photo name is sent twice with different sizes, which shows which of the two
        // stays.
        QVERIFY(send(upload(QStringLiteral("Phone"),
                            {{QStringLiteral("VISAGE"), jpeg(40, 30)}, {QStringLiteral("VISAGE"), jpeg(24, 18)}})));
        QVERIFY(send(upload(QStringLiteral("Phone"), {{QStringLiteral("GROSPLAN"), jpeg(20, 22)}})));
        if (QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy")) != minute) {
            // Folders of the spoilt attempt have to go, or the next one would find more than its
            // own.
            QDir(MobileAppServer::DEFAULT_PATH()).removeRecursively();
            continue; // the minute turned between the uploads
        }
        QCOMPARE(photoFolders(), QStringList{QStringLiteral("Phone ") + minute});
        const QDir dir(MobileAppServer::DEFAULT_PATH() + photoFolders().first());
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("GROSPLAN.jpg"), QStringLiteral("VISAGE.jpg")}));
        // The photo sent twice keeps the later picture.
        QCOMPARE(QImage(dir.filePath(QStringLiteral("VISAGE.jpg"))).size(), QSize(24, 18));
        return;
    }
    QFAIL("the minute turned at every attempt");
}

// A JPEG whose EXIF block says "rotate 90 degrees clockwise to display".
static QByteArray withOrientation(const QByteArray& jpegBytes, quint16 orientation)
{
    // A big-endian TIFF header whose last four bytes say that the directory starts at offset 8,
    // right behind it.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                   // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    // The value field is four bytes wide and a SHORT fills the first two, so two zero bytes
    // complete it.
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload
    // plus 2 give 34.
    const int length = payload.size() + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    // The block goes right behind the two-byte start marker, and the picture data after it stays
    // unchanged.
    return jpegBytes.left(2) + app1 + jpegBytes.mid(2);
}

void TestMobileAppServer::orientationIsApplied()
{
    const QByteArray sideways = withOrientation(jpeg(80, 20), 6);
    // fromData does not apply the orientation, so the sent picture still measures 80x20. Otherwise
    // the check at the end would prove nothing about the server.
    QCOMPARE(QImage::fromData(sideways, "JPG").size(), QSize(80, 20));
    QVERIFY(send(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), sideways}})));
    QCOMPARE(photoFolders().size(), 1);
    const QString file = MobileAppServer::DEFAULT_PATH() + photoFolders().first() + QStringLiteral("/VISAGE.jpg");
    // Orientation 6 means a quarter turn, so width and height change places in the stored file.
    QCOMPARE(QImage(file).size(), QSize(20, 80));
}

void TestMobileAppServer::pictureBombs_data()
{
    QTest::addColumn<QList<Photo>>("photos");
    QTest::addColumn<QStringList>("files"); // empty: the upload is refused, nothing is made
    const QByteArray face = jpeg(64, 48);
    // Decoded at four bytes per pixel this would need 20000 * 20000 * 4 bytes, about 1.6 GB.
    QTest::newRow("20000 x 20000") << QList<Photo>{{QStringLiteral("VISAGE"), PictureBomb::jpeg(20000, 20000)}}
                                   << QStringList();
    QTest::newRow("40000 x 40000") << QList<Photo>{{QStringLiteral("VISAGE"), PictureBomb::jpeg(40000, 40000)}}
                                   << QStringList();
    // One oversized picture refuses the whole upload, including the real photos before and after
    // it.
    QTest::newRow("beside real photos") << QList<Photo>{{QStringLiteral("VISAGE"), face},
                                                        {QStringLiteral("GROSPLAN"), PictureBomb::jpeg(40000, 40000)},
                                                        {QStringLiteral("ECARTEUR"), face}}
                                        << QStringList();
    // A long side of 8000 is still accepted, so the limit does not turn away pictures up to that
    // size.
    QTest::newRow("at the side bound") << QList<Photo>{{QStringLiteral("VISAGE"), PictureBomb::jpeg(8000, 8)}}
                                       << QStringList{QStringLiteral("VISAGE 8000x8")};
}

void TestMobileAppServer::pictureBombs()
{
    QFETCH(QList<Photo>, photos);
    QFETCH(QStringList, files);
    // The bytes sent are few, so a large growth in memory could only come from decoding them.
    for (const Photo& p : photos)
        QVERIFY(p.data.size() < 1000);
    LogCapture log;
    // Created before the upload, so that the growth is measured from the state just before it.
    const PictureBomb::PeakGrowth peak;
    QVERIFY(send(upload(QStringLiteral("Phone"), photos)));
    const qint64 growth = peak.bytes();
    QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));

    if (files.isEmpty()) {
        // Not even the library folder.
        QVERIFY(!QDir(MobileAppServer::DEFAULT_PATH()).exists());
        QVERIFY(log.contains(QStringLiteral("Upload refused, nothing stored")));
        // Each photo of a refused upload is reported as not stored, also the ones that would have
        // been fine alone.
        QCOMPARE(log.all().count(QStringLiteral("false")), photos.size());
        QVERIFY(!log.contains(QStringLiteral("true")));
        return;
    }
    QCOMPARE(photoFolders().size(), 1);
    const QDir dir(MobileAppServer::DEFAULT_PATH() + photoFolders().first());
    QStringList stored;
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
        const QImage picture(dir.filePath(f));
        stored << QStringLiteral("%1 %2x%3").arg(f.chopped(4)).arg(picture.width()).arg(picture.height());
    }
    QCOMPARE(stored, files);
}

void TestMobileAppServer::limits_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("photoBytes");
    QTest::addColumn<bool>("stored");
    // The header of these uploads takes about 40 bytes.
    QTest::newRow("just below the cap") << qint64(200000) << 150000 << true;
    QTest::newRow("above the cap") << qint64(200000) << 250000 << false;
}

void TestMobileAppServer::limits()
{
    QFETCH(qint64, maxBytes);
    QFETCH(int, photoBytes);
    QFETCH(bool, stored);
    // The idle time is long enough not to matter, so the byte limit alone decides the outcome.
    m_server->setClientLimits(maxBytes, 30000);

    // A JPEG padded with trailing bytes that decoders ignore, to reach the wanted size.
    QByteArray photo = jpeg(50, 50);
    // The photo without padding has to be smaller than photoBytes, as the difference is the number
    // of bytes added.
    photo += QByteArray(photoBytes - photo.size(), '\0');
    QVERIFY(send(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), photo}})));
    QCOMPARE(photoFolders().size(), stored ? 1 : 0);
}

void TestMobileAppServer::idleConnectionIsClosed()
{
    // The usual byte limit stays, and just the idle time is cut to 300 milliseconds.
    m_server->setClientLimits(MobileAppClient::MAX_UPLOAD_BYTES, 300);
    QSignalSpy handled(m_server, &MobileAppServer::uploadHandled);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    QVERIFY(socket.waitForConnected(10000));
    // The upload is complete, but the server cannot know this until the phone closes the
    // connection. It must not store on a time-out.
    socket.write(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(30, 30)}}));
    // Never closed by the phone: the server gives up and stores nothing.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 1, 10000);
    QVERIFY(photoFolders().isEmpty());
    // The slot has to be given back, or idle phones would use up the places one by one.
    QCOMPARE(m_server->activeUploads(), 0);
}

void TestMobileAppServer::atMostEightUploadsAtOnce()
{
    QList<QTcpSocket*> open;
    for (int i = 0; i < MobileAppServer::MAX_CONCURRENT_UPLOADS; ++i) {
        // Owned by the test object as well, so the sockets are still freed if a check returns
        // early.
        auto* s = new QTcpSocket(this);
        s->connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
        QVERIFY(s->waitForConnected(10000));
        open << s;
    }
    // A connected socket only means that the system took the connection. The server picks it up in
    // its event loop, so the count is awaited before the extra one is tried.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->activeUploads(), MobileAppServer::MAX_CONCURRENT_UPLOADS, 10000);

    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    QVERIFY(extra.waitForConnected(10000));
    // The extra connection is closed by the server and is not kept waiting; those already open
    // stay untouched.
    QTRY_COMPARE_WITH_TIMEOUT(extra.state(), QAbstractSocket::UnconnectedState, 10000);
    for (QTcpSocket* s : open)
        QCOMPARE(s->state(), QAbstractSocket::ConnectedState);

    // The first of them still completes its upload; a place is free again afterwards.
    QSignalSpy stored(m_server, &MobileAppServer::viewsStored);
    open.first()->write(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(10, 10)}}));
    open.first()->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->activeUploads(), MobileAppServer::MAX_CONCURRENT_UPLOADS - 1, 10000);
    // Deleting the remaining sockets closes them without a byte sent, and their slots must be
    // freed as well.
    qDeleteAll(open);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->activeUploads(), 0, 20000);
}

void TestMobileAppServer::dripFedUploadsClosedAtTheirDeadline()
{
    // The drip comes far more often than the idle time runs out, so the idle limit never strikes,
    // and the deadline is well beyond it. Just the deadline can then close these connections.
    constexpr int idleMs = 1000, deadlineMs = 3000, dripMs = 100;
    restartWithSetting(QStringLiteral("MobileApp/uploadDeadlineMs"), deadlineMs);
    // Set after the restart, since the limits belong to the new server object.
    m_server->setClientLimits(MobileAppClient::MAX_UPLOAD_BYTES, idleMs);
    LogCapture log;
    QSignalSpy handled(m_server, &MobileAppServer::uploadHandled);

    // Each peer sends a whole upload but never closes: parsed at the deadline, it would be stored.
    QElapsedTimer clock;
    // Started before the first connection, so the measured time includes the whole life of every
    // upload.
    clock.start();
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < MobileAppServer::MAX_CONCURRENT_UPLOADS; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* peer = peers.back().get();
        peer->connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
        QVERIFY(peer->waitForConnected(10000));
        peer->write(upload(QStringLiteral("Drip %1").arg(i), {{QStringLiteral("VISAGE"), jpeg(16, 16)}}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->activeUploads(), MobileAppServer::MAX_CONCURRENT_UPLOADS, 10000);
    // Declared after peers and therefore destroyed before it, so the timer cannot fire on sockets
    // that are gone.
    QTimer drip;
    connect(&drip, &QTimer::timeout, this, [&peers]() {
        for (const auto& peer : peers)
            if (peer->state() == QAbstractSocket::ConnectedState)
                peer->write(" ", 1);
    });
    drip.start(dripMs);

    // Well past the idle time-out every slot is still held: another upload is turned away.
    QTest::qWait(idleMs * 3 / 2);
    QCOMPARE(handled.count(), 0);
    for (const auto& peer : peers)
        QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    QVERIFY(refused.waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(refused.state(), QAbstractSocket::UnconnectedState, 10000);

    // The deadline closes them all, stores nothing and says so once for each.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), MobileAppServer::MAX_CONCURRENT_UPLOADS, deadlineMs * 3);
    // Qt's coarse timers may fire up to 5 percent early, so 2850 of the 3000 milliseconds are
    // enough.
    QVERIFY2(clock.elapsed() >= deadlineMs * 95 / 100, qPrintable(QString::number(clock.elapsed())));
    for (const auto& peer : peers)
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 10000);
    drip.stop();
    QCOMPARE(m_server->activeUploads(), 0);
    // One line for each connection: fewer would mean some ended for another reason, more that one
    // was reported twice.
    QCOMPARE(log.all().count(QStringLiteral("Upload not finished in time, connection closed")),
             MobileAppServer::MAX_CONCURRENT_UPLOADS);
    QVERIFY(photoFolders().isEmpty());

    // A real upload gets a slot again and is stored.
    QVERIFY(send(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(30, 20)}})));
    QCOMPARE(photoFolders().size(), 1);
    QVERIFY(photoFolders().first().startsWith(QStringLiteral("Phone ")));
}

void TestMobileAppServer::unusableDeadlineSettingKeepsTheDefault_data()
{
    QTest::addColumn<QVariant>("value");
    // Text that is not a number and a deadline of 0 must both be ignored, as neither leaves a
    // phone time to send.
    QTest::newRow("not a number") << QVariant(QStringLiteral("soon"));
    QTest::newRow("zero") << QVariant(0);
}

void TestMobileAppServer::unusableDeadlineSettingKeepsTheDefault()
{
    QFETCH(QVariant, value);
    restartWithSetting(QStringLiteral("MobileApp/uploadDeadlineMs"), value);
    QSignalSpy stored(m_server, &MobileAppServer::viewsStored);
    const QByteArray bytes = upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(30, 20)}});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    QVERIFY(socket.waitForConnected(10000));
    // In two parts with a pause: a deadline of no time would have closed the upload meanwhile.
    socket.write(bytes.left(bytes.size() / 2));
    QTest::qWait(200);
    socket.write(bytes.mid(bytes.size() / 2));
    socket.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, 20000);
    // The second argument of the signal is the number of photos stored.
    QCOMPARE(stored.first().at(1).toInt(), 1);
}

void TestMobileAppServer::cleanPeerName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("iPhone de Marc") << QStringLiteral("iPhone de Marc");
    // Slash, backslash and colon each become an underscore, so no character that separates paths
    // is left.
    QTest::newRow("separators") << QStringLiteral("a/b\\c:d") << QStringLiteral("a_b_c_d");
    QTest::newRow("trimmed") << QStringLiteral("  x  ") << QStringLiteral("x");
    // Control characters are removed and not replaced, so nothing marks the place where they
    // stood.
    QTest::newRow("control characters dropped") << QStringLiteral("a\nb\tc\x01") << QStringLiteral("abc");
    QTest::newRow("empty") << QString() << QStringLiteral("fallback");
    // Blanks are trimmed before the test for an empty name, so this ends in the fallback too.
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("fallback");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("fallback");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("fallback");
    QTest::newRow("long") << QString(300, QLatin1Char('x'))
                          << QString(MobileAppServer::MAX_NAME_CHARS, QLatin1Char('x'));
    // An é takes two bytes in UTF-8. This row shows that a name cut by characters still fits a
    // limit counted in bytes.
    QTest::newRow("long, wide characters")
        << QString(300, QChar(0x00e9)) << QString(MobileAppServer::MAX_NAME_CHARS, QChar(0x00e9));
}

void TestMobileAppServer::cleanPeerName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString cleaned = MobileAppServer::cleanPeerName(name, QStringLiteral("fallback"));
    QCOMPARE(cleaned, expected);
    // File systems commonly allow 255 bytes for a name. A folder adds a blank and the 16-character
    // time stamp, which makes 17, and a file adds the 4 of ".jpg"; the sum covers both.
    QVERIFY(cleaned.toUtf8().size() + 17 + 4 <= 255);
}

void TestMobileAppServer::localPeers()
{
    QVERIFY(MobileAppServer::isLocalPeer(QHostAddress::LocalHost));
    QVERIFY(MobileAppServer::isLocalPeer(QHostAddress::LocalHostIPv6));
    // An IPv4 address written in IPv6 form, as a socket that serves both kinds reports an IPv4
    // peer.
    QVERIFY(MobileAppServer::isLocalPeer(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
    // A program on this machine may connect through any of its own addresses, not just loopback,
    // so each of them has to count as local.
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        QVERIFY2(MobileAppServer::isLocalPeer(own), qPrintable(own.toString()));
    // Documentation ranges: on no interface of a test machine.
    QVERIFY(!MobileAppServer::isLocalPeer(QHostAddress(QStringLiteral("203.0.113.7"))));
    QVERIFY(!MobileAppServer::isLocalPeer(QHostAddress(QStringLiteral("2001:db8::7"))));
}

void TestMobileAppServer::stopOrDeleteDuringUpload()
{
    // An upload still open when the server stops is lost, and its client is released.
    QSignalSpy handled(m_server, &MobileAppServer::uploadHandled);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    QVERIFY(first.waitForConnected(10000));
    first.write(upload(QStringLiteral("Phone"), {{QStringLiteral("VISAGE"), jpeg(20, 20)}}));
    // Waits until the server has taken the connection up, or stop() would have no upload to end.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->activeUploads(), 1, 10000);
    m_server->stop();
    // The signal also comes for an upload that was lost, so whoever waits for it is not left
    // hanging.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 1, 10000);
    QCOMPARE(m_server->activeUploads(), 0);
    // The client objects may go a little later than stop() returns, so their removal is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->findChildren<MobileAppClient*>().isEmpty(), 10000);

    // Deleting a running server with an upload open takes its clients with it.
    m_server->start();
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
    QVERIFY(second.waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->activeUploads(), 1, 10000);
    delete m_server;
    // Keeps cleanup() from deleting the server a second time.
    m_server = nullptr;
    // The phone's end must see the connection close, and neither of the two interrupted uploads
    // may leave a folder.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(photoFolders().isEmpty());
}

QTEST_MAIN(TestMobileAppServer)
#include "tst_mobileappserver.moc"
