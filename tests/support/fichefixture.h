#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Case records for tests and benchmarks: full rows of the local table `fiche` (38 columns)
// and of the cloud table `fiche` (37 columns), with blobs in the forms the program stores.
//
//   FicheSeed card;                       // a user's record in preparation, full blobs
//   card.idUser = 1; card.idCloudUser1 = 101; card.avancement = 1; card.idCloudFiche = 55;
//   uint id = fx.insertLocal("fiche", card.localRow());      // or FicheFixture::insert(db, ...)
//   uint cloudId = fx.insertCloud("fiche", card.cloudRow());
//   QMap<QString, QByteArray> objects = card.cloudObjects(); // "_pd", "_cd", "_ct1".."_ct4"
//   QStringList bad = FicheFixture::mismatches(card.localRow(), query.record());
//
// Every blob is made from `seed`, so two records with the same seed get the same bytes and
// different seeds give different ones. Nothing here talks to a server except insert().
struct FicheSeed
{
    enum class Blobs {
        Full,  // measurement (compressed planes and Bayer picture), contour, 4 JPEG photos...
        Light, // small but valid blobs (for seeding many rows quickly)
        None   // measurement, contour and photo columns NULL, as in a row just created
    };

    // The columns of the local table, by name; idFiche 0 leaves it to the server.
    uint idFiche = 0;
    uint idCloudFiche = 0;
    uint send = 0;
    uint idUser = 1;
    uint idCloudUser2 = 0;
    uint idCloudUser1 = 0;
    QString nom_societe1 = QStringLiteral("Cabinet Dentaire du Parc");
    QString nom_societe2;
    uint idCloudSociete = 0;
    uint idCloudSociete2 = 0;
    QDateTime date_creation = QDateTime(QDate(2024, 3, 14), QTime(9, 26, 53), Qt::UTC);
    QDateTime date_modif = QDateTime(QDate(2024, 3, 15), QTime(17, 2, 11), Qt::UTC);
    QDateTime dateDeliver = QDateTime(QDate(2024, 4, 2), QTime(0, 0), Qt::UTC);
    QString nom = QStringLiteral("Lefèvre");
    QString prenom = QStringLiteral("Hélène");
    uint avancement = 0;
    uint id_dent = 1121;         // production tooth 11, reference tooth 21
    uint exigence = 1;           // "Standard"
    int exigenceTrans = -10;
    QString note_commande = QStringLiteral("Teinte cervicale plus chaude, bord incisif translucide.");
    QString note_realisation;
    uint sexe_age = 1042;        // female, 42
    QList<int> teeth = {11, 21}; // listeDents
    QString typeMoignon;
    QString couleurMoignon = QStringLiteral("ND3");
    QStringList order = {QStringLiteral("1"), QStringLiteral("Zircone"), QStringLiteral("A2")};
    float version = 1.201f;
    QString VARCHAR1 = QStringLiteral("numBonCommande:BC-2024-0317;shadeComment:A2 au collet");
    int isIntensityLambdas = 1;

    Blobs blobs = Blobs::Full;
    uint seed = 1;
    // Pads each context photo with incompressible bytes after its end to at least this size
    // (for records of a given size; picture readers stop at the JPEG's end).
    int contextPhotoBytes = 0;

    // All 38 local columns (idFiche only when non-zero).
    QVariantMap localRow() const;
    // The 37 cloud columns as the send writes them: the picture and context columns left out
    // (they stay empty on the cloud; the pictures travel as objects), idFicheCloud from
    // idCloudFiche when non-zero and idFiche as the sender's local id.
    QVariantMap cloudRow() const;
    // The object-store objects of the cloud record idCloudFiche: name -> bytes, each the bytes
    // of the matching local column ("_pd" photo_dent, "_cd" carte_dent, "_ct1".."_ct4").
    QMap<QString, QByteArray> cloudObjects() const;

    // The blobs alone, as localRow() fills them.
    QByteArray photoDent() const;   // qCompress(320,000 bytes of BGGR Bayer samples, 9)
    QByteArray carteDent() const;   // qCompress(1,920,000 bytes: 6 bands x 400 x 400, 9)
    QByteArray calibration() const; // 220 bytes: alpha matrix, calibration record
    QByteArray contour() const;     // 8008 big-endian bytes (resultSnake)
    QByteArray listeDents() const;  // QDataStream of the teeth list
    QByteArray typeCommande() const;// QDataStream of the order string list
    QByteArray contextPhoto(int slot) const; // a JPEG, slot 1 to 4
    QByteArray prosthesisPhoto() const;      // a JPEG (photo_prothese)
};

namespace FicheFixture {

// Column names of the local table in their order (38) and of the cloud table (37).
QStringList localColumns();
QStringList cloudColumns();

// Inserts rows into `table` in one transaction with one prepared statement; returns the
// ids the server gave (empty on failure, with the error in *error when given).
QList<uint> insert(QSqlDatabase db, const QString& table, const QList<QVariantMap>& rows,
                   QString* error = nullptr);

// The names of the columns of `expected` whose value differs from the record's (blobs
// byte for byte, date-times by their fields, numbers by value, NULL equal to empty).
QStringList mismatches(const QVariantMap& expected, const QSqlRecord& actual);

} // namespace FicheFixture
