// Sending an order through the cloud: the cloud row, the picture objects, the addressing,
// the `commandes` row, the local record and the laboratory's notice.
#include "sql_tools.h"

#include "datastreamlists.h"
#include "smtp.h"
#include "storage_tools.h"

#include <tovik_globals.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QThread>

// The resources of a static library are registered by hand, outside any namespace.
static void initSendMailResources()
{
    // Without this call the linker may drop the resource data of a static library, and the
    // template's ":/mail" path would not open. newFicheMailTemplate calls it before the first
    // read.
    Q_INIT_RESOURCE(sendmail);
}

namespace {

// The service's notification mailbox, which sends the laboratories' notices (implicit TLS,
// port "SMTP/portTls"). The password has no built-in value.
const char* const kNoticeAddressKey = "NotificationMail/address";
const char* const kNoticePasswordKey = "NotificationMail/password";
const char* const kNoticeServerKey = "NotificationMail/server";
const char* const kNoticeAddressDefault = "notifications@tovik.example";
const char* const kNoticeServerDefault = "smtp.tovik.example";
constexpr int kSmtpTimeoutMs = 30000;

// The local update once the order is live: tried this often, this far apart, before the
// cloud side is taken back.
constexpr int kLocalAttempts = 3;
// Three attempts make two pauses, so a failing local database adds about one second on top of the
// attempts themselves.
constexpr unsigned long kLocalRetryDelayMs = 500;

// Object suffixes of bytes 0 to 5, in the order of the uploads.
const char* const kSuffixes[] = {"_pd", "_cd", "_ct1", "_ct2", "_ct3", "_ct4"};

QString setting(const char* key, const char* def)
{
    QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString v = s.value(QLatin1String(key)).toString();
    // An entry that is present but empty counts as missing and gives way to the default. With a
    // null default, as for the password, the result is then an empty string.
    return v.isEmpty() && def ? QString::fromUtf8(def) : v;
}

// Answers "error" when the statement fails and an empty string when the company has no row, so a
// caller has to exclude both before sending to the address.
QString readMailAddress(QSqlDatabase db, uint idSocieteCloud)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT mail FROM societe WHERE idSocieteCloud = :idSociete"));
    q.bindValue(QStringLiteral(":idSociete"), idSocieteCloud);
    if (!SQL_tools::exec(q))
        return QStringLiteral("error");
    return q.next() ? q.value(0).toString() : QString();
}

// Runs a statement; when it fails because the connection went away, opens it again once and
// runs it again (used for the undo, which must not be lost to a dropped connection).
bool execOrReopen(QSqlQuery& q, QSqlDatabase db)
{
    // The reason for a failure is not examined: whatever it was, there is one reopening and one
    // further run.
    if (SQL_tools::exec(q))
        return true;
    // QSqlDatabase is a handle onto a shared connection, so closing and opening it here also acts
    // on the caller's connection, which later statements of the undo then use.
    db.close();
    if (!db.open())
        return false;
    QSqlQuery again(db);
    again.prepare(q.lastQuery());
    // The names and values come from the same sorted map, so equal indexes belong together.
    const QVariantList values = q.boundValues().values();
    const QStringList names = q.boundValues().keys();
    for (int i = 0; i < names.size(); ++i)
        again.bindValue(names.at(i), values.at(i));
    const bool ok = SQL_tools::exec(again);
    // The caller reads numRowsAffected from q, so q must stand for the second run and not for the
    // failed one.
    q = again;
    return ok;
}

