/*
 * Copies, checks and loads record files, whose lines hold one encrypted field per table column.
 * stage() copies a file into the server's exchange folder, compares its checksum, scans its layout
 * and loads the still encrypted bytes into a temporary table. From there Staging::line() decrypts
 * one line for checkFields() or check(), and Staging::insert() moves it into the real table. The
 * decrypting statements read the key from the session variable @k, so it has to be set on the
 * connection that holds the temporary table.
 */
#include "recordfile.h"

#include "analysistypes.h"
#include "compression.h"
#include "datastreamlists.h"
#include "fichecolumns.h"
#include "image.h"
#include "safepath.h"
#include "sql_tools.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextCodec>
#include <QUuid>

#include <cmath>
#include <limits>

namespace RecordFile {

// An entry's place is its field's place in a file line, so entries cannot be reordered without
// misreading existing files. The Read value chooses both the SQL conversion in decryptAs() and the
// text that textOfItsColumn() accepts, so the two must be changed together.
const Column COLUMNS[FIELDS] = {
    {"idFiche", Form::Text, Read::Unsigned},
    {"idCloudFiche", Form::Text, Read::Unsigned},
    {"send", Form::Text, Read::Unsigned},
    {"idUser", Form::Text, Read::Unsigned},
    {"idCloudUser2", Form::Text, Read::Unsigned},
    {"idCloudUser1", Form::Text, Read::Unsigned},
    {"nom_societe1", Form::Text, Read::Char},
    {"nom_societe2", Form::Text, Read::Char},
    {"idCloudSociete", Form::Text, Read::Unsigned},
    {"idCloudSociete2", Form::Text, Read::Unsigned},
    {"date_creation", Form::Text, Read::DateTime},
    {"date_modif", Form::Text, Read::DateTime},
    {"dateDeliver", Form::Text, Read::DateTime},
    {"nom", Form::Text, Read::Char},
    {"prenom", Form::Text, Read::Char},
    {"avancement", Form::Text, Read::Unsigned},
    {"id_dent", Form::Text, Read::Unsigned},
    {"exigence", Form::Text, Read::Unsigned},
    {"exigenceTrans", Form::Text, Read::Signed},
    {"note_commande", Form::Text, Read::Char},
    {"note_realisation", Form::Text, Read::Char},
    {"sexe_age", Form::Text, Read::Unsigned},
    {"listeDents", Form::Bytes, Read::Binary},
    {"typeContour", Form::Bytes, Read::Binary},
    {"typeMoignon", Form::Text, Read::Char},
    {"couleurMoignon", Form::Text, Read::Char},
    {"photo_dent", Form::Bytes, Read::Binary},
    {"photo_prothese", Form::Bytes, Read::Binary},
    {"carte_dent", Form::Bytes, Read::Binary},
    {"matrice_calibration", Form::Bytes, Read::Binary},
    {"contexte1", Form::Bytes, Read::Binary},
    {"contexte2", Form::Bytes, Read::Binary},
    {"contexte3", Form::Bytes, Read::Binary},
    {"contexte4", Form::Bytes, Read::Binary},
    {"typeCommande", Form::Bytes, Read::Binary},
    {"version", Form::Text, Read::Decimal},
    {"VARCHAR1", Form::Text, Read::Char},
    {"isIntensityLambdas", Form::Text, Read::Signed},
};
// This compares the counts only; names and order are compared by columnsInTableOrder().
static_assert(FIELDS == FicheColumns::LOCAL_COUNT, "a record line has a field per column");

// Every field written as text (CONVERT ... USING utf8mb4); the name complement is not in the file.
const Column CONTACT_COLUMNS[] = {
    {"IdContact", Form::Text, Read::Unsigned},
    {"IdUser", Form::Text, Read::Unsigned},
    {"contactIdCloud", Form::Text, Read::Unsigned},
    {"contactName", Form::Text, Read::Char},
    {"contactZip", Form::Text, Read::Char},
    {"contactCity", Form::Text, Read::Char},
    {"contactPhone", Form::Text, Read::Char},
    {"email", Form::Text, Read::Char},
    {"contactDateLastUse", Form::Text, Read::DateTime},
    {"adresse", Form::Text, Read::Char},
};

const Shape RECORDS = {"fiche", COLUMNS, FIELDS};
const Shape CONTACTS = {"contact", CONTACT_COLUMNS,
                        int(sizeof CONTACT_COLUMNS / sizeof CONTACT_COLUMNS[0])};

namespace {

// Equal characters lead on to the next pair until both names end. A shorter name differs at its
// end mark, so neither is read past its end.
constexpr bool sameName(const char* a, const char* b)
{
    return *a == *b && (*a == '\0' || sameName(a + 1, b + 1));
}

// Called from an assertion in the Staging constructor, so builds without assertions do not make
// this comparison.
bool columnsInTableOrder()
{
    for (int i = 0; i < FIELDS; ++i)
        if (!sameName(COLUMNS[i].name, FicheColumns::LOCAL[i]))
            return false;
    return true;
}

} // namespace

namespace {

QString decryptAs(Read read, const QString& field)
{
    // AES_DECRYPT gives NULL for a NULL field or key, and the conversions pass that NULL on. A
    // missing @k therefore shows up as NULL values, not as an SQL error.
    const QString plain = QStringLiteral("AES_DECRYPT(%1, @k)").arg(field);
    switch (read) {
    case Read::Unsigned:
        return QStringLiteral("CONVERT(%1, UNSIGNED INTEGER)").arg(plain);
    case Read::Signed:
        return QStringLiteral("CONVERT(%1, SIGNED INTEGER)").arg(plain);
    // The same bytes as CONVERT(..., CHAR) on a utf8mb4 connection, whatever the connection.
    case Read::Char:
        return QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(plain);
    case Read::DateTime:
        return QStringLiteral("CONVERT(%1, DATETIME)").arg(plain);
    case Read::Binary:
        return QStringLiteral("CONVERT(%1, BINARY)").arg(plain);
    case Read::Decimal:
        return QStringLiteral("CONVERT(%1, DECIMAL(10,5))").arg(plain);
    }
    return QStringLiteral("NULL");
}

} // namespace

QString decrypt(int position, const QString& field)
{
    // A position outside the table becomes the SQL word NULL, so the statement built from it stays
    // valid and COLUMNS is not read out of bounds.
    if (position < 0 || position >= FIELDS)
        return QStringLiteral("NULL");
    return decryptAs(COLUMNS[position].read, field);
}

bool execText(QSqlQuery& query, const QString& sql)
{
    return SQL_tools::execKeyed(query, sql);
}

QString fittedName(const QString& label, const QString& suffix)
{
    return SafePath::fittedName(label, suffix);
}

Copy copyToNewFile(const QString& from, const QString& to)
{
    const QFileInfo target(to);
    // exists() follows links and reports a link to a missing file as absent, so links are tested
    // on their own.
    if (target.exists() || target.isSymLink())
        return Copy::Exists;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Record file: cannot read" << from << ":" << in.errorString();
        return Copy::Failed;
    }
    QFile out(to);
    // NewOnly makes the creation itself refuse a name already taken, which covers a file that
    // appeared after the test above. The second look then tells that case from a real failure such
    // as a folder without write access.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo(to).exists() || QFileInfo(to).isSymLink())
            return Copy::Exists;
        qWarning().noquote() << "Record file: cannot create" << to << ":" << out.errorString();
        return Copy::Failed;
    }
    QByteArray chunk;
    bool ok = true;
    while (ok && !in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            ok = false;
        else if (out.write(chunk) != chunk.size())
            ok = false;
    }
    // Bytes may still wait in the buffer after a successful write(). Flushing brings errors such
    // as a full disk to light before the copy is reported as good.
    ok = ok && out.flush();
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        qWarning().noquote() << "Record file: copy to" << to << "failed:" << out.errorString();
        // A partial copy left behind would make the next attempt at the same name answer Exists.
        out.remove();
        return Copy::Failed;
    }
    return Copy::Ok;
}

