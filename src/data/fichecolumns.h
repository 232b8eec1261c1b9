#pragma once

#include <QLatin1String>
#include <QStringList>

// The columns of the local table `fiche` in their order. A line of a record file (export,
// backup) holds one field per column in this order and is read back by position, so the order
// is part of those formats. Header only: the test scenes use it without linking this area.
namespace FicheColumns {

constexpr int LOCAL_COUNT = 38;

inline constexpr const char* LOCAL[LOCAL_COUNT] = {
    "idFiche",
    "idCloudFiche",
    "send",
    "idUser",
    "idCloudUser2",
    "idCloudUser1",
    "nom_societe1",
    "nom_societe2",
    "idCloudSociete",
    "idCloudSociete2",
    "date_creation",
    "date_modif",
    "dateDeliver",
    "nom",
    "prenom",
    "avancement",
    "id_dent",
    "exigence",
    "exigenceTrans",
    "note_commande",
    "note_realisation",
    "sexe_age",
    "listeDents",
    "typeContour",
    "typeMoignon",
    "couleurMoignon",
    "photo_dent",
    "photo_prothese",
    "carte_dent",
    "matrice_calibration",
    "contexte1",
    "contexte2",
    "contexte3",
    "contexte4",
    "typeCommande",
    "version",
    "VARCHAR1",
    "isIntensityLambdas",
};

inline QStringList local()
{
    QStringList columns;
    for (const char* column : LOCAL)
        columns << QLatin1String(column);
    return columns;
}

} // namespace FicheColumns
