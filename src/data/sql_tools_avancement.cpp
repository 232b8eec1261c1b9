// Order states: taking, rejecting, shipping, closing an order, a case sent outside the cloud,
// and a case taken off the cloud.
#include "sql_tools.h"

#include "orderpictures.h"
#include "storage_tools.h"

#include <QDebug>
#include <QSqlQuery>

namespace {

// The cloud id of this installation's company, found by the login of the connection. A
// company without its cloud row matches nothing, so the guarded statements change nothing.
const QString kOwnCompany =
    QStringLiteral("(SELECT s.idSocieteCloud FROM societe s WHERE s.login = :login)");

// Runs a change of a shared row and tells whether it changed exactly the row asked for.
bool changedOneRow(QSqlQuery& q, const char* what)
{
    // A statement that fails returns here without the warning below, so that text is logged only
    // for a statement that ran and touched no row, or more than one.
    if (!SQL_tools::exec(q))
        return false;
    if (q.numRowsAffected() == 1)
        return true;
    qWarning().noquote() << "-> db :" << what;
    return false;
}

// Deletes by the local id, not the cloud id. True means that the statement ran: a record that is
// already gone counts as success.
bool localDeleteFiche(QSqlDatabase db, uint idFiche)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return SQL_tools::exec(q);
}

// The laboratory ships: cloud row, then `commandes`, then the laboratory's local copy.
bool shipOrder(SQL_tools* sql, uint idCloudFiche, uint idFiche, const QDateTime& dateDeliver)
{
    // 0 stands for a record without a cloud row, so it is refused before a connection is opened.
    if (idCloudFiche == 0)
        return false;
    SQL_tools::PrivateConnections tmp(sql, idFiche);
    if (!tmp.cloudOpen())
        return false;
    // The flag lives outside the block because the query must be destroyed at the closing brace:
    // Qt wants no live query on a connection when it is closed, and the close follows directly.
    bool shipped = false;
    {
        // Read once, so date_modif in the cloud row and dateRealisation in `commandes` carry the
        // same UTC instant.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QSqlQuery q(tmp.cloud());
        // The company test sits in the WHERE clause: an order addressed to another company gives
        // zero rows, which changedOneRow turns into false, and nothing else is touched.
        q.prepare(QStringLiteral("UPDATE fiche SET avancement = 2, date_modif = :date_modif, "
                                 "dateDeliver = :dateDeliver WHERE idFicheCloud = :idFicheCloud "
                                 "AND idCloudSociete2 = ")
                  + kOwnCompany);
        q.bindValue(QStringLiteral(":date_modif"), now);
        q.bindValue(QStringLiteral(":dateDeliver"), dateDeliver);
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), sql->getId());
        shipped = changedOneRow(q, "order not shipped: not found or not addressed to this company");
        if (shipped) {
            // Reached only when the shared row has changed. Preparing again drops the earlier
            // bindings, so the login is bound a second time.
            q.prepare(QStringLiteral("UPDATE commandes SET etat = :etat, dateRealisation = "
                                     ":dateRealisation WHERE idCloudFiche = :idCloudFiche "
                                     "AND loginLaboratoire = :login"));
            q.bindValue(QStringLiteral(":etat"), 2);
            q.bindValue(QStringLiteral(":dateRealisation"), now);
            q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
            q.bindValue(QStringLiteral(":login"), sql->getId());
            // The result is ignored on purpose of the return value: the cloud row already says
            // shipped, so a missing `commandes` row is logged and the order still counts as
            // shipped.
            changedOneRow(q, "order shipped but its commandes row was not found");
        }
    }
    tmp.cloud().close();
    // The local copy goes only after the cloud has accepted. On a refusal it stays, and the order
    // can be shipped again.
    if (shipped)
        localDeleteFiche(tmp.local(), idFiche);
    return shipped;
}

