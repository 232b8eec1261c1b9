// The road of a photo set: the phone client of tools/ finds the server, uploads four photos,
// and the photo-set picker hands them to the case record.

#include "mobileappserver.h"
#include "viewer_img_ctx.h"
#include "viewer_img_ctx_form.h"

#include "mobileapptestutil.h"
#include "modalcloser.h"
#include "ownermodes.h"
#include "privatefiles.h"
#include "testhome.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace MobileAppTest;

// Each test gets a home and a running server of its own, made in init and removed in cleanup, so
// no photo folder is left over for the next one.
class TestMobileAppRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discoveryThroughPhoneClient();
    void fourPhotosToTheCaseRecord();
    void noServerAnswering();

private:
    // Runs the phone client without blocking the event loop the server lives in.
    bool runPhoneClient(const QStringList& arguments, QString* out, int* exitCode);

    TestHome* m_home = nullptr;
    MobileAppServer* m_server = nullptr;
    // The port for discovery over UDP. Uploads use the port above it, which freePortPair found
    // free as well.
    int m_port = 0;
};

void TestMobileAppRoad::initTestCase()
{
    // As the program's start: what it writes is its user's alone.
    PrivateFiles::restrictNewFiles();
}

void TestMobileAppRoad::init()
{
    m_home = new TestHome;
    m_port = freePortPair();
    QVERIFY(m_port > 0);
    m_server = new MobileAppServer;
    m_server->setBindAddress(QHostAddress::LocalHost);
    m_server->setPort(m_port);
    m_server->setServerName(QStringLiteral("Cabinet Dupont"));
    m_server->start();
}

void TestMobileAppRoad::cleanup()
{
    // The server goes before the home it works in, the reverse of the order in init.
    delete m_server;
    m_server = nullptr;
    delete m_home;
    m_home = nullptr;
}

// Gives false if python3 is missing, the client takes longer than 60 seconds or it crashes. The
// output and exit code are filled in only once the client has ended.
bool TestMobileAppRoad::runPhoneClient(const QStringList& arguments, QString* out, int* exitCode)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return false;
    // The spy stores the signal's arguments as QVariant, which needs this type to be registered.
    qRegisterMetaType<QProcess::ExitStatus>();
    QProcess client;
    QSignalSpy finished(&client, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    client.start(python, QStringList{QStringLiteral(CHROMALYNE_SOURCE_DIR "/tools/phone-client/phone-client.py"),
                                     QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                     QString::number(m_port)}
                             + arguments);
    // Waiting on the spy runs the event loop, so the server in this same thread can answer the
    // client. A blocking wait on the process would leave both stuck. The second condition accepts
    // a finish recorded before the wait began.
    if (!finished.wait(60000) && finished.isEmpty())
        return false;
    *out = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    *exitCode = client.exitCode();
    return client.exitStatus() == QProcess::NormalExit;
}

void TestMobileAppRoad::discoveryThroughPhoneClient()
{
    QString out;
    int code = -1;
    QVERIFY(runPhoneClient({QStringLiteral("--discover-only")}, &out, &code));
    QCOMPARE(code, 0);
    QCOMPARE(out, QStringLiteral("HuewardServer;Cabinet Dupont"));
}

void TestMobileAppRoad::fourPhotosToTheCaseRecord()
{
    const QStringList names{QStringLiteral("VISAGE"), QStringLiteral("GROSPLAN"), QStringLiteral("ECARTEUR"),
                            QStringLiteral("ECARTEUR2")};
    QStringList arguments{QStringLiteral("--name"), QStringLiteral("Phone of Anna")};
    for (int k = 0; k < 4; ++k) {
        const QString file = m_home->path() + QStringLiteral("/shot%1.jpg").arg(k);
        // Each photo has its own size, 60x40 up to 63x43, so it can be recognised after the upload
        // and the picker.
        QVERIFY(writeFile(file, jpeg(60 + k, 40 + k)));
        arguments << names[k] + QLatin1Char('=') + file;
    }
    QSignalSpy stored(m_server, &MobileAppServer::viewsStored);
    QString out;
    int code = -1;
    QVERIFY(runPhoneClient(arguments, &out, &code));
    QCOMPARE(code, 0);
    // The client may exit before the server has stored the last picture, so its exit code alone is
    // not enough.
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, 20000);
    QCOMPARE(stored.first().at(1).toInt(), 4);

    const QStringList folders = QDir(MobileAppServer::DEFAULT_PATH()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    QVERIFY(folders.first().startsWith(QStringLiteral("Phone of Anna ")));
    // Patient photos: the user's alone.
    QCOMPARE(QDir(MobileAppServer::DEFAULT_PATH() + folders.first()).entryList(QDir::Files).size(), 4);
    VERIFY_OWNER_ONLY(MobileAppServer::DEFAULT_PATH());

    ModalCloser closer;
    // Prepared before the click on pbAdd: a modal box runs its own loop, and this test could no
    // longer press its button.
    closer.clickNext(QStringLiteral("Ok"));
    viewer_img_ctx picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QListWidget* list = picker.form()->listAppliData;
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), folders.first());
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    // List items are drawn in the viewport and visualItemRect is in its coordinates, so the click
    // has to go there and not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(picker.form()->pbAdd, Qt::LeftButton);

    QCOMPARE(sent.count(), 1);
    const auto photos = sent.first().first().value<QList<QByteArray>>();
    QCOMPARE(photos.size(), 4);
    // The photos must come in the order they were sent, not by file name: in name order ECARTEUR,
    // at 62x42, would be first.
    for (int k = 0; k < 4; ++k)
        QCOMPARE(decodedSize(photos[k]), QSize(60 + k, 40 + k));
    // Once the photos are handed over, their folder is removed from the library.
    QVERIFY(!QDir(MobileAppServer::DEFAULT_PATH() + folders.first()).exists());
    QCOMPARE(picker.result(), int(QDialog::Accepted));
}

void TestMobileAppRoad::noServerAnswering()
{
    // With the server stopped the client must give up by itself after its short time-out and
    // report it with exit code 1.
    m_server->stop();
    QString out;
    int code = -1;
    QVERIFY(runPhoneClient({QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--discover-only")}, &out,
                           &code));
    QCOMPARE(code, 1);
}

QTEST_MAIN(TestMobileAppRoad)
#include "tst_mobileapp_road.moc"
