#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "credentialstore.h"

class SQL_tools;

// The logged-in user: a copy of his local row, his case counts, and the operations that
// change his local and cloud rows. One instance serves every user in turn (idUtilisateur -1
// while nobody is logged in). Lives and is called on the interface thread; the longer
// database work runs on the global thread pool while it waits.
class utilisateur : public QObject
{
    Q_OBJECT
public:
    explicit utilisateur(SQL_tools* sql);

    // Fields of the local row (other windows read and write them directly).
    qint32 idUtilisateur = -1;
    QString prenom;
    QString nom;
    QDateTime date;
    QString telephone;   // the user's title, such as "Dr."
    quint32 idCloud = 0; // 0 while not registered on the cloud
    QString teintier;
    QString mail;
    QString mailMdp; // the mail password, in memory only
    QString mailServer;
    qint32 mailType = 0; // 0: port 587 with STARTTLS, 1: port 465 with TLS
    quint32 nbFicheCours = 0;
    quint32 nbFicheTermine = 0;

    // Loads the user; false (fields unchanged, loadingStop() emitted) when there is no row.
    bool connect(uint id);
    // Completes the server from the address when it is empty ("smtp." + domain) and stores
    // the account; false, storing nothing, when no domain can be found. *secretStatus, when
    // given, tells how the credential store took the password (left unchanged when it was not
    // asked).
    bool setMailData(QString mail, QString password, QString server, int type,
                     CredentialStore::Status* secretStatus = nullptr);
    // Empties the mail fields in memory only.
    void deleteMail();
    // The user's cases in progress and finished. idCloudSociete (the company's cloud id)
    // counts the orders addressed to the company that nobody has taken yet.
    void getNumberOfFicheUser(uint idCloudSociete);
    // Registers the user on the cloud; the new cloud id (also kept in idCloud), 0 on failure.
    uint registerOnCloud(uint idSocieteCloud);
    // Stores a new user (items 0 to 2 of the six texts: surname, first name, title); the
    // object's fields do not change.
    bool addUser(QString nom, QString prenom, QString title, QString text4, QString text5,
                 QString text6, uint idSociete);
    // Pushes the user's values to his cloud row.
    bool synchroniseCloud(uint idSocieteCloud);
    bool updateUtilisateurLocal(QString nom, QString prenom, QString title, uint id);
    // Deletes the logged-in user with his data (with progress); the fields do not change.
    bool deleteUser();
    bool ChangeDefaultShade(uint shade);
    // Deletes the user's finished cases (with progress); logs him out when any went.
    uint supprimerFicheTerminees();

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingStop();

private:
    // Runs job on the pool, showing progress while it runs.
    template <typename R, typename F>
    R runWithProgress(F job);

    SQL_tools* m_sql;
};