// The sender closes: cloud row, `commandes`, pictures, then the sender's local record.
bool closeOrder(SQL_tools* sql, uint idCloudFiche, uint idFiche)
{
    SQL_tools::PrivateConnections tmp(sql, idFiche);
    if (!tmp.cloudOpen())
        return false;
    bool deleted = false;
    {
        QSqlQuery q(tmp.cloud());
        // Closing belongs to the sender, so the guard is idCloudSociete, where shipping tests the
        // addressee in idCloudSociete2.
        q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud "
                                 "AND idCloudSociete = ")
                  + kOwnCompany);
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), sql->getId());
        deleted = changedOneRow(q, "order not closed: not found or not sent by this company");
        if (deleted) {
            // The order's `fiche` row is gone by now, but its `commandes` row is kept and only
            // changes state. It is matched by the sender's login, not the laboratory's.
            q.prepare(QStringLiteral("UPDATE commandes SET etat = :etat WHERE idCloudFiche = "
                                     ":idCloudFiche AND loginEmetteur = :login"));
            q.bindValue(QStringLiteral(":etat"), 3);
            q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
            q.bindValue(QStringLiteral(":login"), sql->getId());
            changedOneRow(q, "order closed but its commandes row was not found");
        }
    }
    tmp.cloud().close();
    // Without a deleted cloud row the pictures and the sender's local record must both stay, since
    // the order is still open for the other side.
    if (!deleted)
        return false;
    // The pictures go with their row, whatever became of `commandes`: nothing else names them.
    OrderPictures::remove(sql->storage(), idCloudFiche, OrderPictures::all());
    localDeleteFiche(tmp.local(), idFiche);
    return true;
}

} // namespace

// `ids` must point to at least three values, which cannot be checked here: [1] is the cloud id,
// [2] the taker, and [0] is not read. True needs both the cloud and the local update to succeed.
bool SQL_tools::associateuser2ToFiche(const uint* ids)
{
    if (!ids)
        return false;
    PoolConnections pool(this);
    const uint idCloudFiche = ids[1];
    const uint taker = ids[2];
    // Two flags, because a cloud that says no and a cloud that does not answer are handled
    // differently below: the first stops the method, the second still lets the local copy be
    // written.
    bool cloudRan = false;
    bool taken = false;
    {
        CloudSession cloud(this);
        if (cloud) {
            QSqlQuery q(cloud.db());
            // Test and write are one statement, so two users cannot both take an order. If 7 and 9
            // try together, the first sets idCloudUser2 to 7; for the second the condition
            // idCloudUser2 = 0 no longer holds, zero rows change and `taken` stays false.
            q.prepare(QStringLiteral("UPDATE fiche SET idCloudUser2 = :idCloudUser2 WHERE "
                                     "idFicheCloud = :idFicheCloud AND idCloudUser2 = 0 AND "
                                     "idCloudSociete2 = ")
                      + kOwnCompany);
            q.bindValue(QStringLiteral(":idCloudUser2"), taker);
            q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
            q.bindValue(QStringLiteral(":login"), getId());
            cloudRan = exec(q);
            taken = cloudRan && q.numRowsAffected() == 1;
            if (cloudRan && !taken)
                qWarning().noquote() << "-> db : order not taken: already taken or not "
                                        "addressed to this company";
        }
    }
    // The order belongs to someone else: the local copy must not claim it.
    if (cloudRan && !taken)
        return false;
    // Without an answer from the cloud the local copy still records the taker.
    QSqlQuery q(localDb());
    // The local table keeps the cloud id in idCloudFiche, while the cloud table names it
    // idFicheCloud.
    q.prepare(QStringLiteral("UPDATE fiche SET idCloudUser2 = :idCloudUser2 WHERE "
                             "idCloudFiche = :idFicheCloud"));
    q.bindValue(QStringLiteral(":idCloudUser2"), taker);
    q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
    const bool localRan = exec(q);
    // When the cloud gave no answer `taken` is false, so the caller gets false although the local
    // copy now names the taker.
    return taken && localRan;
}

