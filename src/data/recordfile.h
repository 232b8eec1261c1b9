#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

class QSqlQuery;
class SQL_tools;

// What the record files (export, backup, restore) and the contact backups share: statements
// whose text the server needs whole (INTO OUTFILE, LOAD DATA INFILE) with the key kept out of
// every log, the session variables that carry the values, copies out of the exchange folder,
// and the check of a whole file before any of it is stored.
namespace RecordFile {

// One field per column of the local `fiche`, in the table's order.
constexpr int FIELDS = 38;

// How a column is turned into text on writing and converted back on reading.
enum class Form { Text, Bytes };
enum class Read { Unsigned, Signed, Char, DateTime, Binary, Decimal };

struct Column
{
    const char* name;
    Form form;
    Read read;
};
extern const Column COLUMNS[FIELDS];

// One kind of file: its fields, one per column in this order, and the table its lines go to.
// The first column is the table's own id: a stored line gets a new one.
struct Shape
{
    const char* table;
    const Column* columns;
    int fields;
};
// Record files and backups: the local `fiche`, COLUMNS.
extern const Shape RECORDS;
// Contact backups: the local `contact` without its name complement.
extern const Shape CONTACTS;
// The position of the contact's user, which a restore sets itself.
constexpr int CONTACT_ID_USER = 1;

// Positions of the line that the readers set themselves or test.
enum Position {
    P_idFiche = 0,
    P_idCloudFiche = 1,
    P_send = 2,
    P_idUser = 3,
    P_idCloudUser2 = 4,
    P_idCloudUser1 = 5,
    P_nom_societe1 = 6,
    P_nom_societe2 = 7,
    P_idCloudSociete = 8,
    P_idCloudSociete2 = 9,
    P_nom = 13,
    P_prenom = 14,
    P_avancement = 15,
    P_listeDents = 22,
    P_typeContour = 23,
    P_photo_dent = 26,
    P_photo_prothese = 27,
    P_carte_dent = 28,
    P_matrice_calibration = 29,
    P_contexte1 = 30,
    P_contexte4 = 33,
    P_typeCommande = 34,
    P_version = 35,
    P_isIntensityLambdas = 37
};

// The column at `position` decrypted from `field` (a user variable or a column holding the
// encrypted bytes) with the key in @k: CONVERT(AES_DECRYPT(field, @k), type).
QString decrypt(int position, const QString& field);

// Runs a statement given as text (the key in session variable @k); errors logged key-masked.
bool execText(QSqlQuery& query, const QString& sql);

// The file name `label` + `suffix`, the label shortened until the name fits the file system's
// limit on a name's bytes.
QString fittedName(const QString& label, const QString& suffix);

enum class Copy { Ok, Exists, Failed };

// Copies into a file that must not exist yet: the target is created exclusively, so an existing
// file or link (even one that appears meanwhile) is left alone and reported as Exists. A copy
// that fails half-way leaves no file.
Copy copyToNewFile(const QString& from, const QString& to);

// The session variables of one operation, cleared on every path so that the key does not
// outlive the operation on the connection.
class SessionVariables
{
public:
    SessionVariables(SQL_tools* tools, const QList<QPair<QString, QVariant>>& values);
    ~SessionVariables();
    SessionVariables(const SessionVariables&) = delete;
    SessionVariables& operator=(const SessionVariables&) = delete;
    explicit operator bool() const { return m_ok; }

private:
    SQL_tools* m_tools;
    QStringList m_names;
    bool m_ok = false;
};

// A fresh file of ours in the exchange folder, removed again when this goes: the server writes
// and reads only there, and the statement names the file by the literal, never by a user path.
class ExchangeFile
{
public:
    ExchangeFile(SQL_tools* tools, const char* what);
    ~ExchangeFile();
    ExchangeFile(const ExchangeFile&) = delete;
    ExchangeFile& operator=(const ExchangeFile&) = delete;
    // False when the folder cannot be used.
    explicit operator bool() const { return !m_literal.isEmpty(); }
    const QString& path() const { return m_path; }
    // The path as a string literal of the statement.
    const QString& literal() const { return m_literal; }

private:
    QString m_path;
    QString m_literal;
};

// ---- Checking a file whole -------------------------------------------------------------

// The layout of a record file as the server's LOAD DATA reads it (TAB, LINE FEED, backslash
// escapes, "\N" alone a NULL field), read from the file without the server. Sound when every
// line ends with a LINE FEED and holds `fields` fields, each a NULL or an encrypted value (a
// positive multiple of 16 bytes). `problem` says what is wrong, for the log.
struct Layout
{
    bool sound = false;
    qint64 lines = 0;
    QString problem;
};
Layout scanLayout(const QString& path, int fields = FIELDS);

// The checksum file written beside a backup: "<file>.sha256", one line as sha256sum writes it
// (the SHA-256 of the file in hexadecimal, two blanks, the file's name), so that it can be
// checked by hand as well.
QString checksumPath(const QString& file);
// Writes the checksum file of `file` (never over an existing one).
bool writeChecksum(const QString& file);
enum class Checksum { Absent, Matches, Differs };
// Compares `copy` (the bytes about to be loaded) with the checksum file of `original`;
// Absent for files written before backups had one. An unreadable checksum file differs.
Checksum checkChecksum(const QString& original, const QString& copy);

// The decrypted fields of one line: nothing for a NULL value; `undecrypted` lists the
// positions whose encrypted bytes did not decrypt (a wrong key or damaged bytes).
struct Line
{
    QVector<std::optional<QByteArray>> values;
    QList<int> undecrypted;
};

enum class Damage {
    None,
    File,    // not the bytes a writer of this format leaves: a field that does not decrypt,
             // or whose text is not a value of its column
    Planes,  // the measurement does not decode, or fails the spectral test
    Lengths, // the contour or calibration record has the wrong length
    Pictures // a photo, the tooth list or the order list does not decode
};

struct LineCheck
{
    Damage damage = Damage::None;
    // The measurement's state apart: the backup restore drops a line whose measurement
    // decodes but fails the spectral test, and refuses the file when it does not decode.
    bool planesDecode = true;
    bool planesSound = true;
    QString what; // for the log
    double version = 0.0;
};
// Damage::File when the line does not hold the fields of `shape`, one does not decrypt or one
// is not a value of its column; Damage::None otherwise.
LineCheck checkFields(const Line& line, const Shape& shape);
// A line of a record file or backup: checkFields, then its blobs and lengths.
LineCheck check(const Line& line);

// The lines of one file in a temporary table of the connection (one column per field holding
// the encrypted bytes), removed again when this goes. Nothing reaches the shape's table until
// insert().
class Staging
{
public:
    explicit Staging(QSqlDatabase db, const Shape& shape = RECORDS);
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    explicit operator bool() const { return m_ok; }

