// The road of one order across two installations, through their case windows: a practice and
// a laboratory, each a process of its own (case_roadpeer) with its own HOME, local database
// server and time zone, sharing the cloud test server and the test object store. The
// practice sends from its window, the laboratory's refresh fetches, the laboratory ships with
// "TERMINER" and its shipping-date dialog, the practice's refresh takes the shipment over and
// it closes with "ARCHIVER"; an order the laboratory rejects comes back to the practice in the
// rejection dialog and becomes a draft again.

#include <roadinstallation.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlError>
#include <QtTest>

#include <memory>

namespace {

const uint kPracticeUser = 501;
const uint kLabUser = 701;
const QString kLabName = QStringLiteral("Laboratoire Étoile");
const QString kPracticeName = QStringLiteral("Cabinet du Parc");
// The peer answers a command once its windows are done; a send or a ship waits for its job.
const int kWindowTimeoutMs = 240000;

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

QStringList texts(const QJsonValue& v)
{
    QStringList l;
    for (const QJsonValue& x : v.toArray())
        l << x.toString();
    return l;
}

QList<uint> ids(const QJsonValue& v)
{
    QList<uint> l;
    for (const QJsonValue& x : v.toArray())
        l << uint(x.toDouble());
    return l;
}

// A page text without white space: how the font spaces words is not what is checked.
QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// A refresh that found nothing to do.
bool quiet(const QJsonObject& r)
{
    return r["ok"].toBool() && r["texts"].toArray().isEmpty() && r["boxes"].toArray().isEmpty()
           && r["tooNew"].toDouble() == 0;
}

} // namespace

class TestCaseRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void normalRoad();
    void rejectedOrderBecomesDraft();
    void cleanupTestCase();

private:
    QVariant cloudScalar(const QString& sql, const QVariantList& values = {});
    QJsonObject call(RoadInstallation& inst, const QStringList& command);
    QJsonArray rows(RoadInstallation& inst) { return inst.call({"rows"})["rows"].toArray(); }
    QJsonObject rowOf(RoadInstallation& inst, const QString& column, const QString& value);
    // What the cloud still holds of an order: fiche rows, picture objects, commandes rows.
    QString cloudLeft(uint cloudId);
    // The practice measures a case and sends it from its window; the laboratory's refresh
    // fetches it. Returns the cloud id.
    uint sendNewCase(uint* idFiche);
    // The archive PDF of an answer to "ship" or "close": written below the user's folder,
    // not empty, and the order's record.
    void checkArchive(const QJsonObject& answer, uint idCloudUser, const QJsonObject& record, const QDate& delivery);

    std::unique_ptr<RoadInstallation> practice;
    std::unique_ptr<RoadInstallation> lab;
    QSqlDatabase cloud;
    uint practiceId = 0;
    uint labId = 0;
};

void TestCaseRoad::initTestCase()
{
    for (const char* v : {"CHROMALYNE_TEST_CLOUD_PORT", "CHROMALYNE_TEST_CLOUD_SOCKET", "CHROMALYNE_TEST_STORE_DATA"})
        if (env(v).isEmpty())
            QFAIL(qPrintable(QString("%1 is not set: the cloud test servers are not running; run the tests through "
                                     "tools/run-tests.sh")
                                 .arg(v)));
    cloud = Road::cloudAdmin("caseroad_admin");
    QVERIFY2(cloud.isOpen(), qPrintable(cloud.lastError().text()));
    QSqlQuery q(cloud);
    for (const char* sql : {"DELETE FROM fiche", "DELETE FROM commandes", "DELETE FROM societe"})
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    practiceId = Road::seedCompany(cloud, env("CHROMALYNE_TEST_CLOUD_LOGIN"), kPracticeName, "0", 1.5);
    labId = Road::seedCompany(cloud, env("CHROMALYNE_TEST_CLOUD_LAB_LOGIN"), kLabName, "1", 1.5);
    QVERIFY(practiceId && labId);
    // The laboratory's order preferences, which the practice's send reads from the cloud.
    q.prepare("REPLACE INTO societeData (idSociete, preferences) VALUES (?, '')");
    q.addBindValue(labId);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    const QList<int> ports = Road::twoFreePorts();
    QCOMPARE(ports.size(), 2);
    practice = std::make_unique<RoadInstallation>();
    lab = std::make_unique<RoadInstallation>();
    // One after the other: each writes the shade guides beside the peer program at start.
    int i = 0;
    for (const auto& [inst, zone] :
         {std::make_pair(practice.get(), "Europe/Paris"), std::make_pair(lab.get(), "America/New_York")}) {
        QVERIFY(inst->start("case_roadpeer", zone, ports[i++]));
        const QJsonObject ready = inst->answer(120000);
        QVERIFY2(ready["ready"].toBool(), qPrintable(QJsonDocument(ready).toJson()));
        // Neither installation runs in UTC.
        QVERIFY(ready["utcOffset"].toInt() != 0);
    }
    QVERIFY(CALL_OK(*practice, "login", env("CHROMALYNE_TEST_CLOUD_LOGIN"), env("CHROMALYNE_TEST_CLOUD_PASSWORD"),
                    QString::number(practiceId), QString::number(kPracticeUser), "0")["ok"]
                .toBool());
    QVERIFY(CALL_OK(*lab, "login", env("CHROMALYNE_TEST_CLOUD_LAB_LOGIN"), env("CHROMALYNE_TEST_CLOUD_LAB_PASSWORD"),
                    QString::number(labId), QString::number(kLabUser), "1")["ok"]
                .toBool());
}