// Takes a send back off the cloud: the row (ours by the id the server gave us, and still
// checked against the sender), its `commandes` row when it has one, and the six objects.
void undoCloudOrder(QSqlDatabase cloud, STORAGE_tools* storage, uint idCloudFiche, int idCloudUser1,
                    int idCloudSociete, const QString& login, bool withCommandes)
{
    qWarning().noquote() << "-> db : send of cloud case" << idCloudFiche << "taken back";
    {
        QSqlQuery q(cloud);
        q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud AND "
                                 "idCloudUser1 = :idCloudUser1 AND idCloudSociete = "
                                 ":idCloudSociete"));
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        q.bindValue(QStringLiteral(":idCloudUser1"), idCloudUser1);
        q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
        // The count means something only after a successful run. A failure or a missing row does
        // not stop the undo; the steps below still follow.
        if (execOrReopen(q, cloud) && q.numRowsAffected() != 1)
            qWarning().noquote() << "-> db : cloud case" << idCloudFiche
                                 << "not found to take back";
    }
    // The sender's login is part of the condition, so only a row entered by this sender for this
    // case is removed. The caller passes false when no such row was inserted.
    if (withCommandes) {
        QSqlQuery q(cloud);
        q.prepare(QStringLiteral("DELETE FROM commandes WHERE idCloudFiche = :idCloudFiche AND "
                                 "loginEmetteur = :login"));
        q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), login);
        execOrReopen(q, cloud);
    }
    // The objects carry the new id and nobody else's: they go whatever became of the row.
    if (storage) {
        // Case 1234 has the objects "1234_pd" to "1234_ct4". All six are asked for even if the
        // upload stopped early, so some of them may never have existed.
        const QString stem = QString::number(idCloudFiche);
        for (const char* suffix : kSuffixes)
            storage->deleteDataFromStore(stem + QLatin1String(suffix));
    }
}

// The local record moves to state 1 with the cloud id; true when exactly that row changed.
bool updateLocalRecord(QSqlDatabase local, uint idFiche, uint idCloudFiche, int idCloudSociete2,
                       const QString& nomSociete2, const QString& reference)
{
    // The retry loop of the caller closes the connection between attempts; this is where it is
    // opened again.
    if (!local.isOpen() && !local.open())
        return false;
    QSqlQuery q(local);
    q.prepare(QStringLiteral("UPDATE fiche SET avancement = 1, nom_societe2 = :nom_societe2, "
                             "idCloudSociete2 = :idCloudSociete2, idCloudFiche = :idCloudFiche, "
                             "VARCHAR1 = :VARCHAR1 WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":nom_societe2"), nomSociete2);
    q.bindValue(QStringLiteral(":idCloudSociete2"), idCloudSociete2);
    q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    q.bindValue(QStringLiteral(":VARCHAR1"), reference);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    if (!SQL_tools::exec(q))
        return false;
    // A statement that ran without changing a row is still a failure: the order would be live in
    // the cloud with no local fiche carrying its id.
    if (q.numRowsAffected() == 1)
        return true;
    qWarning().noquote() << "-> db : local case" << idFiche << "not found for the sent order";
    return false;
}

QString typeText(const QByteArray& typeCommande)
{
    if (typeCommande.isEmpty())
        return QString();
    // The column comes from the record: its announced count is not trusted.
    const QStringList order = DataStreamLists::readStringList(typeCommande).value_or(QStringList());
    qDebug() << "type commande : " << order;
    // An empty list gives an empty string here, which converts to 0 and so to the default case.
    // Unreadable data thus ends as an empty text, and "11" gives the same text as "1".
    switch (order.value(0).toInt()) {
    case 1:
    case 11:
        return QCoreApplication::translate("SQL_tools", "Prothèse conjointe");
    case 2:
    case 22:
        return QCoreApplication::translate("SQL_tools", "Prothèse adjointe");
    default:
        return QString();
    }
}

QString teethText(const QByteArray& listeDents, int idDent)
{
    // Without a list the single tooth is used. The integer division drops the last two digits, so
    // 1200 and 1234 both give "12".
    if (listeDents.isEmpty())
        return QString::number(idDent / 100);
    QString text;
    // Teeth 11 and 12 give "11 12 ", with a space after the last one too.
    for (qint32 tooth : DataStreamLists::readInt32ListLenient(listeDents))
        text += QString::number(tooth) + QLatin1Char(' ');
    return text;
}

QString stratificationText(int exigence)
{
    // A level outside 0 to 2 leaves the mail's line without a value.
    switch (exigence) {
    case 0:
        return QCoreApplication::translate("SQL_tools", "Faible");
    case 1:
        return QCoreApplication::translate("SQL_tools", "Standard");
    case 2:
        return QCoreApplication::translate("SQL_tools", "Forte");
    default:
        return QString();
    }
}

} // namespace

// Builds the text kept in VARCHAR1 of both the cloud row and the local record: number 42 with
// comment A2 gives "numBonCommande:42;shadeComment:A2". Without a comment its key is left out
// altogether.
QString SQL_tools::orderReference(const QString& orderNumber, const QString& comment)
{
    QString reference = QStringLiteral("numBonCommande:") + orderNumber;
    if (!comment.isEmpty())
        reference += QStringLiteral(";shadeComment:") + comment;
    return reference;
}

QString SQL_tools::newFicheMailTemplate()
{
    // The initialiser runs once, at the first call, and its result is kept for the life of the
    // process. That includes a failure: a template that could not be opened stays empty, and so do
    // the mail bodies made from it.
    static const QString templ = [] {
        initSendMailResources();
        QFile f(QStringLiteral(":/mail/mail/newFicheMail.html"));
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning() << "New fiche mail template missing";
            return QString();
        }
        return QString::fromUtf8(f.readAll()).trimmed();
    }();
    return templ;
}