    // Loads the exchange file `literal`; true when the statement ran and loaded `lines` lines.
    // *statementFailed tells a refused statement from a count that differs.
    bool load(const QString& literal, qint64 lines, bool* statementFailed);
    // The decrypted fields of line n (from 1), the key in @k; nothing when the read failed.
    std::optional<Line> line(qint64 n);
    // Inserts line n into the shape's table: a new id; the positions of `fixed` take those SQL
    // expressions (program constants and @variables), every other column its decrypted field.
    bool insert(qint64 n, const QMap<int, QString>& fixed);
    const Shape& shape() const { return m_shape; }

private:
    QSqlDatabase m_db;
    const Shape& m_shape;
    QString m_table;
    bool m_ok = false;
};

enum class Staged { Ok, Unreadable, Damaged, Refused };
// Copies the user's file `path` into the exchange file, reads its layout there (and, with
// `checksum`, compares it with the checksum file beside `path` when there is one) and loads it
// into `staging`; *lines receives its number of lines. Unreadable: the file could not be read
// or copied; Damaged: its bytes are not a whole file of this format (the reason is logged);
// Refused: the server refused the load.
Staged stage(const QString& path, const ExchangeFile& file, Staging& staging, bool checksum,
             qint64* lines);

} // namespace RecordFile