void TestCaseRoad::init()
{
    QSqlQuery q(cloud);
    QVERIFY(q.exec("DELETE FROM fiche") && q.exec("DELETE FROM commandes"));
    QVERIFY(practice->call({"clear"})["ok"].toBool());
    QVERIFY(lab->call({"clear"})["ok"].toBool());
}

void TestCaseRoad::cleanupTestCase()
{
    if (practice)
        practice->stop();
    if (lab)
        lab->stop();
    cloud.close();
}

QVariant TestCaseRoad::cloudScalar(const QString& sql, const QVariantList& values)
{
    return Road::scalar(cloud, sql, values);
}

QJsonObject TestCaseRoad::call(RoadInstallation& inst, const QStringList& command)
{
    const QJsonObject r = inst.call(command, kWindowTimeoutMs);
    if (!r["ok"].toBool())
        qWarning().noquote() << command.value(0) << QJsonDocument(r).toJson(QJsonDocument::Compact);
    return r;
}

QJsonObject TestCaseRoad::rowOf(RoadInstallation& inst, const QString& column, const QString& value)
{
    for (const QJsonValue& r : rows(inst))
        if (r.toObject()[column].toString() == value)
            return r.toObject();
    return QJsonObject();
}

QString TestCaseRoad::cloudLeft(uint cloudId)
{
    return QString("fiche:%1 objects:%2 commandes:%3")
        .arg(cloudScalar("SELECT COUNT(*) FROM fiche").toInt())
        .arg(Road::objectsLeft(cloudId).join(','))
        .arg(cloudScalar("SELECT GROUP_CONCAT(etat ORDER BY idCommande) FROM commandes").toString());
}

uint TestCaseRoad::sendNewCase(uint* idFiche)
{
    *idFiche = uint(CALL_OK(*practice, "add")["idFiche"].toDouble());
    const QJsonObject sent = call(*practice, {"send", QString::number(*idFiche), QString::number(labId), kLabName});
    if (!sent["ok"].toBool() || sent["caption"].toString() != QLatin1String("ENVOYER"))
        return 0;
    const uint cloudId = uint(sent["idCloudFiche"].toDouble());
    if (sent["avancement"].toInt() != 1 || cloudId == 0)
        return 0;
    // The laboratory's refresh downloads the new order.
    const QJsonObject fetched = call(*lab, {"refresh"});
    if (texts(fetched["texts"]) != QStringList{QStringLiteral("Téléchargement fiche 1 / 1")}
        || !fetched["boxes"].toArray().isEmpty()) {
        qWarning().noquote() << "fetch:" << QJsonDocument(fetched).toJson(QJsonDocument::Compact);
        return 0;
    }
    return cloudId;
}

