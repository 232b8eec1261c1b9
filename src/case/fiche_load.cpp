/*
 * Opens a stored case: connect reads one row in a background job, then spreads its columns over
 * the members of fiche on the calling thread. Some columns pack two values in one number or one
 * byte array and are split here, while photos and spectral planes are decompressed. The
 * calibration is loaded before the shade guides, and the guides must be present for the opening to
 * go on. The last steps restore the teeth list and, for a case still at avancement 0, bring its
 * sender ids up to date. checkLambdas and spectralData then serve the spectral planes of the
 * opened case.
 */
#include "fiche.h"

#include "compression.h"
#include "datastreamlists.h"
#include "fiche_form.h"
#include "image.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

// Largest decompressed context or prosthesis photo accepted from a record: a photo can never
// exceed the whole photo quota of a record.
constexpr quint32 kMaxPhotoBytes = 10240u * 1024u;

// An empty column gives an empty result silently. Data that cannot be decompressed within
// kMaxPhotoBytes (10,485,760 bytes) also gives an empty result, with a warning, so one bad photo
// does not stop the case from opening.
QByteArray uncompressPhotoColumn(const QVariant& value)
{
    const QByteArray stored = value.toByteArray();
    if (stored.isEmpty())
        return QByteArray();
    const std::optional<QByteArray> out = Compression::uncompressBounded(stored, kMaxPhotoBytes);
    if (!out)
        qWarning("fiche : a photo column of the record could not be decompressed, left empty");
    return out.value_or(QByteArray());
}

// Carries the outcome of the read from the job to the caller. found tells a missing row from a row
// whose columns are empty.
struct RowRead
{
    bool found = false;
    QSqlRecord record;
    QString error;
};

} // namespace

// Reads "key:value" pieces separated by ";". For example "numBonCommande:A12;shadeComment:clair"
// yields A12 and clair. A piece that does not split into exactly two parts is ignored, a repeated
// key keeps its last value, and a key that is absent leaves its output untouched. Either pointer
// may be null.
void fiche::parseVarchar1(const QString& text, QString* number, QString* comment)
{
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QStringList pair = piece.split(QLatin1Char(':'));
        if (pair.size() != 2)
            continue;
        if (pair[0] == QLatin1String("numBonCommande")) {
            if (number)
                *number = pair[1];
        } else if (pair[0] == QLatin1String("shadeComment")) {
            if (comment)
                *comment = pair[1];
        }
    }
}

