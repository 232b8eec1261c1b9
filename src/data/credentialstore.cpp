#include "credentialstore.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <optional>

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

// ---- CredentialBackend ----------------------------------------------------------------

CredentialBackend::~CredentialBackend() = default;

namespace {

class QtKeychainBackend : public CredentialBackend
{
public:
    void start(Op op, const QString& service, const QString& key, const QString& secret,
               Done done) override
    {
        QKeychain::Job* job = nullptr;
        switch (op) {
        case Op::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Op::Write: {
            auto* w = new QKeychain::WritePasswordJob(service);
            w->setTextData(secret);
            job = w;
            break;
        }
        case Op::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [job, op, key, done]() {
            const QKeychain::Error error = job->error();
            CredentialStore::Status status = CredentialStore::Status::Failed;
            QString value;
            if (error == QKeychain::NoError) {
                status = CredentialStore::Status::Ok;
                if (op == Op::Read)
                    value = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
            } else if (error == QKeychain::EntryNotFound) {
                status = CredentialStore::Status::NotFound;
            } else {
                // The error text names the failure, never the secret.
                qWarning().noquote() << "credential store: entry" << key << "error" << int(error)
                                     << job->errorString();
            }
            job->deleteLater();
            done(status, value);
        });
        job->start();
    }
};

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

std::shared_ptr<CredentialBackend> CredentialBackend::keychain()
{
    static const std::shared_ptr<CredentialBackend> backend = std::make_shared<QtKeychainBackend>();
    return backend;
}

// ---- KeychainCredentialStore ----------------------------------------------------------

struct KeychainCredentialStore::State
{
    using Op = CredentialBackend::Op;

    QString service;
    int timeoutMs;
    std::shared_ptr<CredentialBackend> backend;

    // Touched on the jobs' thread only.
    quint64 lastTicket = 0;
    // The last operation started on each key.
    QHash<QString, quint64> lastTicketOf;
    // What each key is known to hold since this process asked: a secret, or no entry
    // (nullopt). Used to set back an entry that a write given up on changed after all.
    QHash<QString, std::optional<QString>> known;

    void confirmed(Op op, const QString& key, Status status, const QString& secret)
    {
        if (op == Op::Read && status == Status::Ok)
            known.insert(key, secret);
        else if (op == Op::Write && status == Status::Ok)
            known.insert(key, secret);
        else if ((op == Op::Read || op == Op::Remove) && status == Status::NotFound)
            known.insert(key, std::nullopt);
        else if (op == Op::Remove && status == Status::Ok)
            known.insert(key, std::nullopt);
    }

    // The end of an operation its caller stopped waiting for.
    static void lateEnd(const std::shared_ptr<State>& self, Op op, const QString& key,
                        quint64 ticket, Status status)
    {
        // A later operation on the key runs after this one (the system's store takes them in
        // order) and decides what the entry holds; a read's answer has nobody to go to.
        if (status != Status::Ok || op == Op::Read || self->lastTicketOf.value(key) != ticket)
            return;
        if (op == Op::Remove) {
            self->known.insert(key, std::nullopt);
            return;
        }
        const auto before = self->known.constFind(key);
        const bool restore = before != self->known.constEnd() && before->has_value();
        qWarning().noquote() << "credential store: a write given up on for entry" << key
                             << "ended later; the entry is set back";
        self->backend->start(restore ? Op::Write : Op::Remove, self->service, key,
                             restore ? **before : QString(), [key](Status s, const QString&) {
                                 if (s != Status::Ok && s != Status::NotFound)
                                     qWarning().noquote() << "credential store: entry" << key
                                                          << "could not be set back";
                             });
    }
};

KeychainCredentialStore::KeychainCredentialStore(const QString& service, int timeoutMs,
                                                 std::shared_ptr<CredentialBackend> backend)
    : m_state(std::make_shared<State>())
{
    m_state->service = service;
    m_state->timeoutMs = timeoutMs;
    m_state->backend = backend ? std::move(backend) : CredentialBackend::keychain();
}

KeychainCredentialStore::~KeychainCredentialStore() = default;

QString KeychainCredentialStore::service() const
{
    return m_state->service;
}

QString KeychainCredentialStore::defaultService()
{
    return QStringLiteral("Tovik CHROMALYNE");
}

CredentialStore::Status KeychainCredentialStore::read(const QString& key, QString* secret)
{
    QString value;
    const Status status = runJob(CredentialBackend::Op::Read, key, QString(), &value);
    if (secret)
        *secret = status == Status::Ok ? value : QString();
    return status;
}

CredentialStore::Status KeychainCredentialStore::write(const QString& key, const QString& secret)
{
    return runJob(CredentialBackend::Op::Write, key, secret, nullptr);
}

bool KeychainCredentialStore::remove(const QString& key)
{
    const Status status = runJob(CredentialBackend::Op::Remove, key, QString(), nullptr);
    return status == Status::Ok || status == Status::NotFound;
}

CredentialStore::Status KeychainCredentialStore::runJob(CredentialBackend::Op op,
                                                        const QString& key, const QString& secret,
                                                        QString* out)
{
    QObject* context = keychainContext();
    const std::shared_ptr<State> state = m_state;
    Status status = Status::Failed;
    auto work = [&]() {
        struct Pending
        {
            QEventLoop* loop = nullptr; // null once the caller stopped waiting
            bool ended = false;
            Status status = Status::Failed;
            QString secret;
        };
        QEventLoop loop;
        auto pending = std::make_shared<Pending>();
        pending->loop = &loop;
        const quint64 ticket = ++state->lastTicket;
        state->lastTicketOf.insert(key, ticket);
        state->backend->start(op, state->service, key, secret,
                              [state, pending, op, key, ticket](Status s, const QString& value) {
                                  if (!pending->loop) {
                                      State::lateEnd(state, op, key, ticket, s);
                                      return;
                                  }
                                  pending->ended = true;
                                  pending->status = s;
                                  pending->secret = value;
                                  pending->loop->quit();
                              });
        if (!pending->ended) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(state->timeoutMs);
            loop.exec();
        }
        pending->loop = nullptr;
        if (!pending->ended) {
            qWarning().noquote() << "credential store: no answer from the system's store within"
                                 << state->timeoutMs << "ms; entry" << key << "left as it was";
            status = Status::TimedOut;
            return;
        }
        status = pending->status;
        if (op == CredentialBackend::Op::Read && status == Status::Ok && out)
            *out = pending->secret;
        state->confirmed(op, key, status,
                         op == CredentialBackend::Op::Read ? pending->secret : secret);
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

CredentialStore::Status MemoryCredentialStore::write(const QString& key, const QString& secret)
{
    QMutexLocker lock(&m_lock);
    if (m_failing)
        return Status::Failed;
    m_entries.insert(key, secret);
    return Status::Ok;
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
