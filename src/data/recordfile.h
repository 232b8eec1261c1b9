#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;
class SQL_tools;

// What the record files (export, backup, restore) share: statements whose text the server
// needs whole (INTO OUTFILE, LOAD DATA INFILE) with the key kept out of every log, the session
// variables that carry the values, and copies out of the exchange folder.
namespace RecordFile {

// Runs a statement given as text (the key in session variable @k); errors logged key-masked.
bool execText(QSqlQuery& query, const QString& sql);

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

} // namespace RecordFile
