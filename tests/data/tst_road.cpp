#include <roadinstallation.h>

#include <QJsonArray>
#include <QSqlError>
#include <QtTest>

#include <memory>

// The road of one order across two installations: a practice and a laboratory, each a process
// of its own (data_roadpeer) with its own HOME, its own local database server and its own
// time zone, sharing the cloud test server and the test object store. The practice sends,
// the laboratory fetches, takes and ships, the practice takes the shipment over and closes;
// an order the laboratory rejects and one it takes off the cloud come back to the practice
// as unsent cases. After each road the cloud holds nothing of the order but its
// `commandes` row.
namespace {

const uint kPracticeUser = 501;
const uint kLabUser = 701;
const QString kLabName = QString::fromUtf8("Laboratoire Étoile");

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

using Installation = RoadInstallation;

QList<uint> ids(const QJsonValue& v)
{
    QList<uint> l;
    for (const QJsonValue& x : v.toArray())
        l << uint(x.toDouble());
    return l;
}

QString planOf(const QJsonObject& sync)
{
    QStringList entries;
    for (const QJsonValue& e : sync["plan"].toArray())
        entries << QString("%1:%2").arg(e.toArray()[0].toDouble()).arg(e.toArray()[1].toDouble());
    return entries.join(' ');
}

// A sync that found nothing to do.
bool quiet(const QJsonObject& s)
{
    return s["ok"].toBool() && s["plan"].toArray().isEmpty() && s["returned"].toArray().isEmpty()
           && s["notOnLocal"].toArray().isEmpty() && s["behind"].toArray().isEmpty() && s["newer"].toDouble() == 0;
}

} // namespace

class TestRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void normalRoad();
    void rejectedRoad();
    void orderTakenOffTheCloudComesBack();
    void cleanupTestCase();

private:
    QVariant cloudScalar(const QString& sql, const QVariantList& values = {});
    QJsonArray rows(Installation& inst) { return inst.call({"rows"})["rows"].toArray(); }
    QJsonObject rowOf(Installation& inst, const QString& column, const QString& value);
    // What the cloud still holds of an order: fiche rows, picture objects, commandes rows.
    QString cloudLeft(uint cloudId);
    uint sendNewCase(uint* idFiche);

    std::unique_ptr<Installation> practice;
    std::unique_ptr<Installation> lab;
    QSqlDatabase cloud;
    uint practiceId = 0;
    uint labId = 0;
};

void TestRoad::initTestCase()
{
    for (const char* v : {"CHROMALYNE_TEST_CLOUD_PORT", "CHROMALYNE_TEST_CLOUD_SOCKET", "CHROMALYNE_TEST_STORE_DATA"})
        if (env(v).isEmpty())
            QFAIL(qPrintable(QString("%1 is not set: the cloud test servers are not running; run the tests through "
                                     "tools/run-tests.sh")
                                 .arg(v)));
    // The cloud as its administrator, through the server's socket.
    cloud = Road::cloudAdmin("road_admin");
    QVERIFY2(cloud.isOpen(), qPrintable(cloud.lastError().text()));
    QSqlQuery q(cloud);
    for (const char* sql : {"DELETE FROM fiche", "DELETE FROM commandes", "DELETE FROM societe"})
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    practiceId = Road::seedCompany(cloud, env("CHROMALYNE_TEST_CLOUD_LOGIN"), "Cabinet du Parc", "0");
    labId = Road::seedCompany(cloud, env("CHROMALYNE_TEST_CLOUD_LAB_LOGIN"), kLabName, "1");
    QVERIFY(practiceId && labId);

    const QList<int> ports = Road::twoFreePorts();
    QCOMPARE(ports.size(), 2);
    practice = std::make_unique<Installation>();
    lab = std::make_unique<Installation>();
    QVERIFY(practice->start("data_roadpeer", "Europe/Paris", ports[0]));
    QVERIFY(lab->start("data_roadpeer", "America/New_York", ports[1]));
    for (Installation* inst : {practice.get(), lab.get()}) {
        const QJsonObject ready = inst->answer(90000);
        QVERIFY2(ready["ready"].toBool(), qPrintable(QJsonDocument(ready).toJson()));
        // Neither installation runs in UTC.
        QVERIFY(ready["utcOffset"].toInt() != 0);
    }
    QVERIFY(CALL_OK(*practice, "login", env("CHROMALYNE_TEST_CLOUD_LOGIN"), env("CHROMALYNE_TEST_CLOUD_PASSWORD"),
                    QString::number(practiceId), QString::number(kPracticeUser))["ok"]
                .toBool());
    QVERIFY(CALL_OK(*lab, "login", env("CHROMALYNE_TEST_CLOUD_LAB_LOGIN"), env("CHROMALYNE_TEST_CLOUD_LAB_PASSWORD"),
                    QString::number(labId), QString::number(kLabUser))["ok"]
                .toBool());
}