SessionVariables::SessionVariables(SQL_tools* tools, const QList<QPair<QString, QVariant>>& values)
    : m_tools(tools)
{
    // The names are kept before anything is set, so the destructor clears them all even when
    // setting them failed part of the way.
    for (const auto& v : values)
        m_names << v.first;
    m_ok = tools->setSessionVariables(values);
}

SessionVariables::~SessionVariables()
{
    QList<QPair<QString, QVariant>> cleared;
    for (const QString& name : m_names)
        cleared << qMakePair(name, QVariant()); // NULL
    // The variables belong to the connection, which lives on after this object; without the reset
    // a value such as a key would stay readable in the session. The SQL_tools object must
    // therefore outlive this one.
    m_tools->setSessionVariables(cleared);
}

ExchangeFile::ExchangeFile(SQL_tools* tools, const char* what)
{
    const QString folder = tools->exchangeFolder();
    if (folder.isEmpty())
        return;
    // Only a name is chosen here; the file is created later by whoever writes to it. The random
    // part keeps two operations running at once from meeting on one name.
    m_path = folder + QLatin1Char('/') + QLatin1String(what) + QLatin1Char('-')
             + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    // The path as it may stand in an SQL statement. It stays empty when there is no exchange
    // folder or the path cannot be used, so it has to be tested before a statement is built.
    m_literal = tools->exchangeFileLiteral(m_path);
    if (m_literal.isEmpty())
        qWarning() << "Record file: unusable exchange folder" << folder;
}

