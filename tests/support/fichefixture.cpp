/*
 * Makes reproducible fiche records for tests, writes them to a database and checks what comes
 * back. FicheSeed turns its plain fields and one seed number into image, spectral, calibration and
 * contour blobs; localRow() gathers them as columns, cloudRow() reshapes that row for the cloud
 * table, and cloudObjects() gives the large blobs under their object names. FicheFixture::insert()
 * stores such rows and mismatches() compares a record with the row it came from. Since the same
 * fields give the same bytes, expected values can be made again instead of stored, and the costly
 * blobs are kept in a cache shared by the process.
 */
#include "fichefixture.h"

#include <QBuffer>
#include <QDataStream>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// A small deterministic generator: the same seed gives the same blobs on every machine.
struct Lcg
{
    // Arithmetic is modulo 2^32 through quint32 overflow. The added constant keeps seed 0 from
    // starting at state 0; it starts at 12345.
    quint32 state;
    explicit Lcg(quint32 seed) : state(seed * 2654435761u + 12345u) {}
    quint32 next()
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very few steps, so the lowest eight are
        // dropped; results lie between 0 and 16777215.
        return state >> 8;
    }
};

// The expensive blobs are made once per seed and kind.
QMutex g_cacheMutex;
QHash<QString, QByteArray> g_cache;

// Returns the blob stored under key, or makes and stores it. The key must name everything make()
// depends on, or two different blobs would share one entry.
template <typename F>
QByteArray cached(const QString& key, F make)
{
    {
        QMutexLocker lock(&g_cacheMutex);
        auto it = g_cache.constFind(key);
        if (it != g_cache.constEnd())
            return *it;
    }
    // Made without the lock, so a slow blob does not block other threads. Two threads may both
    // make the same one; the bytes are equal, so it does not matter which insert comes last.
    const QByteArray bytes = make();
    QMutexLocker lock(&g_cacheMutex);
    g_cache.insert(key, bytes);
    return bytes;
}

// Joins kind, blob size, seed and extra number: context photo 2 of seed 7 gets a key that starts
// with "ct/" and ends with "/7/2".
QString cacheKey(const char* what, const FicheSeed& s, int extra = 0)
{
    return QStringLiteral("%1/%2/%3/%4").arg(QLatin1String(what)).arg(int(s.blobs)).arg(s.seed).arg(extra);
}

// Pixels per side when blobs is not Light. Before compression photoDent() then fills 400 * 400 * 2
// = 320000 bytes and carteDent() 400 * 400 * 12 = 1920000; with Light, at 20 pixels, 800 and 4800.
constexpr int kSide = 400;

void putLe16(char* p, quint16 v)
{
    qToLittleEndian(v, reinterpret_cast<uchar*>(p));
}

// Copies the bits through memcpy, as reading a float through an integer pointer is undefined. The
// byte order is the same on every host: 1.0f is written as 00 00 80 3F.
void putLeFloat(QByteArray& out, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char b[4];
    qToLittleEndian(bits, reinterpret_cast<uchar*>(b));
    out.append(b, 4);
}

bool validName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return re.match(name).hasMatch();
}

} // namespace

// One little-endian 16-bit value per pixel, row by row, packed by qCompress, which puts the
// unpacked size in four bytes in front. The noise is drawn in loop order, so swapping the loops
// changes the blob.
QByteArray FicheSeed::photoDent() const
{
    if (blobs == Blobs::None)
        return QByteArray();
    return cached(cacheKey("pd", *this), [this]() {
        const int side = blobs == Blobs::Light ? 20 : kSide;
        QByteArray raw(side * side * 2, Qt::Uninitialized);
        Lcg rng(seed);
        // A bright tooth-like ellipse on a darker background, BGGR gains, a little noise.
        static const double gain[4] = {0.55, 0.8, 0.8, 1.0};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double dx = (x - side / 2.0) / (side * 0.3), dy = (y - side / 2.0) / (side * 0.4);
                const double base = (dx * dx + dy * dy) < 1.0 ? 2600.0 : 700.0;
                // Numbers the four cells of each 2 x 2 block: even row 0 and 1, odd row 2 and 3.
                // The centre pixel (200, 200) is cell 0 inside the ellipse, so it gets 2600 * 0.55
                // = 1430 plus noise of 0 to 63.
                const int cell = (y % 2) * 2 + (x % 2);
                const double v = base * gain[cell] + double(rng.next() % 64);
                putLe16(raw.data() + (y * side + x) * 2, quint16(v));
            }
        return qCompress(raw, 9);
    });
}

