// The settings file holds secrets: owner-only from the start, and it stays so when the program
// writes its settings.
#include "settingsfile.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString& file)
{
    struct stat st;
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool writeFile(const QString& file, const QByteArray& bytes, int mode)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT
    // The toolkit fixes the settings folder once per process: one home for the whole test.
    TestHome m_home;
    QString m_file;

private slots:
    void initTestCase()
    {
        m_file = SettingsFile::path();
        QVERIFY(m_file.startsWith(m_home.path()));
        QVERIFY(m_file.endsWith(QStringLiteral("/Tovik/CHROMALYNE.conf")));
        QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    }

    // A file written readable by everybody (what a umask of 022 gives) is narrowed, its
    // contents kept; a missing one is created owner-only.
    void narrowed_data()
    {
        QTest::addColumn<int>("before"); // -1: no file
        QTest::addColumn<int>("after");
        QTest::newRow("0644") << 0644 << 0600;
        QTest::newRow("0666") << 0666 << 0600;
        QTest::newRow("0640") << 0640 << 0600;
        QTest::newRow("0700 kept") << 0700 << 0700;
        QTest::newRow("0400 kept") << 0400 << 0400;
        QTest::newRow("missing") << -1 << 0600;
    }
    void narrowed()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFile::remove(m_file);
        const QByteArray contents = "[notificationMail]\npassword=secret\n";
        if (before >= 0)
            QVERIFY(writeFile(m_file, contents, before));
        QVERIFY(SettingsFile::restrictToOwner());
        QCOMPARE(modeOf(m_file), after);
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before >= 0 ? contents : QByteArray());
    }

    // The toolkit rewrites the file through a new one: the mode carries over.
    void writesKeepTheMode()
    {
        QFile::remove(m_file);
        QVERIFY(writeFile(m_file, "[a]\nb=1\n", 0644));
        QVERIFY(SettingsFile::restrictToOwner());
        {
            QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
            s.setValue(QStringLiteral("objectStore/keyPassphrase"), QStringLiteral("pass phrase"));
            s.sync();
            QCOMPARE(s.status(), QSettings::NoError);
        }
        QCOMPARE(modeOf(m_file), 0600);
        QCOMPARE(QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).value("a/b").toInt(), 1);
    }

    // A link in the file's place is not followed (nor changed).
    void linkLeftAlone()
    {
        QFile::remove(m_file);
        const QString target = m_home.path() + QStringLiteral("/elsewhere.conf");
        QVERIFY(writeFile(target, "x", 0644));
        QVERIFY(QFile::link(target, m_file));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Settings file not made owner-only"));
        QVERIFY(!SettingsFile::restrictToOwner());
        QCOMPARE(modeOf(target), 0644);
        QFile::remove(m_file);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