ExchangeFile::~ExchangeFile()
{
    if (!m_path.isEmpty() && QFileInfo::exists(m_path))
        QFile::remove(m_path);
}

// ---- Checking a file whole ---------------------------------------------------------------

Layout scanLayout(const QString& path, int fields)
{
    Layout out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problem = QStringLiteral("unreadable: ") + file.errorString();
        return out;
    }
    // The scan follows the default text format of LOAD DATA: a tab between fields, a newline after
    // each line, a backslash before a special byte and \N for NULL. The state is kept outside the
    // reading loop, because a field or an escape may begin in one chunk of 1 MiB and end in the
    // next.
    qint64 lines = 0;
    int field = 0;         // fields ended in the current line
    qint64 length = 0;     // bytes of the current field, escapes read
    bool nullMark = false; // the current field is "\N" so far
    bool escape = false;   // the last byte was an unescaped backslash
    qint64 offset = 0;
    const auto fail = [&](const QString& why) {
        out.problem = QStringLiteral("%1 at byte %2 (line %3, field %4)")
                          .arg(why)
                          .arg(offset)
                          .arg(lines + 1)
                          .arg(field + 1);
        return out;
    };
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            return fail(QStringLiteral("read error: ") + file.errorString());
        for (const char c : chunk) {
            ++offset;
            // An escape and the byte after it count as one byte of data, so an escaped tab or
            // newline does not end the field.
            if (escape) {
                escape = false;
                // \N means NULL only as the whole field. After other bytes it counts as one byte
                // of data, and anything that follows the mark is an error.
                if (c == 'N' && length == 0 && !nullMark) {
                    nullMark = true;
                    continue;
                }
                if (nullMark)
                    return fail(QStringLiteral("NULL mark followed by data"));
                ++length;
                continue;
            }
            if (c == '\\') {
                escape = true;
                continue;
            }
            if (c == '\t' || c == '\n') {
                // AES with padding gives whole blocks of 16 bytes and at least one: an empty text
                // becomes 16 bytes, a text of 16 bytes becomes 32. A field of 0 or 20 bytes
                // therefore cannot be an encrypted value.
                if (!nullMark && (length == 0 || length % 16 != 0))
                    return fail(
                        QStringLiteral("field of %1 bytes, not an encrypted value").arg(length));
                ++field;
                length = 0;
                nullMark = false;
                // A tab promises another field. With 38 fields expected, the tab after the 38th
                // already fails here, without waiting for the end of the line.
                if (c == '\t' && field >= fields)
                    return fail(QStringLiteral("more than %1 fields").arg(fields));
                if (c == '\n') {
                    if (field != fields)
                        return fail(
                            QStringLiteral("%1 fields instead of %2").arg(field).arg(fields));
                    ++lines;
                    field = 0;
                }
                continue;
            }
            if (nullMark)
                return fail(QStringLiteral("NULL mark followed by data"));
            ++length;
        }
    }
    // The last line must end with its newline. A file cut off right after a complete block of 16
    // bytes has a valid field length and is caught only here. An empty file passes with 0 lines.
    if (escape || field != 0 || length != 0 || nullMark)
        return fail(QStringLiteral("the last line does not end"));
    out.sound = true;
    out.lines = lines;
    return out;
}