// Six little-endian 16-bit values per pixel, 12 bytes in a row, so a pixel's bands lie together
// instead of in separate planes.
QByteArray FicheSeed::carteDent() const
{
    if (blobs == Blobs::None)
        return QByteArray();
    return cached(cacheKey("cd", *this), [this]() {
        const int side = blobs == Blobs::Light ? 20 : kSide;
        QByteArray raw(side * side * 12, Qt::Uninitialized);
        // Shifted so that the noise differs from the sequence photoDent() draws for the same seed.
        Lcg rng(seed + 7);
        // Six bands rising towards the red, shaded across the tooth; never an all-zero row.
        static const double band[6] = {900, 1100, 1500, 1900, 2100, 2250};
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                // Both cosine arguments stay within -1.5 and 1.5, where the cosine is positive, so
                // shade runs from just above 0.75 at the corners to 1 at the centre. There the
                // first band is 900 + 1 plus 0 to 31, that is 901 to 932.
                const double shade = 0.75 + 0.25 * std::cos((i - side / 2.0) / side * 3.0)
                                                 * std::cos((j - side / 2.0) / side * 3.0);
                char* p = raw.data() + (i * side + j) * 12;
                for (int b = 0; b < 6; ++b)
                    putLe16(p + 2 * b, quint16(band[b] * shade + 1 + rng.next() % 32));
            }
        return qCompress(raw, 9);
    });
}

// Writes 55 uncompressed floats, 220 bytes: 6 offsets, 36 matrix values, then a record of 13
// starting at byte 168. Only the offsets depend on the seed, and only on its last digit, so seeds
// 3 and 13 give equal blobs.
QByteArray FicheSeed::calibration() const
{
    if (blobs == Blobs::None)
        return QByteArray();
    QByteArray out;
    // Alpha matrix: offsets, then a 6 x 6 mixing close to the identity.
    for (int c = 0; c < 6; ++c)
        putLeFloat(out, 0.5f * float(c) + 0.01f * float(seed % 10));
    // Row by row. Off the diagonal the values are 0, 0.02 or 0.04: row 0 column 1 gives 0.02, row
    // 0 column 2 gives 0.04, row 1 column 2 gives 0.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            putLeFloat(out, r == c ? 1.0f : 0.02f * float((r + c) % 3));
    // Calibration record: white reference[6], channel gain[6], normaliser.
    for (int c = 0; c < 6; ++c)
        putLeFloat(out, 3000.0f + 100.0f * float(c));
    for (int c = 0; c < 6; ++c)
        putLeFloat(out, 1.0f + 0.05f * float(c));
    putLeFloat(out, 6000.0f);
    return out;
}

// The size is fixed at 4 * 2 + 2000 * 4 = 8008 bytes. The seed changes only the last counter,
// between 140 and 189.
QByteArray FicheSeed::contour() const
{
    if (blobs == Blobs::None)
        return QByteArray();
    // 4 counters, then 2000 (x, y) pairs, big-endian; a closed ellipse of 720 pixels.
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    const int used = 720;
    s << quint16(used) << quint16(60) << quint16(58) << quint16(140 + seed % 50);
    for (int i = 0; i < 2000; ++i) {
        if (i < used) {
            const double a = 2.0 * M_PI * i / used;
            // The conversion cuts off fractions. Point 0 is (310, 200) and point 180, a quarter
            // turn on, is (200, 350); x stays within 90 to 310 and y within 50 to 350.
            s << quint16(200 + 110 * std::cos(a)) << quint16(200 + 150 * std::sin(a));
        } else {
            // Unused pairs are still written, as zeros, to keep the fixed length; the first
            // counter tells how many are real.
            s << quint16(0) << quint16(0);
        }
    }
    return out;
}