void TestRoad::init()
{
    QSqlQuery q(cloud);
    QVERIFY(q.exec("DELETE FROM fiche") && q.exec("DELETE FROM commandes"));
    QVERIFY(practice->call({"clear"})["ok"].toBool());
    QVERIFY(lab->call({"clear"})["ok"].toBool());
}

void TestRoad::cleanupTestCase()
{
    if (practice)
        practice->stop();
    if (lab)
        lab->stop();
    cloud.close();
}

QVariant TestRoad::cloudScalar(const QString& sql, const QVariantList& values)
{
    return Road::scalar(cloud, sql, values);
}

QJsonObject TestRoad::rowOf(Installation& inst, const QString& column, const QString& value)
{
    for (const QJsonValue& r : rows(inst))
        if (r.toObject()[column].toString() == value)
            return r.toObject();
    return QJsonObject();
}

QString TestRoad::cloudLeft(uint cloudId)
{
    return QString("fiche:%1 objects:%2 commandes:%3")
        .arg(cloudScalar("SELECT COUNT(*) FROM fiche").toInt())
        .arg(Road::objectsLeft(cloudId).join(','))
        .arg(cloudScalar("SELECT GROUP_CONCAT(etat) FROM commandes WHERE idCloudFiche = ?", {cloudId}).toString());
}

// The practice measures a case and sends it to the laboratory; the laboratory's refresh
// fetches it. Returns the cloud id.
uint TestRoad::sendNewCase(uint* idFiche)
{
    const QJsonObject added = CALL_OK(*practice, "add");
    *idFiche = uint(added["idFiche"].toDouble());
    const QJsonObject sent = CALL_OK(*practice, "send", QString::number(*idFiche), QString::number(labId), kLabName);
    if (!sent["ok"].toBool())
        return 0;
    const uint cloudId = uint(sent["idCloudFiche"].toDouble());
    const QJsonObject fetched = CALL_OK(*lab, "sync");
    if (planOf(fetched) != QString("%1:0").arg(cloudId)) {
        qWarning().noquote() << "fetch:" << QJsonDocument(fetched).toJson(QJsonDocument::Compact);
        return 0;
    }
    return cloudId;
}

