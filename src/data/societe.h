#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class SQL_tools;

// The company of the installation (practice or laboratory): a copy of the single local
// company row and the operations that change it and its cloud row. Lives on the interface
// thread; the database work runs on the global thread pool while the object waits, silently
// or emitting the progress signals. Loading it hands its cloud login and password to
// SQL_tools, which makes every later cloud connection possible.
class societe : public QObject
{
    Q_OBJECT
public:
    explicit societe(SQL_tools* sql);

    // Fields named after the columns they mirror; windows read and assign them directly.
    quint32 idSociete = 0;
    QString nom;
    QString complement_nom;
    QString description;
    QString telephone;
    QDateTime date;
    quint32 nb_util = 0;
    quint32 idCloud = 0;  // 0: not registered on the cloud
    QString mot_de_passe; // the cloud password, in clear in memory only
    QDateTime derniere_modification;
    QString login;
    QString type; // "1" laboratory, "0" practice
    QString marketURL;
    QString rawAdresseData;
    QString pays;
    QString ville;
    QString code_postal;
    QString adresse;
    double lat = 0; // degrees
    double lon = 0;
    QString idPlace;
    float version = -1.0f; // -1: unset

    // Loads the local company row. False, with nothing changed and nothing handed to
    // SQL_tools, unless the table holds exactly one company that can be read whole.
    bool connect();
    void setVersion(float version);
    // nom, complement_nom, description, telephone, type, marketURL, mail (7 texts): the row
    // only; the caller assigns the fields after success.
    bool updateSociete(QString* values);
    // rawAdresseData, pays, ville, code_postal, adresse, lat, lon (decimal degrees), idPlace:
    // the rows only; the fields keep their values until the next connect().
    bool updateSocieteAdresseData(QStringList address);
    // login, cloud password (2 texts): the row only.
    bool updateAdminData(QString* values);
    // The cloud id (also kept in idCloud), 0 on failure (the user is told).
    uint registerOnCloud();
    // The number of local users, counted on the pool.
    uint getNbUser();
    bool addSociete(const QString& nom, const QString& complement_nom, const QString& description,
                    const QString& telephone, const QString& mot_de_passe, const QString& login,
                    const QString& type, const QString& marketURL);
    bool synchroniseCloud();
    bool incrementUsers();
    bool decrementUsers();
    bool setGeolocData(const QString& rawAdresseData, const QString& pays, const QString& ville,
                       const QString& code_postal, const QString& adresse, const QString& lat,
                       const QString& lon, const QString& idPlace);
    QString getMail() const { return mail; }
    void setMail(const QString& value) { mail = value; }

    // The 17 texts that synchroniseCloud() sends (coordinates with six decimals, so that
    // their micro-degrees come back unchanged).
    QStringList synchronisationTexts() const;

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingStop();

private:
    template <typename Future>
    void poll(const Future& future);

    SQL_tools* m_sql;

public:
    QString mail; // the company's notification address (column data_varChar1)
};