// Written even when blobs is None. The stream keeps QDataStream's default version and byte order,
// so a reader has to use the same.
QByteArray FicheSeed::listeDents() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << teeth;
    return out;
}

// An empty order gives no bytes at all, not a serialized empty value.
QByteArray FicheSeed::typeCommande() const
{
    if (order.isEmpty())
        return QByteArray();
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << order;
    return out;
}

namespace {

// A photo-like JPEG (PNG where no JPEG writer is available); slot 5 is the prosthesis photo.
QByteArray makePhoto(const FicheSeed& card, int slot)
{
    // Capturing card by reference is fine because cached() runs the function before it returns and
    // does not keep it.
    return cached(cacheKey("ct", card, slot), [&card, slot]() {
        const QSize size = card.blobs == FicheSeed::Blobs::Light ? QSize(32, 24) : QSize(800, 600);
        QImage img(size, QImage::Format_RGB32);
        Lcg rng(card.seed * 31 + quint32(slot));
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int n = int(rng.next() % 24);
                // The slot shifts the red ramp by 40 steps, so photos of one card differ visibly:
                // at x = 400 of 800, slot 2 gives 127 + 80 = 207 plus noise. Red and green can
                // wrap at 256; blue stays within 120 to 189.
                line[x] = qRgb((x * 255 / size.width() + n + slot * 40) % 256,
                               (y * 255 / size.height() + n) % 256, (120 + n * 3) % 256);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!img.save(&buffer, "JPG", 85))
            img.save(&buffer, "PNG");
        return bytes;
    });
}

} // namespace

// Gives empty bytes for a slot outside 1 to 4. A photo shorter than contextPhotoBytes is filled up
// with noise after the image data; a longer one is never cut.
QByteArray FicheSeed::contextPhoto(int slot) const
{
    if (blobs == Blobs::None || slot < 1 || slot > 4)
        return QByteArray();
    // The cache key does not contain contextPhotoBytes, so padding is applied to this copy
    // afterwards. resize() detaches it, and the cached photo stays unpadded.
    QByteArray photo = makePhoto(*this, slot);
    if (photo.size() < contextPhotoBytes) {
        Lcg rng(seed * 97 + quint32(slot));
        const int start = photo.size();
        photo.resize(contextPhotoBytes);
        for (int i = start; i < contextPhotoBytes; ++i)
            photo[i] = char(rng.next() & 0xff);
    }
    return photo;
}

QByteArray FicheSeed::prosthesisPhoto() const
{
    return blobs == Blobs::None ? QByteArray() : makePhoto(*this, 5);
}

