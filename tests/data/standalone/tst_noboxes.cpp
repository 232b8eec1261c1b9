// The data area (and the services below it) under a QCoreApplication, linked without the
// tests' widget helpers: failures that the program shows in a box are told as notices, which
// with no presenter installed are only logged. Creating a box here would abort the test.

#include "notice.h"
#include "smtp.h"
#include "societe.h"
#include "sql_tools.h"
#include "testhome.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

namespace {

QStringList g_log;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_log << msg;
}

// A loopback port that nothing listens on.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

class TestNoBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
        QVERIFY(!Notices::installed());
    }

    void init() { g_log.clear(); }

    void companyRegistrationFailure()
    {
        TestHome home;
        QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        settings.setValue(QStringLiteral("Database/localPort"), closedPort());
        settings.sync();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        uint id = 1;
        {
            SQL_tools sql;
            societe company(&sql);
            id = company.registerOnCloud();
        }
        qInstallMessageHandler(previous);
        QCOMPARE(id, 0u);
        QCOMPARE(
            g_log.filter(QStringLiteral("Notice: Attention - L'inscription de votre société sur le cloud a échoué."))
                .size(),
            1);
    }

    void mailCheckFailure()
    {
        TestHome home;
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        bool sent = true;
        QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"))
            .setValue(QStringLiteral("SMTP/portStartTls"), closedPort());
        {
            Smtp smtp(QStringLiteral("user@example.test"), QStringLiteral("x"), QStringLiteral("127.0.0.1"), 0, 3000);
            smtp.setText(QStringLiteral("Chromalyne test Email"), QStringLiteral("Chromalyne test Email : OK"));
            sent = smtp.sendTestMail(QStringLiteral("user@example.test"));
        }
        qInstallMessageHandler(previous);
        QVERIFY(!sent);
        QCOMPARE(g_log.filter(QStringLiteral("Notice: Adresse Email invalide - La configuration a échoué.")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNoBoxes)
#include "tst_noboxes.moc"
