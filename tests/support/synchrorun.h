#pragma once

// The case window's side of the cloud synchronisation, for tests: the plan on the thread pool,
// then every plan entry, every copy and every returned order, each as one pool job waited
// for, in the window's order. Header only: it needs the data area.

#include <sql_tools.h>

#include <QList>
#include <QSqlQuery>
#include <QString>

namespace SynchroRun {

// What the refusal dialog would have shown for one returned order.
struct Refusal
{
    uint idFiche = 0;
    QString nom;
    QString prenom;
    QString laboratoire;
    QString raison;
    bool taken = false; // the user's copy of an order taken at the laboratory
};

struct Outcome
{
    uint newer = 0;
    QList<QList<uint>> plan;
    QList<uint> returned;
    QList<uint> notOnLocal;
    QList<uint> behind;
    QList<Refusal> refusals;
    // Returned orders of which the user held no local copy.
    QList<uint> dropped;
    // The company's untaken copies of those orders, archived and removed.
    QList<uint> removedCopies;
    // The user's taken copies of returned orders kept because no archive copy was written.
    QList<uint> keptWithoutArchive;
};

// The plan alone, on the pool.
inline Outcome plan(SQL_tools* sql, uint idCloudSociete, uint idCloudUser, uint idUser)
{
    Outcome o;
    const uint ids[3] = {idCloudSociete, idCloudUser, idUser};
    o.newer =
        sql->run([&]() { return sql->getNumberOfFicheToUpdate(ids, &o.plan, &o.returned, &o.notOnLocal, &o.behind); })
            .result();
    return o;
}

// The whole synchronisation, as a refresh runs it.
inline Outcome synchronise(SQL_tools* sql, uint idCloudSociete, uint idCloudUser, uint idUser)
{
    Outcome o = plan(sql, idCloudSociete, idCloudUser, idUser);
    for (const QList<uint>& item : o.plan) {
        const uint entry[5] = {0, idCloudUser, idUser, item.value(0), item.value(1)};
        sql->run([&]() { return sql->getFicheToUpdate(entry); }).waitForFinished();
    }
    for (uint id : o.notOnLocal)
        sql->run([&]() { return sql->saveCloudFicheOnLocal(id, idUser); }).waitForFinished();
    for (uint id : o.returned) {
        Refusal r;
        const bool held = sql->run([&]() {
                                 QSqlQuery q = sql->getInfoLocalFicheDeletedFromCloud(id, idCloudUser);
                                 if (!q.next())
                                     return false;
                                 r.idFiche = q.value(0).toUInt();
                                 r.laboratoire = q.value(1).toString();
                                 r.nom = q.value(2).toString();
                                 r.prenom = q.value(3).toString();
                                 r.raison = q.value(7).toString();
                                 r.taken = q.value(8).toUInt() == idCloudUser;
                                 return true;
                             })
                              .result();
        if (held && r.taken && sql->requestArchive(r.idFiche).isEmpty()) {
            // The laboratory's own copy leaves only with its archive copy, as in the window.
            o.keptWithoutArchive << r.idFiche;
        } else if (held) {
            o.refusals << r;
            sql->run([&]() { return sql->restoreLocalFicheDeletedFromCloud(id, idCloudUser); }).waitForFinished();
            sql->run([&]() { return sql->deleteCloudFiche(id, idCloudUser); }).waitForFinished();
        } else {
            o.dropped << id;
            sql->run([&]() { return sql->deleteLocalFicheWithIdcloud(id, idCloudUser, 0u); }).waitForFinished();
            // The archive is asked on this thread, as the window does; no copy, no removal.
            const QList<uint> copies =
                sql->run([&]() { return sql->getLocalIncomingCopies(id, idCloudSociete); }).result();
            for (uint copy : copies)
                if (!sql->requestArchive(copy).isEmpty()
                    && sql->run([&]() { return sql->deleteLocalIncomingCopy(copy, id, idCloudSociete); }).result())
                    o.removedCopies << copy;
        }
    }
    return o;
}

} // namespace SynchroRun