QVariantMap FicheSeed::localRow() const
{
    QVariantMap r;
    // A zero id is left out so that the database can assign one.
    if (idFiche)
        r.insert(QStringLiteral("idFiche"), idFiche);
    r.insert(QStringLiteral("idCloudFiche"), idCloudFiche);
    r.insert(QStringLiteral("send"), send);
    r.insert(QStringLiteral("idUser"), idUser);
    r.insert(QStringLiteral("idCloudUser2"), idCloudUser2);
    r.insert(QStringLiteral("idCloudUser1"), idCloudUser1);
    r.insert(QStringLiteral("nom_societe1"), nom_societe1);
    r.insert(QStringLiteral("nom_societe2"), nom_societe2);
    r.insert(QStringLiteral("idCloudSociete"), idCloudSociete);
    r.insert(QStringLiteral("idCloudSociete2"), idCloudSociete2);
    r.insert(QStringLiteral("date_creation"), date_creation);
    r.insert(QStringLiteral("date_modif"), date_modif);
    r.insert(QStringLiteral("dateDeliver"), dateDeliver);
    r.insert(QStringLiteral("nom"), nom);
    r.insert(QStringLiteral("prenom"), prenom);
    r.insert(QStringLiteral("avancement"), avancement);
    r.insert(QStringLiteral("id_dent"), id_dent);
    r.insert(QStringLiteral("exigence"), exigence);
    r.insert(QStringLiteral("exigenceTrans"), exigenceTrans);
    r.insert(QStringLiteral("note_commande"), note_commande);
    r.insert(QStringLiteral("note_realisation"), note_realisation);
    r.insert(QStringLiteral("sexe_age"), sexe_age);
    r.insert(QStringLiteral("listeDents"), listeDents());
    r.insert(QStringLiteral("typeContour"), contour());
    r.insert(QStringLiteral("typeMoignon"), typeMoignon);
    r.insert(QStringLiteral("couleurMoignon"), couleurMoignon);
    r.insert(QStringLiteral("photo_dent"), photoDent());
    r.insert(QStringLiteral("photo_prothese"), prosthesisPhoto());
    r.insert(QStringLiteral("carte_dent"), carteDent());
    r.insert(QStringLiteral("matrice_calibration"), calibration());
    for (int slot = 1; slot <= 4; ++slot)
        r.insert(QStringLiteral("contexte%1").arg(slot), contextPhoto(slot));
    r.insert(QStringLiteral("typeCommande"), typeCommande());
    r.insert(QStringLiteral("version"), version);
    r.insert(QStringLiteral("VARCHAR1"), VARCHAR1);
    r.insert(QStringLiteral("isIntensityLambdas"), isIntensityLambdas);
    return r;
}

// Starts from localRow() and takes out what the cloud row does not carry. The photo_dent,
// carte_dent and contexte images come from cloudObjects() instead; contour and calibration stay in
// the row.
QVariantMap FicheSeed::cloudRow() const
{
    QVariantMap r = localRow();
    for (const char* c : {"idFiche", "idCloudFiche", "idUser", "photo_dent", "photo_prothese",
                          "carte_dent", "contexte1", "contexte2", "contexte3", "contexte4"})
        r.remove(QLatin1String(c));
    // The cloud id is the key here and changes its name: idFiche 12 with idCloudFiche 340 becomes
    // idFicheCloud 340 and idFiche 12. A zero cloud id is left out, while idFiche is put back even
    // when it is 0.
    if (idCloudFiche)
        r.insert(QStringLiteral("idFicheCloud"), idCloudFiche);
    r.insert(QStringLiteral("idFiche"), idFiche);
    return r;
}

// Names start with the cloud id: 340 gives 340_pd, 340_cd and 340_ct1 to 340_ct4. Set idCloudFiche
// first, or different cards share the prefix 0. All six entries exist even when blobs is None,
// with empty contents.
QMap<QString, QByteArray> FicheSeed::cloudObjects() const
{
    const QString id = QString::number(idCloudFiche);
    QMap<QString, QByteArray> objects;
    objects.insert(id + QStringLiteral("_pd"), photoDent());
    objects.insert(id + QStringLiteral("_cd"), carteDent());
    for (int slot = 1; slot <= 4; ++slot)
        objects.insert(id + QStringLiteral("_ct%1").arg(slot), contextPhoto(slot));
    return objects;
}