namespace {

QByteArray sha256Hex(const QString& path)
{
    QFile file(path);
    // An empty result stands for a failure. It cannot be mistaken for a real one, as even an empty
    // file has a digest of 64 digits.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

} // namespace

QString checksumPath(const QString& file)
{
    return file + QStringLiteral(".sha256");
}

bool writeChecksum(const QString& file)
{
    const QByteArray hex = sha256Hex(file);
    if (hex.isEmpty())
        return false;
    QFile out(checksumPath(file));
    // An existing checksum file is not replaced; the call fails instead.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning().noquote() << "Backup: cannot create" << out.fileName() << ":"
                             << out.errorString();
        return false;
    }
    // This is the line format of the sha256sum tool, which can check the file too. The name is
    // written without its folder, so both files can be moved together.
    const QByteArray line = hex + "  " + QFileInfo(file).fileName().toUtf8() + '\n';
    const bool ok = out.write(line) == line.size() && out.flush();
    out.close();
    // A half-written line would later be read as malformed and condemn a good file.
    if (!ok)
        out.remove();
    return ok;
}

// The expected digest lies beside the original, while the bytes hashed are those of the copy. A
// checksum file that cannot be read or parsed counts as Differs, so only a file without one gives
// Absent, which stage() lets pass.
Checksum checkChecksum(const QString& original, const QString& copy)
{
    QFile sums(checksumPath(original));
    if (!sums.exists())
        return Checksum::Absent;
    // One line of a few dozen bytes; anything much longer is not ours.
    if (!sums.open(QIODevice::ReadOnly) || sums.size() > 4096) {
        qWarning().noquote() << "Backup: unreadable checksum file" << sums.fileName();
        return Checksum::Differs;
    }
    // The first 64 characters are the digest and the file name after them is dropped. Capital
    // digits are accepted, since the computed digest is in small letters.
    const QByteArray expected = sums.readLine().trimmed().left(64).toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(QString::fromLatin1(expected)).hasMatch()) {
        qWarning().noquote() << "Backup: malformed checksum file" << sums.fileName();
        return Checksum::Differs;
    }
    // A copy that cannot be read has an empty digest, which equals no 64 digits and so gives
    // Differs.
    return sha256Hex(copy) == expected ? Checksum::Matches : Checksum::Differs;
}

namespace {

// Largest decompressed context or prosthesis photo, as the case window reads them.
constexpr quint32 kMaxPhotoBytes = 10240u * 1024u;

bool validUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    // The converted text is thrown away; only the state matters. invalidChars counts broken
    // sequences, and remainingChars shows a sequence cut off at the end of the bytes.
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The decimal text of an integer within [low, high].
bool integerText(const QByteArray& text, qlonglong low, qlonglong high)
{
    // The pattern refuses forms the conversion might take, such as a leading plus sign. Nineteen
    // digits can still overflow: 9999999999999999999 matches, and toLongLong() then reports the
    // failure.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,19}$"));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return false;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok && v >= low && v <= high;
}

bool textOfItsColumn(Read read, const QByteArray& text)
{
    switch (read) {
    case Read::Unsigned:
        // The limits are those of 32-bit columns: 4294967295 passes, while 4294967296 and -1 do
        // not.
        return integerText(text, 0, std::numeric_limits<quint32>::max());
    case Read::Signed:
        return integerText(text, std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max());
    case Read::DateTime: {
        static const QRegularExpression dateTime(QStringLiteral(
            "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,6})?$"));
        return dateTime.match(QString::fromLatin1(text)).hasMatch();
    }
    case Read::Decimal: {
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,7}(\\.[0-9]{1,5})?$"));
        return decimal.match(QString::fromLatin1(text)).hasMatch();
    }
    case Read::Char:
        return validUtf8(text);
    case Read::Binary:
        return true;
    }
    return false;
}

