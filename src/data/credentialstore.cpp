#include "credentialstore.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

CredentialStore::~CredentialStore() = default;

QString CredentialStore::mailPasswordKey(uint idUtilisateur)
{
    return QStringLiteral("utilisateur-%1-mail").arg(idUtilisateur);
}

CredentialStore* CredentialStore::system()
{
    // Never destroyed: its thread may still be needed by objects torn down at exit.
    static KeychainCredentialStore* store =
        new KeychainCredentialStore(KeychainCredentialStore::defaultService());
    return store;
}

// ---- KeychainCredentialStore ----------------------------------------------------------

namespace {

// QtKeychain queues every job of the process on one executor object, which lives on the
// thread of the first job: all jobs, of every store, must run on that same thread. Never
// destroyed, as the stores that use it may live until the end of the process.
QObject* keychainContext()
{
    static QObject* context = []() {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("credential store"));
        auto* object = new QObject();
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString& service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs)
{}

KeychainCredentialStore::~KeychainCredentialStore() = default;

QString KeychainCredentialStore::defaultService()
{
    return QStringLiteral("Tovik CHROMALYNE");
}

CredentialStore::Status KeychainCredentialStore::read(const QString& key, QString* secret)
{
    QString value;
    const Status status = runJob(Op::Read, key, QString(), &value);
    if (secret)
        *secret = status == Status::Ok ? value : QString();
    return status;
}

bool KeychainCredentialStore::write(const QString& key, const QString& secret)
{
    return runJob(Op::Write, key, secret, nullptr) == Status::Ok;
}

bool KeychainCredentialStore::remove(const QString& key)
{
    const Status status = runJob(Op::Remove, key, QString(), nullptr);
    return status != Status::Failed;
}

CredentialStore::Status KeychainCredentialStore::runJob(Op op, const QString& key,
                                                        const QString& secret, QString* out)
{
    QObject* context = keychainContext();
    Status status = Status::Failed;
    auto work = [&]() {
        QKeychain::Job* job = nullptr;
        switch (op) {
        case Op::Read:
            job = new QKeychain::ReadPasswordJob(m_service);
            break;
        case Op::Write: {
            auto* w = new QKeychain::WritePasswordJob(m_service);
            w->setTextData(secret);
            job = w;
            break;
        }
        case Op::Remove:
            job = new QKeychain::DeletePasswordJob(m_service);
            break;
        }
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);

        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool finished = false;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&]() {
            finished = true;
            loop.quit();
        });
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(m_timeoutMs);
        job->start();
        loop.exec();

        if (!finished) {
            qWarning().noquote() << "credential store: no answer from the system's store within"
                                 << m_timeoutMs << "ms";
            QObject::disconnect(job, nullptr, &loop, nullptr);
            job->setAutoDelete(true); // goes when it ends
            return;
        }
        const QKeychain::Error error = job->error();
        if (error == QKeychain::NoError) {
            status = Status::Ok;
            if (op == Op::Read && out)
                *out = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
        } else if (error == QKeychain::EntryNotFound) {
            status = Status::NotFound;
        } else {
            // The error text names the failure, never the secret.
            qWarning().noquote() << "credential store: entry" << key << "error" << int(error)
                                 << job->errorString();
        }
        job->deleteLater();
    };

    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    return status;
}

// ---- MemoryCredentialStore ------------------------------------------------------------

CredentialStore::Status MemoryCredentialStore::read(const QString& key, QString* secret)
{
    QMutexLocker lock(&m_lock);
    if (secret)
        secret->clear();
    if (m_failing)
        return Status::Failed;
    auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return Status::NotFound;
    if (secret)
        *secret = it.value();
    return Status::Ok;
}

bool MemoryCredentialStore::write(const QString& key, const QString& secret)
{
    QMutexLocker lock(&m_lock);
    if (m_failing)
        return false;
    m_entries.insert(key, secret);
    return true;
}

bool MemoryCredentialStore::remove(const QString& key)
{
    QMutexLocker lock(&m_lock);
    if (m_failing)
        return false;
    m_entries.remove(key);
    return true;
}

void MemoryCredentialStore::setFailing(bool failing)
{
    QMutexLocker lock(&m_lock);
    m_failing = failing;
}

void MemoryCredentialStore::clear()
{
    QMutexLocker lock(&m_lock);
    m_entries.clear();
}

bool MemoryCredentialStore::contains(const QString& key) const
{
    QMutexLocker lock(&m_lock);
    return m_entries.contains(key);
}

QString MemoryCredentialStore::value(const QString& key) const
{
    QMutexLocker lock(&m_lock);
    return m_entries.value(key);
}

int MemoryCredentialStore::size() const
{
    QMutexLocker lock(&m_lock);
    return m_entries.size();
}
