/*
 * Feeds sample passwords to both CloudPassword::derive and the Python script derive_password.py
 * and compares the two results, then checks derive on its own for repeatability and case
 * sensitivity. It needs python3 on the search path and CHROMALYNE_SOURCE_DIR set by the build.
 */
#include <cloudpassword.h>

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The cloud password rule: the program and the provisioning script must derive the same
// account password, or no company could log in.
class TestCloudPassword : public QObject
{
    Q_OBJECT
private slots:
    void matchesProvisioningScript_data();
    void matchesProvisioningScript();
    void neverTheTypedPassword();
};

void TestCloudPassword::matchesProvisioningScript_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QString("Azerty123");
    QTest::newRow("accents") << QString::fromUtf8("mötdepässé€");
    QTest::newRow("spaces and quotes") << QString("a b 'c' \"d\" ;--");
    QTest::newRow("long") << QString(200, QChar('x'));
}

void TestCloudPassword::matchesProvisioningScript()
{
    QFETCH(QString, password);
    QProcess py;
    py.start("python3", {QString(CHROMALYNE_SOURCE_DIR) + "/tools/cloud/derive_password.py"});
    QVERIFY(py.waitForStarted());
    // The script gets the password as one UTF-8 line; closing the channel then signals end of
    // input, so a read to the end cannot hang.
    py.write(password.toUtf8() + "\n");
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished(10000));
    QCOMPARE(py.exitCode(), 0);
    // Trimming drops the line end after the printed value, which would otherwise break the
    // comparison.
    const QString expected = QString::fromLatin1(py.readAllStandardOutput()).trimmed();
    const QString derived = CloudPassword::derive(password);
    QCOMPARE(derived, expected);
    // Two lengths pass, 64 or 128 lowercase hex digits, and the empty password must give a
    // full-length result too.
    QVERIFY(QRegularExpression("^([0-9a-f]{64}|[0-9a-f]{128})$").match(derived).hasMatch());
}

void TestCloudPassword::neverTheTypedPassword()
{
    const QString a = CloudPassword::derive("secret");
    QCOMPARE(CloudPassword::derive("secret"), a);
    QVERIFY(a != CloudPassword::derive("secreT"));
    QVERIFY(!a.contains("secret"));
}

QTEST_GUILESS_MAIN(TestCloudPassword)
#include "tst_cloudpassword.moc"