// A photo column: empty, the program's stored form (compressed), or a picture file as such, as
// copies of cloud pictures may hold.
bool photoDecodes(const QByteArray& stored)
{
    if (stored.isEmpty())
        return true;
    // JPEG and PNG files are recognised by their first bytes alone; the picture itself is not
    // decoded.
    if (stored.startsWith("\xff\xd8\xff") || stored.startsWith("\x89PNG\r\n\x1a\n"))
        return true;
    // The limit of 10485760 bytes keeps a small stored value from unpacking to any size.
    return Compression::uncompressBounded(stored, kMaxPhotoBytes).has_value();
}

} // namespace

LineCheck checkFields(const Line& line, const Shape& shape)
{
    LineCheck out;
    // The count is tested first because the loop below reads a value for every column of the
    // shape.
    if (line.values.size() != shape.fields) {
        out.damage = Damage::File;
        out.what = QStringLiteral("%1 fields").arg(line.values.size());
        return out;
    }
    if (!line.undecrypted.isEmpty()) {
        out.damage = Damage::File;
        // Messages count fields from 1, as scanLayout() does: index 22, listeDents, is reported as
        // field 23.
        out.what = QStringLiteral("field %1 does not decrypt").arg(line.undecrypted.first() + 1);
        return out;
    }
    for (int i = 0; i < shape.fields; ++i) {
        const std::optional<QByteArray>& v = line.values.at(i);
        // NULL is accepted in every column; only values that are present are compared with their
        // column's form.
        if (v && !textOfItsColumn(shape.columns[i].read, *v)) {
            out.damage = Damage::File;
            out.what = QStringLiteral("field %1 (%2) is not a value of its column")
                           .arg(i + 1)
                           .arg(QLatin1String(shape.columns[i].name));
            return out;
        }
    }
    return out;
}

