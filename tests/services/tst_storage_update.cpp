// The software download with its progress dialog, against the test object store.
#include "noticerecorder.h"
#include "storetestenv.h"
#include "testhome.h"
#include "updatedialog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace StoreTestEnv;

namespace {
// Downloads software packages with getUpdateSoftFromStore() and judges the return value, the
// target folder, the notices shown and the progress dialog. Typically a test publishes a package
// and its signature first, then creates the client and starts the download. That call returns only
// when the download is over but keeps events running, so a QTimer started beforehand can look at
// the dialog or click in it meanwhile. The helper here finds the visible dialog among the
// top-level windows and gives null when there is none, which also shows that the dialog is gone
// afterwards.
updateDialog* shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<updateDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Hidden entries are listed too, so a temporary file left behind in the folder is noticed.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

class TestStorageUpdate : public QObject
{
    Q_OBJECT
    const QString bucket = STORAGE_tools::SOFTWARE_BUCKET;

    // Byte i is i * 131 modulo 251: 0, 131, 11 and so on. The pattern repeats after 251 bytes,
    // which does not divide the usual block sizes, so a lost or swapped block changes the content.
    static QByteArray package(int size = 64 * 1024)
    {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char((i * 131) % 251);
        return b;
    }
    // Publishes a package as the service does: the file and its detached signature.
    static void publish(const QString& name, const QByteArray& data, const QByteArray& signedData)
    {
        // A failing QVERIFY leaves just this helper; the calling test goes on, though it is
        // already marked as failed.
        QVERIFY(putObject(STORAGE_tools::SOFTWARE_BUCKET, name, data));
        // signedData is a separate argument so that a signature can be published that does not fit
        // the package.
        QVERIFY(putObject(STORAGE_tools::SOFTWARE_BUCKET, name + ".sig",
                          signWithPem(env("CHROMALYNE_TEST_UPDATE_KEY"), signedData)));
    }

private slots:
    void initTestCase()
    {
        const QString why = missing();
        if (!why.isEmpty())
            QFAIL(qPrintable(why));
    }