// Replaces the markers in a single pass over the template. Inserted values are not searched again,
// so a company whose name contains "#INFO_TEETH#" shows that text as it is.
QString SQL_tools::fillMailTemplate(const QString& templ, const QMap<QString, QString>& values)
{
    // A marker is capitals and underscores between two hash signs, so a colour such as "#fff" in
    // the template's styles is not taken for one.
    static const QRegularExpression marker(QStringLiteral("#[A-Z_]+#"));
    QString out;
    out.reserve(templ.size() * 2);
    int from = 0;
    QRegularExpressionMatchIterator it = marker.globalMatch(templ);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The text between the previous marker and this one is copied unchanged; from then moves
        // behind the marker.
        out += templ.midRef(from, m.capturedStart() - from);
        const auto value = values.constFind(m.captured());
        // Values are escaped because they hold free text, such as company names, that ends up in
        // HTML. A marker without a value stays visible in the output.
        out += value != values.constEnd() ? value->toHtmlEscaped() : m.captured();
        from = m.capturedEnd();
    }
    // Adds what follows the last marker, or the whole template when there was none.
    out += templ.midRef(from);
    return out;
}

// The day is the local one of the sending computer, while the cloud rows are stamped in UTC.
QString SQL_tools::newFicheMailSubject()
{
    return tr("Chromalyne™ Cloud") + QStringLiteral(" - ")
           + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
}

// Takes the same four vectors as update_fiche_to_avancement_1, so their positions must stay in
// step with it. The reads go through value(), which gives an empty or zero entry when a vector is
// too short.
QString SQL_tools::newFicheMailBody(const QVector<int>& ints, const QVector<QDateTime>& dates,
                                    const QVector<QByteArray>& bytes, const QVector<QString>& texts)
{
    const bool details = texts.value(12) == QLatin1String("sendCommandByMail");
    const QString company = texts.value(2);
    QMap<QString, QString> values;
    values.insert(QStringLiteral("#SOC_TITLE_NAME#"), company);
    values.insert(QStringLiteral("#HAS_SENT_QY_FILE#"), tr("vous a envoyé un fichier Chromalyne™"));
    values.insert(QStringLiteral("#PLEASE_CONNECT_QY_SOFT#"),
                  tr("Veuillez vous connecter à votre logiciel Chromalyne™ pour visualiser ce "
                     "fichier."));
    values.insert(QStringLiteral("#INFORMATIONS#"), tr("Informations :"));
    values.insert(QStringLiteral("#INFO_SOC#"), tr("Société : ") + company);
    values.insert(QStringLiteral("#INFO_PRATICIEN#"), tr("Praticien : ") + texts.value(11));
    values.insert(QStringLiteral("#FOOTER_DISCLAIMER#"),
                  tr("Ce mail vous a été envoyé automatiquement par le logiciel Chromalyne. Pour "
                     "ne plus recevoir ces notifications par e-mail, veuillez vous connecter à "
                     "votre logiciel Chromalyne et modifier vos préférences dans l’onglet "
                     "Paramètres > Société > Préférences."));
    QString date, type, teeth, stratification;
    // Clinical details go into the mail only if text 12 asks for them. Otherwise the strings stay
    // empty and the labels below appear with nothing behind them.
    if (details) {
        date = dates.value(1).toString(Tovik_Globals::DATE_FORMAT);
        type = typeText(bytes.value(6));
        teeth = teethText(bytes.value(7), ints.value(6));
        stratification = stratificationText(ints.value(1));
    }
    values.insert(QStringLiteral("#INFO_DELIVERY_DATE#"), tr("Date de livraison : ") + date);
    values.insert(QStringLiteral("#INFO_PROSTESIS_TYPE#"), tr("Type de prothèse : ") + type);
    values.insert(QStringLiteral("#INFO_TEETH#"), tr("Dent(s) : ") + teeth);
    values.insert(QStringLiteral("#INFO_ASKED_STRATIFICATION#"),
                  tr("Stratification demandée : ") + stratification);
    return fillMailTemplate(newFicheMailTemplate(), values);
}