LineCheck check(const Line& line)
{
    // The tests run from File through Lengths and Pictures to Planes, and the first that fails
    // decides the verdict. The version and the two flags of the measurement are set before the
    // length test, so they are also filled in when the verdict is Lengths or Pictures; after File
    // they keep their initial values.
    LineCheck out = checkFields(line, RECORDS);
    if (out.damage != Damage::None)
        return out;
    const auto bytes = [&line](int position) {
        return line.values.at(position).value_or(QByteArray());
    };
    out.version = QString::fromLatin1(bytes(P_version)).toDouble();

    const QByteArray planes = bytes(P_carte_dent);
    out.planesDecode =
        planes.isEmpty()
        || Compression::uncompressBounded(planes, quint32(Analysis::PlanesBlobSize)).has_value();
    // The spectral test runs only on a measurement that decodes.
    out.planesSound = out.planesDecode && image::planesBlobSound(planes);

    const int contour = bytes(P_typeContour).size();
    const int calibration = bytes(P_matrice_calibration).size();
    const bool intensity = bytes(P_isIntensityLambdas).toInt() == 1;
    // Three cases fit: the full column size, the size of the alpha matrix alone when
    // isIntensityLambdas is not 1, and no calibration at all when there is no measurement either.
    // A measurement without calibration is thus reported as Lengths.
    const bool calibrationFits = calibration == Analysis::CalibrationColumnSize
                                 || (calibration == Analysis::AlphaMatrixSize && !intensity)
                                 || (calibration == 0 && planes.isEmpty());
    if ((contour != 0 && contour != Analysis::ContourRecordSize) || !calibrationFits) {
        out.damage = Damage::Lengths;
        out.what = QStringLiteral("contour of %1 bytes, calibration of %2 bytes")
                       .arg(contour)
                       .arg(calibration);
        return out;
    }
    const QByteArray camera = bytes(P_photo_dent);
    bool pictures =
        camera.isEmpty()
        || Compression::uncompressBounded(camera, quint32(Analysis::PhotoBlobSize)).has_value();
    pictures = pictures && photoDecodes(bytes(P_photo_prothese));
    // The loop relies on the four context columns having consecutive positions.
    for (int p = P_contexte1; p <= P_contexte4; ++p)
        pictures = pictures && photoDecodes(bytes(p));
    const QByteArray teeth = bytes(P_listeDents);
    pictures = pictures && (teeth.isEmpty() || DataStreamLists::readInt32List(teeth).has_value());
    const QByteArray order = bytes(P_typeCommande);
    pictures = pictures && (order.isEmpty() || DataStreamLists::readStringList(order).has_value());
    if (!pictures) {
        out.damage = Damage::Pictures;
        out.what = QStringLiteral("a photo, the tooth list or the order list does not decode");
        return out;
    }
    // This is reached only when all other tests have passed, so Planes means that the measurement
    // is the one thing found wrong.
    if (!out.planesSound) {
        out.damage = Damage::Planes;
        out.what = out.planesDecode ? QStringLiteral("the measurement fails the spectral test")
                                    : QStringLiteral("the measurement does not decode");
    }
    return out;
}

// ---- Staging -----------------------------------------------------------------------------

namespace {

QString fieldColumn(int position)
{
    return QStringLiteral("f%1").arg(position + 1);
}

} // namespace