void TestCaseRoad::checkArchive(const QJsonObject& answer, uint idCloudUser, const QJsonObject& record,
                                const QDate& delivery)
{
    QVERIFY(answer["archiveWritten"].toBool());
    const QString file = answer["archive"].toString();
    QVERIFY2(file.startsWith(answer["archiveRoot"].toString() + QStringLiteral("/%1/").arg(idCloudUser)),
             qPrintable(file));
    QVERIFY(file.endsWith(QLatin1String(".pdf")));
    QVERIFY(answer["archiveSize"].toDouble() > 0);
    const QString text = squeezed(answer["archiveText"].toString());
    for (const QString& t :
         {QStringLiteral("Bon de commande N°"), record["prenom"].toString() + record["nom"].toString(), kPracticeName,
          kLabName, QStringLiteral("Conjointe"), record["note_commande"].toString().left(20),
          QStringLiteral("Date de livraison :") + delivery.toString("dd/MM/yyyy")})
        QVERIFY2(text.contains(squeezed(t)), qPrintable(t + QStringLiteral(" in ") + text.left(600)));
}

void TestCaseRoad::normalRoad()
{
    QElapsedTimer road;
    road.start();
    uint idFiche = 0;
    const uint cloudId = sendNewCase(&idFiche);
    QVERIFY(cloudId);
    QCOMPARE(cloudLeft(cloudId), QString("fiche:1 objects:_pd,_cd,_ct1,_ct2,_ct3,_ct4 commandes:1"));
    QCOMPARE(cloudScalar("SELECT send FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 1);
    const QJsonObject sent = rowOf(*practice, "idFiche", QString::number(idFiche));
    QCOMPARE(sent["idCloudSociete2"].toString(), QString::number(labId));
    QCOMPARE(sent["nom_societe2"].toString(), kLabName);
    const QJsonObject copy = rowOf(*lab, "idCloudFiche", QString::number(cloudId));
    QCOMPARE(copy["avancement"].toString(), QString("1"));
    QCOMPARE(copy["send"].toString(), QString("1"));
    QCOMPARE(copy["nom"].toString(), sent["nom"].toString());
    // Nothing for the practice to take over yet.
    QVERIFY(quiet(call(*practice, {"refresh"})));

    // The laboratory user accepts the order, then ships it from its window.
    QVERIFY(CALL_OK(*lab, "take", QString::number(cloudId))["ok"].toBool());
    const QDate shipping = QDate::currentDate().addDays(3);
    const QJsonObject shipped = call(*lab, {"ship", QString::number(cloudId), shipping.toString("yyyy-MM-dd")});
    QVERIFY(shipped["ok"].toBool());
    QCOMPARE(shipped["caption"].toString(), QString("TERMINER"));
    QVERIFY(shipped["enabled"].toBool());
    const QJsonArray shipBoxes = shipped["boxes"].toArray();
    QCOMPARE(shipBoxes.size(), 1);
    QCOMPARE(shipBoxes[0].toObject()["class"].toString(), QString("ShippingDateDialog"));
    QCOMPARE(shipBoxes[0].toObject()["title"].toString(), QString("Validation de la commande"));
    QCOMPARE(ids(shipped["archiveRequests"]), QList<uint>{copy["idFiche"].toString().toUInt()});
    checkArchive(shipped, kLabUser, sent, shipping);
    QVERIFY(rows(*lab).isEmpty());
    QCOMPARE(cloudScalar("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
    QCOMPARE(cloudScalar("SELECT CAST(dateDeliver AS CHAR) FROM fiche WHERE idFicheCloud = ?", {cloudId}).toString(),
             shipping.toString("yyyy-MM-dd") + " 00:00:00");
    QCOMPARE(cloudLeft(cloudId), QString("fiche:1 objects:_pd,_cd,_ct1,_ct2,_ct3,_ct4 commandes:2"));
    QVERIFY(quiet(call(*lab, {"refresh"})));

    // The practice's refresh takes the shipment over, on the date the laboratory gave.
    const QJsonObject seen = call(*practice, {"refresh"});
    QCOMPARE(texts(seen["texts"]), QStringList{QStringLiteral("Téléchargement fiche 1 / 1")});
    QVERIFY(seen["boxes"].toArray().isEmpty());
    const QJsonObject atTwo = rowOf(*practice, "idFiche", QString::number(idFiche));
    QCOMPARE(atTwo["avancement"].toString(), QString("2"));
    QCOMPARE(atTwo["idCloudUser2"].toString(), QString::number(kLabUser));
    QCOMPARE(atTwo["dateDeliver"].toString(), shipping.toString("yyyy-MM-dd") + " 00:00:00");
    QVERIFY(quiet(call(*practice, {"refresh"})));

    // The practice closes: archived, and nothing left but the order's row, at 3.
    const QJsonObject closed = call(*practice, {"close", QString::number(idFiche)});
    QVERIFY(closed["ok"].toBool());
    QCOMPARE(closed["caption"].toString(), QString("ARCHIVER"));
    QVERIFY2(closed["buttonText"].toString().endsWith("expédiée le\n" + shipping.toString("dd.MM.yyyy")),
             qPrintable(closed["buttonText"].toString()));
    const QJsonArray closeBoxes = closed["boxes"].toArray();
    QCOMPARE(closeBoxes.size(), 1);
    QCOMPARE(closeBoxes[0].toObject()["title"].toString(), QString("Validation"));
    QCOMPARE(ids(closed["archiveRequests"]), QList<uint>{idFiche});
    checkArchive(closed, kPracticeUser, sent, shipping);
    QVERIFY(rows(*practice).isEmpty());
    QVERIFY(rows(*lab).isEmpty());
    QCOMPARE(cloudLeft(cloudId), QString("fiche:0 objects: commandes:3"));
    QVERIFY(quiet(call(*practice, {"refresh"})));
    QVERIFY(quiet(call(*lab, {"refresh"})));
    qInfo("the road through the windows took %lld ms", road.elapsed());
}

void TestCaseRoad::rejectedOrderBecomesDraft()
{
    uint idFiche = 0;
    const uint cloudId = sendNewCase(&idFiche);
    QVERIFY(cloudId);
    const QJsonObject sent = rowOf(*practice, "idFiche", QString::number(idFiche));
    const QString reason = QStringLiteral("Empreinte illisible, merci de la refaire.");
    QVERIFY(CALL_OK(*lab, "reject", QString::number(cloudId), reason)["ok"].toBool());
    QVERIFY(rows(*lab).isEmpty());
    QCOMPARE(cloudLeft(cloudId), QString("fiche:1 objects:_pd,_cd,_ct1,_ct2,_ct3,_ct4 commandes:-1"));
    QVERIFY(quiet(call(*lab, {"refresh"})));

    // The practice's refresh opens the record behind the dialog with the laboratory's reason.
    const QJsonObject back = call(*practice, {"refresh"});
    QVERIFY(back["ok"].toBool());
    const QJsonArray boxes = back["boxes"].toArray();
    QCOMPARE(boxes.size(), 1);
    const QJsonObject dialog = boxes[0].toObject();
    QCOMPARE(dialog["title"].toString(), QString("Rejet de commande"));
    QCOMPARE(texts(dialog["labels"]),
             QStringList({QStringLiteral("La commande numéro : %1\nconcernant le patient: %2 %3\n"
                                         "a été rejetée par la société :  %4")
                              .arg(idFiche)
                              .arg(sent["nom"].toString(), sent["prenom"].toString(), kLabName),
                          QStringLiteral("Le laboratoire a indiqué le motif de refus suivant :")}));
    QCOMPARE(dialog["reason"].toString(), reason);
    QVERIFY(dialog["reasonReadOnly"].toBool());
    QVERIFY(dialog["recordOpenBehind"].toBool());
    QCOMPARE(ids(back["reloaded"]), QList<uint>{idFiche});
    QCOMPARE(ids(back["closedUpdate"]), QList<uint>{idFiche});
    QCOMPARE(back["stillOpen"].toInt(), 0);

    // A draft again: no laboratory, no cloud link, the reason kept; the cloud copy gone.
    const QJsonObject draft = rowOf(*practice, "idFiche", QString::number(idFiche));
    QCOMPARE(draft["avancement"].toString(), QString("0"));
    QCOMPARE(draft["idCloudFiche"].toString(), QString("0"));
    QCOMPARE(draft["idCloudSociete2"].toString(), QString("0"));
    QCOMPARE(draft["idCloudUser2"].toString(), QString("0"));
    QCOMPARE(draft["send"].toString(), QString("0"));
    QCOMPARE(draft["nom_societe2"].toString(), QString());
    QCOMPARE(draft["note_realisation"].toString(), reason);
    QCOMPARE(cloudLeft(cloudId), QString("fiche:0 objects: commandes:-1"));
    QVERIFY(quiet(call(*practice, {"refresh"})));
}

QTEST_GUILESS_MAIN(TestCaseRoad)
#include "tst_caseroad.moc"