bool SQL_tools::rejectCloudOrder(uint idCloudFiche, uint idCloudUser2, QString noteRealisation)
{
    PoolConnections pool(this);
    // The caller's value may be out of date, so this only spares a connection in the plain case.
    // The same condition in the UPDATE decides on the row as it is now.
    if (idCloudUser2 != 0) {
        qWarning().noquote() << "-> db : a taken order cannot be rejected";
        return false;
    }
    CloudSession cloud(this);
    if (!cloud)
        return false;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("UPDATE fiche SET avancement = 0, idCloudUser2 = 0, "
                             "note_realisation = :note_realisation WHERE idFicheCloud = "
                             ":idFicheCloud AND idCloudUser2 = 0 AND idCloudSociete2 = ")
              + kOwnCompany);
    q.bindValue(QStringLiteral(":note_realisation"), noteRealisation);
    q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
    q.bindValue(QStringLiteral(":login"), getId());
    const bool rejected =
        changedOneRow(q, "order not rejected: taken, already handed back or not addressed to "
                         "this company");
    if (rejected) {
        // As with shipping, the `commandes` row follows the shared row, and its absence does not
        // turn the rejection into a failure.
        q.prepare(QStringLiteral("UPDATE commandes SET etat = :etat WHERE idCloudFiche = "
                                 ":idCloudFiche AND loginLaboratoire = :login"));
        q.bindValue(QStringLiteral(":etat"), -1);
        q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), getId());
        changedOneRow(q, "order rejected but its commandes row was not found");
    }
    q.clear();
    return rejected;
}

bool SQL_tools::update_fiche_to_avancement_2(QVector<uint> ids, QDateTime dateDeliver)
{
    // `ids` holds the cloud id, then the local id. The size is tested before the first signal, so
    // a start signal is not left without its stop.
    if (ids.size() < 2)
        return false;
    qDebug() << " Update to avancemetn 2 begin";
    const uint idFiche = ids.at(1);
    emit ficheloadingStart(idFiche);
    emit sendUnselectFiche();
    // The connections are removed inside shipOrder, before the stop signal.
    const bool shipped = shipOrder(this, ids.at(0), idFiche, dateDeliver);
    // Sent after a failure too, with the same arguments; only the return value tells whether the
    // order was shipped.
    emit ficheloadingStop(idFiche, 0, 2);
    return shipped;
}

bool SQL_tools::update_fiche_to_avancement_3(QVector<uint> ids)
{
    if (ids.size() < 2)
        return false;
    const uint idFiche = ids.at(1);
    // Both values are refused before any signal goes out and before closeOrder can delete
    // anything.
    if (idFiche == 0 || idFiche == 0xFFFFFFFFu)
        return false;
    emit ficheloadingStart(idFiche);
    emit sendUnselectFiche();
    const bool closed = closeOrder(this, ids.at(0), idFiche);
    emit ficheloadingStop(idFiche, 0, 3);
    return closed;
}

bool SQL_tools::update_fiche_to_avancement_4(QVector<uint> ficheInt)
{
    // A case that went to the cloud keeps its state.
    if (ficheInt.size() < 2 || ficheInt.at(0) != 0)
        return false;
    // Works on the local record alone: {0, 12} sets record 12 to state 4, while {345, 12} has
    // already been refused above.
    PrivateConnections tmp(this, ficheInt.at(1), false);
    QSqlQuery q(tmp.local());
    q.prepare(QStringLiteral("UPDATE fiche SET avancement = 4 WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idFiche"), ficheInt.at(1));
    return exec(q);
}

// Returns whether the statement ran, not whether a row went: a case already gone, or one that
// belongs to other users, gives true and keeps its pictures.
bool SQL_tools::deleteCloudFiche(uint idCloudFiche, uint idCloudUser)
{
    PoolConnections pool(this);
    // 0 is "nobody" in idCloudUser2: it would match every untaken order.
    if (idCloudUser == 0) {
        qWarning().noquote() << "-> db : cloud case not deleted: no user asked for it";
        return false;
    }
    bool ran = false;
    bool deleted = false;
    {
        CloudSession cloud(this);
        if (!cloud)
            return false;
        QSqlQuery q(cloud.db());
        // The user must be on one side of the case, as idCloudUser1 or idCloudUser2. The
        // placeholder occurs twice under one name, and the single bindValue fills both places.
        q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idCloudFiche AND "
                                 "(idCloudUser1 = :idCloudUser OR idCloudUser2 = :idCloudUser)"));
        q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
        q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
        ran = exec(q);
        deleted = ran && q.numRowsAffected() > 0;
    }
    // Pictures are removed only for a row deleted by this call; otherwise an id that matched
    // nothing for this user would cost another case its pictures. Closing an order removes all()
    // instead of sent().
    if (deleted)
        OrderPictures::remove(storage(), idCloudFiche, OrderPictures::sent());
    return ran;
}
