#pragma once

#include "testhome.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class LocalDbServer;

// In a test function: fails it with a clear message when the cloud test server is missing.
#define DB_REQUIRE_CLOUD(fixture)                                                                 \
    do {                                                                                          \
        if (!(fixture).cloudOk())                                                                 \
            QFAIL(qPrintable((fixture).cloudError()));                                            \
    } while (false)

// The shared ground of every data test: a temporary HOME whose Documents folder gets the
// program's database server from "BDD.zip" (started once, on a free port), the settings
// pointing at that port and at the cloud test server of tools/testenv (address, port, CA),
// and helpers to reach, clean and seed both databases from the test's side.
//
// Create one per test executable (in initTestCase) and check ok(); it stops the local
// server when it is destroyed. Needs the servers of tools/run-tests.sh for the cloud:
// cloudOk() is false, with cloudError() telling why, when they are missing.
class DbFixture
{
public:
    DbFixture();
    ~DbFixture();
    DbFixture(const DbFixture&) = delete;
    DbFixture& operator=(const DbFixture&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool cloudOk() const { return m_cloudError.isEmpty(); }
    QString cloudError() const { return m_cloudError; }

    TestHome& home() { return m_home; }
    LocalDbServer& server() { return *m_server; }
    QString bddFolder() const;
    int localPort() const { return m_port; }

    // The test's own connections: the local database as "Hueward", the cloud database as
    // its administrator (through the cloud server's socket).
    QSqlDatabase local();
    QSqlDatabase cloud();

    // Runs one statement with positional values ("?"); QFAILs nothing, returns success and
    // leaves the error in lastError().
    bool execLocal(const QString& sql, const QVariantList& values = {});
    bool execCloud(const QString& sql, const QVariantList& values = {});
    QVariant scalarLocal(const QString& sql, const QVariantList& values = {});
    QVariant scalarCloud(const QString& sql, const QVariantList& values = {});
    // Inserts one row from column -> value and returns its auto-increment id (0 on failure).
    uint insertLocal(const QString& table, const QVariantMap& row);
    uint insertCloud(const QString& table, const QVariantMap& row);
    // Empties tables (all of that side by default).
    void clearLocal(const QStringList& tables = localTables());
    void clearCloud(const QStringList& tables = cloudTables());
    static QStringList localTables();
    static QStringList cloudTables();
    QString lastError() const { return m_lastError; }

    // Cloud company accounts provisioned by the test environment.
    static QString cloudLogin();
    static QString cloudPassword();
    static QString labLogin();
    static QString labPassword();
    // Creates or resets a cloud account, its password derived by the program's rule.
    bool createCloudAccount(const QString& login, const QString& password);

    // Base address of the internet-check stub ("http://127.0.0.1:38081/"), empty when absent.
    static QString internetUrl();
    // Sets one program setting (QSettings "Tovik" / "CHROMALYNE").
    static void setSetting(const QString& key, const QVariant& value);

    // Collects every diagnostic message (and still passes it on) while it lives.
    class LogCapture
    {
    public:
        LogCapture();
        ~LogCapture();
        QStringList lines() const;
        int count(const QString& text) const; // lines containing text
        bool contains(const QString& text) const { return count(text) > 0; }
        void clear();
    };

private:
    bool exec(QSqlDatabase db, const QString& sql, const QVariantList& values, QVariant* first);
    uint insert(QSqlDatabase db, const QString& table, const QVariantMap& row);

    TestHome m_home;
    std::unique_ptr<LocalDbServer> m_server;
    int m_port = 0;
    QString m_error;
    QString m_cloudError;
    QString m_lastError;
};