// RECORDS gives the table fiche_lines with the columns f1 to f38, each a LONGBLOB so that the
// encrypted bytes are stored without any character conversion. The table belongs to the connection
// and its name depends on the shape alone, so a second Staging of the same shape on that
// connection would drop the first one's table.
Staging::Staging(QSqlDatabase db, const Shape& shape)
    : m_db(db)
    , m_shape(shape)
    , m_table(QLatin1String(shape.table) + QStringLiteral("_lines"))
{
    Q_ASSERT(columnsInTableOrder());
    QStringList columns{QStringLiteral("line INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY")};
    for (int i = 0; i < m_shape.fields; ++i)
        columns << fieldColumn(i) + QStringLiteral(" LONGBLOB NULL");
    QSqlQuery q(m_db);
    execText(q, QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + m_table);
    m_ok = execText(q, QStringLiteral("CREATE TEMPORARY TABLE ") + m_table + QStringLiteral(" (")
                           + columns.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

Staging::~Staging()
{
    QSqlQuery q(m_db);
    execText(q, QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + m_table);
}

// There are two ways to fail: the server refuses the statement, and *statementFailed is set, or it
// loads another number of lines than scanLayout() counted. stage() turns the first into Refused
// and the second into Damaged.
bool Staging::load(const QString& literal, qint64 lines, bool* statementFailed)
{
    *statementFailed = false;
    QStringList columns;
    for (int i = 0; i < m_shape.fields; ++i)
        columns << fieldColumn(i);
    // The file's bytes reach the columns unchanged: the fields are binary.
    QSqlQuery load(m_db);
    // The column list leaves out "line", so the server numbers the rows itself; line() and
    // insert() look rows up by that number.
    if (!execText(load, QStringLiteral("LOAD DATA INFILE ") + literal
                            + QStringLiteral(" INTO TABLE ") + m_table
                            + QStringLiteral(" CHARACTER SET binary (")
                            + columns.join(QStringLiteral(", ")) + QStringLiteral(")"))) {
        *statementFailed = true;
        return false;
    }
    const qint64 loaded = load.numRowsAffected();
    if (loaded != lines) {
        qWarning().noquote() << "Record file:" << loaded << "lines loaded where the file holds"
                             << lines;
        return false;
    }
    return true;
}

std::optional<Line> Staging::line(qint64 n)
{
    // Two result columns are asked for per field, the decrypted value and whether the stored field
    // is NULL. The field at index 3 comes back in columns 6 and 7.
    QStringList fields;
    for (int i = 0; i < m_shape.fields; ++i)
        fields << QStringLiteral("AES_DECRYPT(%1, @k)").arg(fieldColumn(i))
               << fieldColumn(i) + QStringLiteral(" IS NULL");
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ") + fields.join(QStringLiteral(", "))
              + QStringLiteral(" FROM ") + m_table + QStringLiteral(" WHERE line = :line"));
    q.bindValue(QStringLiteral(":line"), n);
    // A failed statement and a line number that does not exist both give an empty result.
    if (!SQL_tools::execKeyed(q) || !q.next())
        return std::nullopt;
    Line out;
    out.values.reserve(m_shape.fields);
    for (int i = 0; i < m_shape.fields; ++i) {
        const QVariant value = q.value(2 * i);
        const bool stored = !q.value(2 * i + 1).toBool();
        if (value.isNull()) {
            out.values << std::nullopt;
            // A stored field that decrypts to NULL was not encrypted with this key or is damaged.
            // A field stored as NULL is a real NULL and is not listed.
            if (stored)
                out.undecrypted << i;
        } else {
            out.values << value.toByteArray();
        }
    }
    return out;
}

// Decryption and conversion happen inside the server, from the temporary table to the real one.
// The entries of "fixed" replace the file's value at their position and become part of the
// statement's text, so each must be a complete SQL expression and not a bare value.
bool Staging::insert(qint64 n, const QMap<int, QString>& fixed)
{
    QStringList columns, values;
    for (int i = 1; i < m_shape.fields; ++i) { // 0, the table's id: a new one
        columns << QLatin1String(m_shape.columns[i].name);
        const auto value = fixed.constFind(i);
        values << (value != fixed.constEnd() ? *value
                                             : decryptAs(m_shape.columns[i].read, fieldColumn(i)));
    }
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO ") + QLatin1String(m_shape.table) + QStringLiteral(" (")
              + columns.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ")
              + values.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_table
              + QStringLiteral(" WHERE line = :line"));
    q.bindValue(QStringLiteral(":line"), n);
    // A line number that is not in the temporary table inserts nothing, yet the statement
    // succeeds; the row count turns that into a failure.
    return SQL_tools::execKeyed(q) && q.numRowsAffected() == 1;
}

// The steps go from cheap to costly, and the server sees the file only after the checksum and the
// layout have passed. Unreadable means that no copy could be made, Damaged that the content is
// wrong, Refused that the server did not run the load.
Staged stage(const QString& path, const ExchangeFile& file, Staging& staging, bool checksum,
             qint64* lines)
{
    *lines = 0;
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << "Record file: not a file:" << path;
        return Staged::Unreadable;
    }
    // Any result other than Ok ends here, also a target that already exists, so the ExchangeFile
    // must not have been filled before.
    if (copyToNewFile(path, file.path()) != Copy::Ok)
        return Staged::Unreadable;
    // Every check reads the copy: the bytes the server loads are the bytes checked.
    if (checksum && checkChecksum(path, file.path()) == Checksum::Differs) {
        qWarning().noquote() << "Record file: the file differs from its checksum file:" << path;
        return Staged::Damaged;
    }
    const Layout layout = scanLayout(file.path(), staging.shape().fields);
    if (!layout.sound) {
        qWarning().noquote() << "Record file: damaged file" << path << ":" << layout.problem;
        return Staged::Damaged;
    }
    *lines = layout.lines;
    if (layout.lines == 0)
        return Staged::Ok;
    bool refused = false;
    if (!staging.load(file.literal(), layout.lines, &refused))
        return refused ? Staged::Refused : Staged::Damaged;
    return Staged::Ok;
}

} // namespace RecordFile
