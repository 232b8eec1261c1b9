#pragma once

#include <QSqlDatabase>
#include <QString>

class SQL_tools;

// Gives a job on the thread pool its own "local" and cloud connections: Qt's connections work
// only on the thread that opened them, so the shared ones stay on the interface thread.
// Create one at the start of any operation that may run off the interface thread; inside
// its scope SQL_tools::localDb() and SQL_tools::cloudDb() return this job's connections (same
// settings, unique names), which are closed and removed when the scope ends. On the
// interface thread, or inside an outer scope of the same thread, it does nothing.
class PoolConnections
{
public:
    explicit PoolConnections(SQL_tools* tools);
    ~PoolConnections();
    PoolConnections(const PoolConnections&) = delete;
    PoolConnections& operator=(const PoolConnections&) = delete;

    // Whether this object set up the scope (false on the interface thread or when nested).
    bool active() const { return m_active; }

    // The scope of the calling thread, or null.
    static PoolConnections* current();

    QSqlDatabase local();
    QSqlDatabase cloud();

private:
    SQL_tools* m_tools;
    bool m_active = false;
    QString m_localName;
    QString m_cloudName;
};