    void authenticPackageIsWritten_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << "";
        QTest::newRow("chunked answer") << "chunked~";
    }
    void authenticPackageIsWritten()
    {
        QFETCH(QString, prefix);
        TestHome home;
        configure();
        QTemporaryDir folder;
        const QString name = prefix + unique("Chromalyne") + ".zip";
        const QByteArray data = package();
        publish(name, data, data);
        // An older file of that name is replaced whole.
        {
            QFile old(folder.path() + "/" + name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The older file is twice as long, 131072 bytes against 65536, so a tail left over
            // from it would show.
            old.write(QByteArray(data.size() * 2, 'o'));
        }
        NoticeRecorder notices;
        STORAGE_tools client;
        QVERIFY(client.getUpdateSoftFromStore(name, folder.path()));
        QVERIFY(notices.texts().isEmpty());
        QFile f(folder.path() + "/" + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data);
        // Neither the signature nor a temporary file may stay beside the package.
        QCOMPARE(entries(folder.path()), QStringList{name});
        QVERIFY(!shownDialog());
    }

    void nameFromCloudStaysInFolder()
    {
        TestHome home;
        configure();
        QTemporaryDir parent;
        const QString folder = parent.path() + "/chosen";
        QVERIFY(QDir().mkpath(folder));
        const QString leaf = unique("pkg") + ".zip";
        const QString name = "sub/" + leaf;
        const QByteArray data = package(1000);
        publish(name, data, data);
        STORAGE_tools client;
        // The package is stored under the name with sub/ but written under its last part. The
        // check on the parent below shows that no folder was made beside the chosen one.
        QVERIFY(client.getUpdateSoftFromStore(name, folder));
        QCOMPARE(entries(folder), QStringList{leaf});
        QCOMPARE(entries(parent.path()), QStringList{"chosen"});
        // The last part of a/.. is .., which would name the parent folder; the empty name has no
        // last part to write to.
        for (const QString& bad : {QString(".."), QString("a/.."), QString(""), QString("x\ny")})
            QVERIFY2(!client.getUpdateSoftFromStore(bad, folder), qPrintable(bad));
        QCOMPARE(entries(folder), QStringList{leaf});
    }

    void progressIsShown()
    {
        TestHome home;
        configure();
        QTemporaryDir folder;
        const QString name = "slow~" + unique("pkg") + ".zip";
        const QByteArray data = package(200 * 1024);
        publish(name, data, data);
        QStringList labels;
        QString fileLabel;
        QTimer watch;
        // Runs inside the download call, every 10 ms. The labels are found by object name, so
        // renaming them in the dialog breaks this test.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (updateDialog* d = shownDialog()) {
                fileLabel = d->findChild<QLabel*>("fileLabel")->text();
                const QString t = d->findChild<QLabel*>("progressLabel")->text();
                if (labels.isEmpty() || labels.last() != t)
                    labels << t;
            }
        });
        watch.start(10);
        STORAGE_tools client;
        QVERIFY(client.getUpdateSoftFromStore(name, folder.path()));
        watch.stop();
        QCOMPARE(fileLabel, "Téléchargement du fichier : " + name);
        // Matches 1 to 99 but neither 0 nor 100, so progress must have been shown while the
        // download was under way.
        const QRegularExpression midway("^Avancement : ([1-9]|[1-9][0-9])%$");
        QVERIFY2(!labels.filter(midway).isEmpty(), qPrintable(labels.join(" | ")));
    }

    void cancelLeavesNoFile()
    {
        TestHome home;
        configure();
        QTemporaryDir folder;
        const QString name = "slow~" + unique("pkg") + ".zip";
        const QByteArray data = package(200 * 1024);
        publish(name, data, data);
        bool clicked = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            updateDialog* d = shownDialog();
            // Waits for a progress text, so the click falls into a running download.
            if (d && !clicked && !d->findChild<QLabel*>("progressLabel")->text().isEmpty()) {
                // Set before the click, so that a timer event handled during it cannot click
                // again.
                clicked = true;
                QVERIFY(!d->completed);
                d->cancelButton->click();
            }
        });
        watch.start(10);
        STORAGE_tools client;
        QVERIFY(!client.getUpdateSoftFromStore(name, folder.path()));
        // Without the click the false result could come from some other failure.
        QVERIFY(clicked);
        QCOMPARE(entries(folder.path()), QStringList());
    }

    void closingTheWindowDoesNotStop()
    {
        TestHome home;
        configure();
        QTemporaryDir folder;
        const QString name = "slow~" + unique("pkg") + ".zip";
        const QByteArray data = package(100 * 1024);
        publish(name, data, data);
        bool closed = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (updateDialog* d = shownDialog(); d && !closed) {
                closed = true;
                // Closing hides the window but, unlike the cancel button, must not end the
                // download.
                d->close();
            }
        });
        watch.start(10);
        STORAGE_tools client;
        QVERIFY(client.getUpdateSoftFromStore(name, folder.path()));
        QVERIFY(closed);
        QCOMPARE(entries(folder.path()), QStringList{name});
    }

    void unverifiedPackageIsDiscarded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("signature of other content") << 0;
        QTest::newRow("no signature object") << 1;
        QTest::newRow("signature by another key") << 2;
        QTest::newRow("update public key missing") << 3;
    }
    void unverifiedPackageIsDiscarded()
    {
        QFETCH(int, kind);
        TestHome home;
        configure();
        QTemporaryDir folder;
        const QString name = unique("pkg") + ".zip";
        const QByteArray data = package(5000);
        switch (kind) {
        case 0:
            // The signature covers 5001 bytes while the package has 5000.
            publish(name, data, data + "x");
            break;
        case 1:
            QVERIFY(putObject(bucket, name, data));
            break;
        case 2:
            QVERIFY(putObject(bucket, name, data));
            // This signature fits the data, but it is made with the service-account key and not
            // the update key.
            QVERIFY(putObject(bucket, name + ".sig", signWithServiceAccount(data)));
            break;
        case 3:
            publish(name, data, data);
            // The package is authentic here, and still refused because it cannot be checked. The
            // file is not created, so the folder stays empty, and the setting is changed before
            // the client exists.
            setSetting(StorageSettings::UPDATE_PUBLIC_KEY, folder.path() + "/none.pem");
            break;
        }
        NoticeRecorder notices;
        STORAGE_tools client;
        QVERIFY(!client.getUpdateSoftFromStore(name, folder.path()));
        QCOMPARE(entries(folder.path()), QStringList());
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY2(notices.texts().first().contains("n'a pas pu être authentifié"), qPrintable(notices.texts().first()));
        QCOMPARE(client.lastUpdateError(), notices.texts().first());
    }

    void failedDownloadWritesNothing_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing package") << "" << false;
        QTest::newRow("store error") << "fail~" << true;
        QTest::newRow("body cut short") << "truncate~" << true;
        QTest::newRow("stalled") << "stallbody~" << true;
    }
    void failedDownloadWritesNothing()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, exists);
        TestHome home;
        // The short timeout lets the stalled row end after about 1.5 seconds.
        configure(1500);
        QTemporaryDir folder;
        const QString name = prefix + unique("pkg") + ".zip";
        const QByteArray data = package(20000);
        if (exists)
            publish(name, data, data);
        NoticeRecorder notices;
        STORAGE_tools client;
        QVERIFY(!client.getUpdateSoftFromStore(name, folder.path()));
        QCOMPARE(entries(folder.path()), QStringList());
        QVERIFY(notices.texts().isEmpty()); // the caller tells the user about a failed download
    }

    // A package larger than the package limit is refused with a message, and nothing of it is
    // kept in the folder, whether the store announced its size or not.
    void packageOverTheLimit_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("announced") << "big~268435456~";
        QTest::newRow("not announced") << "bigchunked~268435456~";
    }
    void packageOverTheLimit()
    {
        QFETCH(QString, prefix);
        TestHome home;
        configure();
        // 2 * 1048576 bytes are the 2 Mo named in the message. The size of the answer is in the
        // object name, and nothing is published for this test.
        setSetting(StorageSettings::MAX_PACKAGE_BYTES, 2 * 1048576);
        QTemporaryDir folder;
        const QString name = prefix + unique("pkg") + ".zip";
        NoticeRecorder notices;
        STORAGE_tools client;
        QVERIFY(!client.getUpdateSoftFromStore(name, folder.path()));
        QCOMPARE(entries(folder.path()), QStringList());
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY2(notices.texts().first().contains("dépasse la taille maximale autorisée (2 Mo)"),
                 qPrintable(notices.texts().first()));
        QVERIFY(!shownDialog());
    }

    // A name from the cloud with characters an address reserves reaches the store whole.
    void nameWithReservedCharacters()
    {
        TestHome home;
        configure();
        QTemporaryDir folder;
        // The %20 is part of the name and must not come back as a blank; the file is expected
        // under the unchanged name.
        const QString name = unique("Chromalyne 1.3 #2?x=1&y%20") + ".zip";
        const QByteArray data = package(5000);
        publish(name, data, data);
        STORAGE_tools client;
        QVERIFY(client.getUpdateSoftFromStore(name, folder.path()));
        QFile f(folder.path() + "/" + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data);
    }

    void unwritableFolderIsAFailure()
    {
        TestHome home;
        configure();
        QTemporaryDir parent;
        const QString name = unique("pkg") + ".zip";
        const QByteArray data = package(1000);
        publish(name, data, data);
        NoticeRecorder notices;
        STORAGE_tools client;
        QVERIFY(!client.getUpdateSoftFromStore(name, parent.path() + "/does/not/exist"));
        // Unlike a failed download this is told to the user by the client, and the missing folders
        // are not created.
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY(!QFile::exists(parent.path() + "/does"));
    }
};

// The progress dialog is a widget, so a full QApplication is needed here.
QTEST_MAIN(TestStorageUpdate)
#include "tst_storage_update.moc"