void TestRoad::normalRoad()
{
    uint idFiche = 0;
    const uint cloudId = sendNewCase(&idFiche);
    QVERIFY(cloudId);
    QCOMPARE(cloudScalar("SELECT send FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 1);
    QCOMPARE(cloudLeft(cloudId), QString("fiche:1 objects:_pd,_cd,_ct1,_ct2,_ct3,_ct4 commandes:1"));

    // The laboratory's copy is the practice's record, field by field, but for what belongs
    // to each installation.
    const QJsonObject sent = rowOf(*practice, "idFiche", QString::number(idFiche));
    const QJsonObject copy = rowOf(*lab, "idCloudFiche", QString::number(cloudId));
    QVERIFY(!sent.isEmpty() && !copy.isEmpty());
    QCOMPARE(sent["avancement"].toString(), QString("1"));
    QCOMPARE(copy["send"].toString(), QString("1"));
    QStringList differ;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        if (copy[it.key()] != it.value())
            differ << it.key();
    // Each installation numbers its own cases; the copy is dated by its fetch and carries
    // the send's date_modif, may well fall in the same second as the practice's.
    differ.removeAll("idFiche");
    differ.removeAll("date_modif");
    QCOMPARE(differ.join(" "), QString("date_creation idUser send"));
    QCOMPARE(copy["idUser"].toString(), QString("0"));
    QCOMPARE(sent["dateDeliver"].toString(), QString("2024-04-02 00:00:00"));

    // Nothing for the practice to take over yet; the laboratory takes the order.
    QVERIFY(quiet(CALL_OK(*practice, "sync")));
    QVERIFY(CALL_OK(*lab, "take", QString::number(cloudId))["ok"].toBool());
    QVERIFY(quiet(CALL_OK(*lab, "sync")));

    // Shipped: the laboratory's copy goes, the cloud row shows the shipment.
    QVERIFY(CALL_OK(*lab, "ship", QString::number(cloudId), "2024-04-09")["ok"].toBool());
    QVERIFY(rows(*lab).isEmpty());
    QCOMPARE(cloudScalar("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
    QVERIFY(quiet(CALL_OK(*lab, "sync")));
    QVERIFY(rows(*lab).isEmpty());

    // The practice sees the shipment.
    const QJsonObject seen = CALL_OK(*practice, "sync");
    QCOMPARE(planOf(seen), QString("%1:2").arg(cloudId));
    const QJsonObject shipped = rowOf(*practice, "idFiche", QString::number(idFiche));
    QCOMPARE(shipped["avancement"].toString(), QString("2"));
    QCOMPARE(shipped["idCloudUser2"].toString(), QString::number(kLabUser));
    QCOMPARE(shipped["send"].toString(), QString("1"));
    QCOMPARE(shipped["dateDeliver"].toString(), QString("2024-04-09 00:00:00"));
    QVERIFY(quiet(CALL_OK(*practice, "sync")));

    // Closed: nothing is left but the order's row, at 3.
    QVERIFY(CALL_OK(*practice, "close", QString::number(idFiche))["ok"].toBool());
    QVERIFY(rows(*practice).isEmpty());
    QCOMPARE(cloudLeft(cloudId), QString("fiche:0 objects: commandes:3"));
    QVERIFY(quiet(CALL_OK(*practice, "sync")));
    QVERIFY(quiet(CALL_OK(*lab, "sync")));
}

void TestRoad::rejectedRoad()
{
    uint idFiche = 0;
    const uint cloudId = sendNewCase(&idFiche);
    QVERIFY(cloudId);
    const QString reason = QString::fromUtf8("Empreinte illisible, merci de la refaire.");
    QVERIFY(CALL_OK(*lab, "reject", QString::number(cloudId), reason)["ok"].toBool());
    QVERIFY(rows(*lab).isEmpty());
    // The laboratory does not fetch its rejected order again.
    QVERIFY(quiet(CALL_OK(*lab, "sync")));

    // The practice's refresh shows the refusal and its reason, and the order becomes an
    // unsent case again.
    const QJsonObject back = CALL_OK(*practice, "sync");
    QCOMPARE(ids(back["returned"]), QList<uint>{cloudId});
    const QJsonArray refusals = back["refusals"].toArray();
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(uint(refusals[0].toObject()["idFiche"].toDouble()), idFiche);
    QCOMPARE(refusals[0].toObject()["raison"].toString(), reason);
    QCOMPARE(refusals[0].toObject()["laboratoire"].toString(), kLabName);
    const QJsonObject unsent = rowOf(*practice, "idFiche", QString::number(idFiche));
    QCOMPARE(unsent["avancement"].toString(), QString("0"));
    QCOMPARE(unsent["idCloudFiche"].toString(), QString("0"));
    QCOMPARE(unsent["idCloudSociete2"].toString(), QString("0"));
    QCOMPARE(unsent["send"].toString(), QString("0"));
    QCOMPARE(unsent["nom_societe2"].toString(), QString());
    QCOMPARE(unsent["note_realisation"].toString(), reason);
    QCOMPARE(cloudLeft(cloudId), QString("fiche:0 objects: commandes:-1"));
    QVERIFY(quiet(CALL_OK(*practice, "sync")));

    // It can be sent again, as a new order.
    const QJsonObject again = CALL_OK(*practice, "send", QString::number(idFiche), QString::number(labId), kLabName);
    QVERIFY(again["ok"].toBool());
    const uint second = uint(again["idCloudFiche"].toDouble());
    QVERIFY(second != cloudId && second != 0);
    QCOMPARE(planOf(CALL_OK(*lab, "sync")), QString("%1:0").arg(second));
}

// A laboratory user takes the order and then takes it off the cloud from the list's menu:
// the practice's refresh finds its order gone and gets it back as an unsent case.
void TestRoad::orderTakenOffTheCloudComesBack()
{
    uint idFiche = 0;
    const uint cloudId = sendNewCase(&idFiche);
    QVERIFY(cloudId);
    QVERIFY(CALL_OK(*lab, "take", QString::number(cloudId))["ok"].toBool());
    const QJsonObject copy = rowOf(*lab, "idCloudFiche", QString::number(cloudId));
    QVERIFY(CALL_OK(*lab, "archive", copy["idFiche"].toString())["ok"].toBool());
    QVERIFY(rows(*lab).isEmpty());

    const QJsonObject back = CALL_OK(*practice, "sync");
    QCOMPARE(ids(back["returned"]), QList<uint>{cloudId});
    QCOMPARE(back["refusals"].toArray().size(), 1);
    const QJsonObject unsent = rowOf(*practice, "idFiche", QString::number(idFiche));
    QCOMPARE(unsent["avancement"].toString(), QString("0"));
    QCOMPARE(unsent["idCloudFiche"].toString(), QString("0"));
    QCOMPARE(unsent["idCloudUser2"].toString(), QString("0"));
    QCOMPARE(cloudLeft(cloudId), QString("fiche:0 objects: commandes:1"));
    QVERIFY(quiet(CALL_OK(*practice, "sync")));
    QVERIFY(quiet(CALL_OK(*lab, "sync")));
}

QTEST_GUILESS_MAIN(TestRoad)
#include "tst_road.moc"