// True means that the statement ran; an idFiche that matches no record also gives true.
bool SQL_tools::updateFicheCloudInfo(uint idFiche, uint idCloudUser, uint idCloudSociete)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE fiche SET idCloudUser1 = :idCloudUser, idCloudSociete = "
                             ":idCloudSociete WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return exec(q);
}

// The answer may be an address, an empty string for an unknown company, or "error" when the cloud
// could not be reached or read.
QString SQL_tools::getSocieteMailAddress(uint idSocieteCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return QStringLiteral("error");
    return readMailAddress(cloud.db(), idSocieteCloud);
}

// Sends one case in a fixed order: cloud row without laboratory, six uploads, addressing to the
// laboratory, commandes row, local record, mail. A failure up to the addressing, or in the local
// record, takes the cloud side back. The return value is 0 in all cases; the outcome travels in
// the last argument of ficheloadingStop.
uint SQL_tools::update_fiche_to_avancement_1(QVector<int> ints, QVector<QDateTime> dates,
                                             QVector<QByteArray> bytes, QVector<QString> texts)
{
    const uint idFiche = uint(ints.value(7));
    const int target = ints.value(5);
    const int idCloudUser1 = ints.value(3);
    const int idCloudSociete = ints.value(4);
    // No path returns early, so this start signal is followed by exactly one stop signal, also
    // when nothing was sent.
    emit ficheloadingStart(idFiche);
    emit sendUnselectFiche();
    const QString reference = orderReference(texts.value(8), texts.value(13));

    bool localDone = false;
    bool notice = false;
    QString noticeAddress;
    // Without a laboratory nothing is written anywhere, and the stop signal reports 0.
    if (target > 0) {
        // The scope of this object bounds the database work: the handles taken from it must not be
        // used after the closing brace.
        PrivateConnections tmp(this, idFiche);
        QSqlDatabase cloud = tmp.cloud();
        uint idCloudFiche = 0;

        // The row, without its laboratory yet: no laboratory finds it before it is complete.
        if (tmp.cloudOpen()) {
            QSqlQuery q(cloud);
            // The column idCloudSociete2 is deliberately absent; the later UPDATE fills it once
            // the pictures are stored. Adding it here would show the laboratory an unfinished
            // order.
            q.prepare(QStringLiteral(
                "INSERT INTO fiche (avancement, exigence, exigenceTrans, idCloudUser1, "
                "idCloudSociete, id_dent, idFiche, sexe_age, nom, prenom, nom_societe1, "
                "nom_societe2, note_commande, listeDents, typeContour, TypeMoignon, "
                "couleurMoignon, date_creation, dateDeliver, typeCommande, matrice_calibration, "
                "date_modif, version, VARCHAR1, isIntensityLambdas) VALUES (1, :exigence, "
                ":exigenceTrans, :idCloudUser1, :idCloudSociete, :id_dent, :idFiche, :sexe_age, "
                ":nom, :prenom, :nom_societe1, :nom_societe2, :note_commande, :listeDents, "
                ":typeContour, :TypeMoignon, :couleurMoignon, :date, :dateDeliver, "
                ":typeCommande, :matrice_calibration, :date_modif, :version, :VARCHAR1, "
                ":isIntensityLambdas)"));
            q.bindValue(QStringLiteral(":exigence"), ints.value(1));
            q.bindValue(QStringLiteral(":exigenceTrans"), ints.value(2));
            q.bindValue(QStringLiteral(":idCloudUser1"), idCloudUser1);
            q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
            q.bindValue(QStringLiteral(":id_dent"), ints.value(6));
            q.bindValue(QStringLiteral(":idFiche"), ints.value(7));
            q.bindValue(QStringLiteral(":sexe_age"), ints.value(8));
            q.bindValue(QStringLiteral(":nom"), texts.value(0));
            q.bindValue(QStringLiteral(":prenom"), texts.value(1));
            q.bindValue(QStringLiteral(":nom_societe1"), texts.value(2));
            q.bindValue(QStringLiteral(":nom_societe2"), texts.value(3));
            q.bindValue(QStringLiteral(":note_commande"), texts.value(4));
            q.bindValue(QStringLiteral(":listeDents"), bytes.value(7));
            q.bindValue(QStringLiteral(":typeContour"), bytes.value(9));
            q.bindValue(QStringLiteral(":TypeMoignon"), texts.value(6));
            q.bindValue(QStringLiteral(":couleurMoignon"), texts.value(7));
            q.bindValue(QStringLiteral(":date"), dates.value(0));
            q.bindValue(QStringLiteral(":dateDeliver"), dates.value(1));
            q.bindValue(QStringLiteral(":typeCommande"), bytes.value(6));
            q.bindValue(QStringLiteral(":matrice_calibration"), bytes.value(8));
            // Stamped at the moment of sending and in UTC, unlike date_creation and dateDeliver,
            // which are bound as the caller gave them.
            q.bindValue(QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc());
            q.bindValue(QStringLiteral(":version"), runningVersion());
            q.bindValue(QStringLiteral(":VARCHAR1"), reference);
            q.bindValue(QStringLiteral(":isIntensityLambdas"),
                        texts.value(10) == QLatin1String("isIntensityLambdas") ? 1 : 0);
            if (exec(q)) {
                // The id of this connection's insert, one row whatever the table holds.
                QSqlQuery id(cloud);
                id.prepare(QStringLiteral("SELECT LAST_INSERT_ID()"));
                // If the id cannot be read it stays 0, and the block below is skipped: no upload,
                // no addressing and no local change can happen without it.
                if (exec(id) && id.next())
                    idCloudFiche = id.value(0).toUInt();
                if (idCloudFiche == 0)
                    qWarning().noquote() << "-> db : new cloud case id not read; the row has no "
                                            "laboratory and goes with the next synchronisation";
            }
        } else {
            qWarning().noquote() << "-> db : cloud unreachable, case" << idFiche << "not sent";
        }

        // live means that the laboratory can find the order, recorded that its commandes row
        // exists. The local step depends on the first alone; the second only tells the undo
        // whether there is a row to delete.
        bool live = false;
        bool recorded = false;
        if (idCloudFiche != 0) {
            bool uploaded = true;
            const QString stem = QString::number(idCloudFiche);
            // The first failed upload ends the loop, and a missing storage object counts as a
            // failure. Each upload takes the byte array at the same index as its suffix, so the
            // order of kSuffixes matters.
            for (int i = 0; i < 6 && uploaded; ++i)
                uploaded = storage()
                           && storage()->SendDataToStore(stem + QLatin1String(kSuffixes[i]),
                                                         bytes.value(i));
            if (uploaded) {
                // From here the laboratory's watcher and refresh find the order.
                QSqlQuery q(cloud);
                // Sender and company are checked along with the id, so the statement can address
                // only a row of this sender.
                q.prepare(QStringLiteral("UPDATE fiche SET idCloudSociete2 = :idCloudSociete2 "
                                         "WHERE idFicheCloud = :idFicheCloud AND idCloudUser1 = "
                                         ":idCloudUser1 AND idCloudSociete = :idCloudSociete"));
                q.bindValue(QStringLiteral(":idCloudSociete2"), target);
                q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
                q.bindValue(QStringLiteral(":idCloudUser1"), idCloudUser1);
                q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
                // The order counts as live only if exactly one row changed; a statement that ran
                // but met no row leads to the undo as well.
                live = exec(q) && q.numRowsAffected() == 1;
                if (!live)
                    qWarning().noquote() << "-> db : cloud case" << idCloudFiche
                                         << "not addressed to its laboratory";
            }
            if (live) {
                // Stays empty when the company cannot be read; the commandes row is then written
                // without the laboratory's login.
                QString labLogin;
                {
                    QSqlQuery q(cloud);
                    q.prepare(QStringLiteral(
                        "SELECT login FROM societe WHERE idSocieteCloud = :idSocieteCloud"));
                    q.bindValue(QStringLiteral(":idSocieteCloud"), target);
                    if (exec(q) && q.next())
                        labLogin = q.value(0).toString();
                }
                QSqlQuery q(cloud);
                q.prepare(QStringLiteral(
                    "INSERT INTO commandes (idCommande, loginEmetteur, loginLaboratoire, "
                    "dateCommande, dateRealisation, etat, idCloudFiche) VALUES (NULL, :login1, "
                    ":login2, :date, NULL, 1, :idCloudFiche)"));
                q.bindValue(QStringLiteral(":login1"), getId());
                q.bindValue(QStringLiteral(":login2"), labLogin);
                q.bindValue(QStringLiteral(":date"), QDateTime::currentDateTimeUtc());
                q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
                // A failure here does not take the order back, since the laboratory already finds
                // it through the fiche row.
                recorded = exec(q);
            } else {
                // A row that no laboratory may see, or whose pictures are incomplete, is no
                // order: take it back so that the case can simply be sent again.
                undoCloudOrder(cloud, storage(), idCloudFiche, idCloudUser1, idCloudSociete,
                               getId(), false);
            }
        }

        if (live) {
            QSqlDatabase local = tmp.local();
            for (int attempt = 1; attempt <= kLocalAttempts && !localDone; ++attempt) {
                // The first attempt starts at once. Before each later one the connection is
                // closed, so that updateLocalRecord opens a fresh one instead of reusing a
                // possibly broken one.
                if (attempt > 1) {
                    QThread::msleep(kLocalRetryDelayMs);
                    local.close();
                }
                localDone = updateLocalRecord(local, idFiche, idCloudFiche, target, texts.value(3),
                                              reference);
            }
            // The local work is over whatever its outcome; the steps that follow need only the
            // cloud connection.
            local.close();
            if (!localDone) {
                // A record left at 0 would be sent again as a second order: the cloud side goes.
                undoCloudOrder(cloud, storage(), idCloudFiche, idCloudUser1, idCloudSociete,
                               getId(), recorded);
            } else if (texts.value(9) == QLatin1String("sendMail")) {
                // Read while the cloud connection is still open, because the mail itself goes out
                // after it has been closed.
                noticeAddress = readMailAddress(cloud, uint(target));
                // Both answers that are no address suppress the notice. The order stays sent in
                // either case.
                notice = !noticeAddress.isEmpty() && noticeAddress != QLatin1String("error");
            }
        }
        // Comes after the undo and the address look-up, the last two users of this connection.
        cloud.close();
        // The private connections are removed here, before the mail and the stop signal.
    }

    // The mail waits until the database work is done, so a slow mail server, given up to 30
    // seconds as its timeout, does not keep the connections open.
    if (notice) {
        const QString body = newFicheMailBody(ints, dates, bytes, texts);
        Smtp smtp(setting(kNoticeAddressKey, kNoticeAddressDefault),
                  setting(kNoticePasswordKey, nullptr),
                  setting(kNoticeServerKey, kNoticeServerDefault), 1, kSmtpTimeoutMs);
        smtp.setText(newFicheMailSubject(), body);
        // The result is only logged: the order is already live and recorded locally, so a failed
        // notice must not make it look unsent.
        const bool sent = smtp.sendNewFicheMail(noticeAddress);
        qDebug().noquote() << "New fiche mail address :" << (sent ? "true" : "false");
    }

    // Reports 1 only when the local record was updated, which also implies a live cloud order. An
    // order that was taken back reports 0, like one that never left.
    emit ficheloadingStop(idFiche, uint(target), localDone ? 1 : 0);
    return 0;
}
