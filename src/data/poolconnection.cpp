/*
 * Gives a thread its own database connections for the length of a scope. The constructor registers
 * the object in a thread-local pointer, where current() finds it; each connection is added on its
 * first use and removed by the destructor. One atomic counter serves both kinds of name, so
 * threads working at the same time never share one.
 */
#include "poolconnection.h"

#include "sql_tools.h"

#include <QAtomicInteger>
#include <QThread>

namespace {
thread_local PoolConnections* t_scope = nullptr;
QAtomicInteger<quint64> s_counter;
} // namespace

PoolConnections::PoolConnections(SQL_tools* tools) : m_tools(tools)
{
    if (t_scope || !tools || QThread::currentThread() == tools->m_ownerThread)
        return;
    m_active = true;
    t_scope = this;
}

PoolConnections::~PoolConnections()
{
    if (!m_active)
        return;
    t_scope = nullptr;
    if (!m_cloudName.isEmpty()) {
        {
            // The inner block ends the handle before removeDatabase(), which warns that the
            // connection is still in use when a copy of it is alive.
            QSqlDatabase db = QSqlDatabase::database(m_cloudName, false);
            if (db.isOpen())
                m_tools->closeCloud(db);
        }
        QSqlDatabase::removeDatabase(m_cloudName);
    }
    if (!m_localName.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_localName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_localName);
    }
}

PoolConnections* PoolConnections::current()
{
    return t_scope;
}

QSqlDatabase PoolConnections::local()
{
    if (m_localName.isEmpty()) {
        m_localName = QStringLiteral("localpool%1").arg(++s_counter);
        m_tools->addLocalConnection(m_localName);
    }
    return QSqlDatabase::database(m_localName, false);
}

QSqlDatabase PoolConnections::cloud()
{
    if (m_cloudName.isEmpty()) {
        m_cloudName = QStringLiteral("cloudpool%1").arg(++s_counter);
        m_tools->addCloudConnection(m_cloudName);
    }
    return QSqlDatabase::database(m_cloudName, false);
}
