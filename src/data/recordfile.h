#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDatabase;
class QSqlQuery;
class SQL_tools;

// What the record files (export, backup, restore) share: statements whose text the server
// needs whole (INTO OUTFILE, LOAD DATA INFILE) with the key kept out of every log, the session
// variables that carry the values, and copies out of the exchange folder.
namespace RecordFile {

// Runs a statement given as text (the key in session variable @k); errors logged key-masked.
bool execText(QSqlQuery& query, const QString& sql);

// The file name `label` + `suffix`, the label shortened until the name fits the file system's
// limit on a name's bytes.
QString fittedName(QString label, const QString& suffix);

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

// Loads the lines of a record file (the exchange file `literal`) into new rows of `fiche`: the
// server gives the ids, the columns at the positions of `fixed` take its SQL values, every
// other field is decrypted into its column (the key in @k). *rows, when given, receives the
// number of rows loaded. False when the statement failed.
bool loadLines(QSqlDatabase db, const QString& literal, const QMap<int, QString>& fixed,
               int* rows = nullptr);

} // namespace RecordFile