namespace FicheFixture {

// Holds the names localRow() can produce, idFiche included even where a row omits it. A column
// added there belongs here too.
QStringList localColumns()
{
    return {"idFiche", "idCloudFiche", "send", "idUser", "idCloudUser2", "idCloudUser1",
            "nom_societe1", "nom_societe2", "idCloudSociete", "idCloudSociete2", "date_creation",
            "date_modif", "dateDeliver", "nom", "prenom", "avancement", "id_dent", "exigence",
            "exigenceTrans", "note_commande", "note_realisation", "sexe_age", "listeDents",
            "typeContour", "typeMoignon", "couleurMoignon", "photo_dent", "photo_prothese",
            "carte_dent", "matrice_calibration", "contexte1", "contexte2", "contexte3",
            "contexte4", "typeCommande", "version", "VARCHAR1", "isIntensityLambdas"};
}

// Wider than cloudRow(): it also names idUser and the image columns which that row leaves out.
QStringList cloudColumns()
{
    return {"idFicheCloud", "idFiche", "send", "idUser", "idCloudUser2", "idCloudUser1",
            "nom_societe1", "nom_societe2", "idCloudSociete", "idCloudSociete2", "date_creation",
            "date_modif", "dateDeliver", "nom", "prenom", "avancement", "id_dent", "exigence",
            "exigenceTrans", "note_commande", "note_realisation", "sexe_age", "listeDents",
            "typeContour", "typeMoignon", "couleurMoignon", "photo_dent", "carte_dent",
            "matrice_calibration", "contexte1", "contexte2", "contexte3", "contexte4",
            "typeCommande", "version", "VARCHAR1", "isIntensityLambdas"};
}

// Inserts all rows or none, and returns their ids in row order. An empty result with error
// untouched means there were no rows to insert.
QList<uint> insert(QSqlDatabase db, const QString& table, const QList<QVariantMap>& rows,
                   QString* error)
{
    QList<uint> ids;
    if (rows.isEmpty())
        return ids;
    // The first row decides the columns for all. A later row that lacks one binds null for it, and
    // its additional keys are ignored, so do not mix rows with and without idFiche.
    const QStringList columns = rows.first().keys();
    bool names = validName(table);
    for (const QString& c : columns)
        names = names && validName(c);
    if (!names) {
        if (error)
            *error = QStringLiteral("invalid table or column name");
        return ids;
    }
    QStringList quoted, marks;
    for (const QString& c : columns) {
        quoted << QLatin1Char('`') + c + QLatin1Char('`');
        marks << QStringLiteral("?");
    }
    db.transaction();
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                       .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        if (error)
            *error = q.lastError().text();
        db.rollback();
        return {};
    }
    for (const QVariantMap& row : rows) {
        for (int i = 0; i < columns.size(); ++i)
            q.bindValue(i, row.value(columns[i]));
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            // Undoes the rows already inserted, and the ids collected for them are dropped with
            // it.
            db.rollback();
            return {};
        }
        ids << q.lastInsertId().toUInt();
    }
    db.commit();
    return ids;
}

// Returns the names of expected columns that are absent or differ; an empty list means a match.
// Columns found only in actual are not reported.
QStringList mismatches(const QVariantMap& expected, const QSqlRecord& actual)
{
    QStringList bad;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString& name = it.key();
        const QVariant& want = it.value();
        if (actual.indexOf(name) < 0) {
            bad << name;
            continue;
        }
        const QVariant got = actual.value(name);
        bool same = false;
        // The expected value's type picks the comparison, because a driver may return another type
        // for the same value. NULL converts to empty bytes, 0 or an empty string, and so equals
        // those.
        switch (int(want.type())) {
        case QMetaType::QByteArray:
            same = got.toByteArray() == want.toByteArray();
            break;
        case QMetaType::QDateTime: {
            const QDateTime w = want.toDateTime(), g = got.toDateTime();
            // Compares date and clock time only, so a different time zone setting on the two
            // values does not count. An invalid expected date needs an invalid or NULL one back.
            same = w.isValid() ? (g.date() == w.date() && g.time() == w.time()) : !g.isValid();
            break;
        }
        case QMetaType::Float:
        case QMetaType::Double:
            // Leaves room for single precision: 0.3 stored as a float comes back as about
            // 0.30000001.
            same = std::fabs(got.toDouble() - want.toDouble()) < 1e-5;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            same = got.toLongLong() == want.toLongLong();
            break;
        default:
            same = got.toString() == want.toString();
            break;
        }
        if (!same)
            bad << name;
    }
    return bad;
}

} // namespace FicheFixture