// Returns false when there is no row, the calibration is rejected or no shade guide is available.
// This name hides QObject::connect inside the class, so signal connections have to be written with
// the QObject:: prefix.
bool fiche::connect(uint id)
{
    if (id == 0xFFFFFFFFu)
        return false;
    qInfo().noquote() << QStringLiteral("fiche : connecting to fiche of ID : ")
                             + QString::number(id) + QStringLiteral(" ;");
    emit setUiInactive();

    // The row is read on the job's own connection and handed back as values.
    SQL_tools* sql = sqlTools;
    // The lambda captures the id and the SQL pointer by value and not the window, so the job
    // touches none of its members.
    QFuture<RowRead> job = sql->run([sql, id]() {
        RowRead r;
        QSqlQuery q = sql->getFichelocal(id);
        r.found = q.next();
        if (r.found)
            r.record = q.record();
        r.error = q.lastError().text();
        return r;
    });
    // Polls every 10 ms to move the progress display on. The method does not go on until the job
    // has finished, so result() below returns at once.
    while (!job.isFinished()) {
        loadingIncFiche(1);
        QThread::msleep(10);
    }
    const RowRead row = job.result();
    qInfo().noquote() << QStringLiteral("Result next :")
                             + (row.found ? QStringLiteral("true") : QStringLiteral("false"));
    qInfo().noquote() << row.error;
    if (!row.found) {
        // An id without a row is not opened: there is nothing to show or to update.
        qWarning().noquote() << QStringLiteral("fiche : no record of ID ") + QString::number(id);
        return false;
    }

    const QSqlRecord& r = row.record;
    // Columns are read by position, so the order of the select behind getFichelocal must match
    // these indexes. Only isIntensityLambdas and VARCHAR1 are looked up by name.
    idFiche = r.value(0).toUInt();
    idCloudFiche = r.value(1).toUInt();
    send = quint8(r.value(2).toUInt());
    idUser = r.value(3).toUInt();
    idCloudUser2 = r.value(4).toUInt();
    idCloudUser1 = r.value(5).toUInt();
    nom_societe1 = r.value(6).toString();
    nom_societe2 = r.value(7).toString();
    idCloudSociete = r.value(8).toUInt();
    idCloudSociete2 = r.value(9).toUInt();
    date_creation = r.value(10).toDateTime();
    date_modif = r.value(11).toDateTime();
    dateDeliver = r.value(12).toDateTime();
    nom = r.value(13).toString();
    prenom = r.value(14).toString();
    avancement = quint8(r.value(15).toUInt());
    const uint idDent = r.value(16).toUInt();
    // One number holds both teeth, production times 100 plus reference: 2114 gives reference 14
    // and production 21.
    dentReference = quint8(idDent % 100);
    dentProduction = quint8(idDent / 100);
    exigence = quint8(r.value(17).toUInt());
    // Going through an unsigned byte restores the sign whichever way the value was stored: both
    // 246 and -10 become -10.
    exigenceTrans = qint8(quint8(r.value(18).toInt()));
    note_commande = r.value(19).toString();
    const uint sexeAge = r.value(21).toUInt();
    // Packed as sexe times 1000 plus age: 1034 gives sexe 1 and age 34.
    sexe = quint16(sexeAge / 1000);
    age = quint16(sexeAge % 1000);
    listeDents = r.value(22).toByteArray();
    typeContour = r.value(23).toByteArray();
    typeMoignon = r.value(24).toString();
    couleurMoignon = r.value(25).toString();
    m_columns.photoDent = r.value(26).toByteArray();
    photo_dent = image::uncompressPhoto(m_columns.photoDent);
    photo_prothese = uncompressPhotoColumn(r.value(27));
    m_columns.carteDent = r.value(28).toByteArray();
    carte_dent = image::uncompressPlanes(m_columns.carteDent);
    // No unpacked planes belong to this record yet, so spectralData must answer from carte_dent.
    m_planesHeld = false;
    const QByteArray matrice = r.value(29).toByteArray();
    contexte1 = uncompressPhotoColumn(r.value(30));
    contexte2 = uncompressPhotoColumn(r.value(31));
    contexte3 = uncompressPhotoColumn(r.value(32));
    contexte4 = uncompressPhotoColumn(r.value(33));
    typeCommande = r.value(34).toByteArray();
    version = r.value(35).toFloat();
    isIntensityLambdas = r.value(QStringLiteral("isIntensityLambdas")).toInt() == 1;
    // Declares the stored clock time to be UTC without shifting it: 14:00 stays 14:00.
    date_creation.setTimeSpec(Qt::UTC);

    // One column holds two blocks: the first AlphaMatrixSize bytes are the alpha matrix and the
    // rest is the calibration. If the column is no longer than that, the calibration is empty.
    matriceAlpha = matrice.left(Analysis::AlphaMatrixSize);
    calibration = matrice.mid(Analysis::AlphaMatrixSize);
    m_columns.matriceCalibration = matrice;
    m_columns.typeContour = typeContour;
    m_columns.isIntensityLambdas = isIntensityLambdas ? 1 : 0;

    if (isIntensityLambdas) {
        if (!colorTools.setCalibrationData(calibration)) {
            showErrorBox(tr("Erreur"), tr("Erreur lors du chargement de la fiche"));
            return false;
        }
    } else {
        // Without the flag the trailing bytes are not used as a calibration, so they are dropped.
        calibration.clear();
    }

    analyse->chargementTeintes(isIntensityLambdas);
    buildTeintierMenu();
    if (analyse->teintiers.isEmpty()) {
        showErrorBox(
            tr("Erreur"),
            tr("Ouverture de la fiche impossible.") + QLatin1Char('\n')
                + tr("Aucun fichier de teinte présent sur le programme. Veuillez vous reporter "
                     "au manuel d'utilisation."));
        return false;
    }

    parseVarchar1(r.value(QStringLiteral("VARCHAR1")).toString(), &numBonCommande, &shadeComment);
    // Needs both an order number and a login that begins with "1".
    customCommand =
        !numBonCommande.isEmpty() && societe && societe->login.startsWith(QLatin1Char('1'));

    updateContextProgressBar();

    analyse->loadAlphaMatrix(matriceAlpha, isIntensityLambdas);

    // Emptied first, since append would otherwise add to the teeth of a case opened earlier in
    // this window.
    dentsProduction.clear();
    for (qint32 tooth : DataStreamLists::readInt32ListLenient(listeDents))
        dentsProduction.append(tooth);

    // A case still at avancement 0 follows whoever opens it: the sender's user and company ids are
    // replaced in memory and in the table. Ids that already match cause no write.
    if (avancement == 0) {
        if (user && idCloudUser1 != user->idCloud) {
            idCloudUser1 = user->idCloud;
            sqlTools->fiche_setIdcloudUser(idFiche, idCloudUser1);
        }
        if (societe && idCloudSociete != societe->idCloud) {
            idCloudSociete = societe->idCloud;
            sqlTools->fiche_setIdcloudSociete(idFiche, idCloudSociete);
        }
    }

    setWindowTitle(tr("Fiche numéro ") + QString::number(idFiche));
    raise();
    emit setUiActive();
    return true;
}

bool fiche::checkLambdas()
{
    // testLambdas takes a pointer, so it is given a local array; carte_dent stays as it is even if
    // that array is changed.
    QByteArray planes = spectralData();
    return image::testLambdas(&planes);
}

QByteArray fiche::spectralData()
{
    // The stored bytes are used as long as they exist. Repacking happens only when carte_dent is
    // empty and planes are held; with neither, the result is an empty array.
    if (!carte_dent.isEmpty() || !m_planesHeld)
        return carte_dent;
    // The older format keeps the samples as they are in its working planes, the newer one in
    // its raw planes (its working planes are normalised).
    return image::packLambdas(isIntensityLambdas ? lambdasBrutes.list() : lambdas.list());
}
