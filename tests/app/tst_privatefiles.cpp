// An installation's files are its user's alone: what the program creates from its start on,
// and what an older installation (or an archive) left open, once narrowed.
#include "privatefiles.h"

#include <ownermodes.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool setMode(const QString& path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool makeFile(const QString& path, int mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        return false;
    f.close();
    return setMode(path, mode);
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    // One entry under a folder left open (0755): the folder and the entry end their owner's
    // alone; what a link leads to, outside, stays as it was.
    void treeNarrowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after"); // the entry, or for a link what it leads to
        QTest::newRow("file 0644") << "file" << 0644 << 0600;
        QTest::newRow("file 0666") << "file" << 0666 << 0600;
        QTest::newRow("program 0755") << "file" << 0755 << 0700;
        QTest::newRow("set-id program 6755") << "file" << 06755 << 0700;
        QTest::newRow("file 0600 kept") << "file" << 0600 << 0600;
        QTest::newRow("file 0400 kept") << "file" << 0400 << 0400;
        QTest::newRow("folder 0775") << "folder" << 0775 << 0700;
        QTest::newRow("shared folder 2775") << "folder" << 02775 << 0700;
        QTest::newRow("sticky folder 1777") << "folder" << 01777 << 0700;
        QTest::newRow("link to a file outside") << "file link" << 0644 << 0644;
        QTest::newRow("link to a folder outside") << "folder link" << 0755 << 0755;
    }
    void treeNarrowed()
    {
        QFETCH(QString, kind);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir tmp;
        const QString root = tmp.filePath(QStringLiteral("CHROMALYNE"));
        const QString outside = tmp.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Archives")));
        QVERIFY(QDir().mkpath(outside));
        const QString entry = root + QStringLiteral("/Archives/entry");
        QString target = entry;
        if (kind == QLatin1String("file")) {
            QVERIFY(makeFile(entry, before));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(entry));
            QVERIFY(makeFile(entry + QStringLiteral("/inside.pdf"), 0644));
            QVERIFY(setMode(entry, before));
        } else if (kind == QLatin1String("file link")) {
            target = outside + QStringLiteral("/order.pdf");
            QVERIFY(makeFile(target, before));
            QVERIFY(QFile::link(target, entry));
        } else {
            target = outside + QStringLiteral("/folder");
            QVERIFY(QDir().mkdir(target));
            QVERIFY(makeFile(target + QStringLiteral("/inside.pdf"), 0644));
            QVERIFY(setMode(target, before));
            QVERIFY(QFile::link(target, entry));
        }
        QVERIFY(setMode(root, 0755));
        QVERIFY(setMode(root + QStringLiteral("/Archives"), 0755));

        QVERIFY(PrivateFiles::restrictTree(root));
        QCOMPARE(modeOf(root), 0700);
        QCOMPARE(modeOf(root + QStringLiteral("/Archives")), 0700);
        QCOMPARE(modeOf(target), after);
        if (kind == QLatin1String("folder"))
            QCOMPARE(modeOf(entry + QStringLiteral("/inside.pdf")), 0600);
        if (kind == QLatin1String("folder link"))
            QCOMPARE(modeOf(target + QStringLiteral("/inside.pdf")), 0644);
    }

    // The documents folder the user moved elsewhere and linked back is narrowed there; a folder
    // that does not exist yet is nothing to do.
    void rootLinkFollowedMissingRootNothingToDo()
    {
        QTemporaryDir tmp;
        const QString real = tmp.filePath(QStringLiteral("disk/CHROMALYNE"));
        QVERIFY(QDir().mkpath(real + QStringLiteral("/BDD")));
        QVERIFY(makeFile(real + QStringLiteral("/BDD/qy.log"), 0644));
        QVERIFY(setMode(real, 0755) && setMode(real + QStringLiteral("/BDD"), 0755));
        const QString link = tmp.filePath(QStringLiteral("CHROMALYNE"));
        QVERIFY(QFile::link(real, link));
        QVERIFY(PrivateFiles::restrictTree(link));
        VERIFY_OWNER_ONLY(real);

        QVERIFY(PrivateFiles::restrictTree(tmp.filePath(QStringLiteral("none"))));
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("none"))));
    }

    // From the start on, the files and folders of the process and of the programs it starts
    // (the database server) are their owner's alone, whatever mask the session gave.
    void newFilesOwnersOnly_data()
    {
        QTest::addColumn<int>("maskBefore");
        QTest::addColumn<int>("maskAfter");
        QTest::newRow("umask 022") << 0022 << 0077;
        QTest::newRow("umask 002") << 0002 << 0077;
        QTest::newRow("umask 027") << 0027 << 0077;
        QTest::newRow("umask 077 kept") << 0077 << 0077;
    }
    void newFilesOwnersOnly()
    {
        QFETCH(int, maskBefore);
        QFETCH(int, maskAfter);
        const mode_t saved = ::umask(mode_t(maskBefore));
        PrivateFiles::restrictNewFiles();
        const mode_t now = ::umask(0);
        ::umask(now);
        QProcess child;
        child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("umask")});
        QVERIFY(child.waitForFinished(10000));
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("MobileData/Pixel 14.05-02.03.2024"));
        const bool made = QDir().mkpath(folder);
        QFile photo(folder + QStringLiteral("/VISAGE.jpg"));
        const bool written = photo.open(QIODevice::WriteOnly) && photo.write("jpeg") == 4;
        photo.close();
        ::umask(saved);

        QCOMPARE(int(now), maskAfter);
        QCOMPARE(child.readAllStandardOutput().trimmed().toInt(nullptr, 8), maskAfter);
        QVERIFY(made && written);
        QCOMPARE(modeOf(folder), 0777 & ~maskAfter);
        QCOMPARE(modeOf(photo.fileName()), 0666 & ~maskAfter);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
