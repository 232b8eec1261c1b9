#include "credentialstore.h"

#include <qt5keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

// The Secret Service's answer to whether a locked item stands under an entry of QtKeychain
// (its attributes "server", the service, and "user", the key). Under QtKeychain, libsecret
// reports an entry of a locked keyring as missing, and its removal as done while it stays.
void lockedItemStands(const QString& service, const QString& key, std::function<void(bool)> then)
{
    static const bool registered = []() {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service},
                                            {QStringLiteral("user"), key}};
    call << QVariant::fromValue(attributes);
    constexpr int kSearchTimeoutMs = 5000;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kSearchTimeoutMs));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, then = std::move(then)]() {
            const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply =
                *watcher;
            watcher->deleteLater();
            then(!reply.isError() && !reply.argumentAt<1>().isEmpty());
        });
}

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
        QObject::connect(job, &QKeychain::Job::finished, job, [job, op, service, key, done]() {
            const QKeychain::Error error = job->error();
            CredentialStore::Status status = CredentialStore::Status::Failed;
            QString value;
            switch (error) {
            case QKeychain::NoError:
                status = CredentialStore::Status::Ok;
                if (op == Op::Read)
                    value = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
                break;
            case QKeychain::EntryNotFound:
                status = CredentialStore::Status::NotFound;
                break;
            case QKeychain::AccessDenied:
            case QKeychain::AccessDeniedByUser:
                status = CredentialStore::Status::Locked;
                break;
            default:
                break;
            }
            if (status != CredentialStore::Status::Ok
                && status != CredentialStore::Status::NotFound)
                // The error text names the failure, never the secret.
                qWarning().noquote() << "credential store: entry" << key << "error" << int(error)
                                     << job->errorString();
            job->deleteLater();
            const bool maybeLocked = (op == Op::Read && status == CredentialStore::Status::NotFound)
                                     || (op == Op::Remove && status == CredentialStore::Status::Ok);
            if (!maybeLocked) {
                done(status, value);
                return;
            }
            lockedItemStands(service, key, [key, status, done](bool locked) {
                if (locked)
                    qWarning().noquote()
                        << "credential store: entry" << key << "is in a locked keyring";
                done(locked ? CredentialStore::Status::Locked : status, QString());
            });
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
    // (nullopt). What a write that did not succeed is set back to.
    QHash<QString, std::optional<QString>> known;

    // The end of an operation its caller waited for.
    void learned(Op op, const QString& key, Status status, const QString& secret)
    {
        if ((op == Op::Read || op == Op::Write) && status == Status::Ok)
            known.insert(key, secret);
        else if (op == Op::Read && status == Status::NotFound)
            known.insert(key, std::nullopt);
        else if (op == Op::Remove && (status == Status::Ok || status == Status::NotFound))
            known.insert(key, std::nullopt);
        else if (op == Op::Remove)
            known.remove(key); // it may go or stay
    }

    // The end of an operation its caller stopped waiting for. A write was set back when the
    // caller was told; a read's answer has nobody to go to.
    static void lateEnd(const std::shared_ptr<State>& self, Op op, const QString& key,
                        quint64 ticket, Status status)
    {
        if (op == Op::Write)
            qWarning().noquote() << "credential store: a write given up on for entry" << key
                                 << "ended later (status" << int(status)
                                 << "); the entry is set back after it";
        // A later operation on the key runs after this one and decides what it holds.
        if (op == Op::Remove && self->lastTicketOf.value(key) == ticket
            && (status == Status::Ok || status == Status::NotFound))
            self->known.insert(key, std::nullopt);
    }

    // Puts back what the entry held before a write that did not succeed, or removes it when
    // there was none; queued after that write, so it also undoes a write the store makes
    // after its call failed or timed out.
    static void setBack(const std::shared_ptr<State>& self, const QString& key,
                        const std::optional<QString>& before)
    {
        qWarning().noquote() << "credential store: the write of entry" << key
                             << "did not succeed; the entry is set back";
        self->backend->start(before ? Op::Write : Op::Remove, self->service, key,
                             before.value_or(QString()), [self, key](Status s, const QString&) {
                                 if (s == Status::Ok || s == Status::NotFound)
                                     return;
                                 qWarning().noquote()
                                     << "credential store: entry" << key << "could not be set back";
                                 // Read again before the next write.
                                 self->known.remove(key);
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

bool KeychainCredentialStore::remove(const QString& key, Status* status)
{
    const Status s = runJob(CredentialBackend::Op::Remove, key, QString(), nullptr);
    const bool gone = s == Status::Ok || s == Status::NotFound;
    if (status)
        *status = gone ? Status::Ok : s;
    return gone;
}

CredentialStore::Status KeychainCredentialStore::runJob(CredentialBackend::Op op,
                                                        const QString& key, const QString& secret,
                                                        QString* out)
{
    using Op = CredentialBackend::Op;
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
            bool writeStarted = false;
            std::optional<QString> before; // what the entry held before the write
        };
        QEventLoop loop;
        auto pending = std::make_shared<Pending>();
        pending->loop = &loop;
        const quint64 ticket = ++state->lastTicket;
        state->lastTicketOf.insert(key, ticket);
        auto end = [pending](Status s, const QString& value) {
            pending->ended = true;
            pending->status = s;
            pending->secret = value;
            pending->loop->quit();
        };
        auto startWrite = [state, pending, key, secret, ticket,
                           end](std::optional<QString> before) {
            pending->before = std::move(before);
            pending->writeStarted = true;
            state->backend->start(Op::Write, state->service, key, secret,
                                  [state, pending, key, ticket, end](Status s, const QString&) {
                                      if (!pending->loop)
                                          State::lateEnd(state, Op::Write, key, ticket, s);
                                      else
                                          end(s, QString());
                                  });
        };
        if (op == Op::Write && state->known.contains(key)) {
            startWrite(state->known.value(key));
        } else if (op == Op::Write) {
            // What the entry holds, so that a write that does not succeed can be undone.
            state->backend->start(
                Op::Read, state->service, key, QString(),
                [state, pending, key, startWrite, end](Status s, const QString& value) {
                    if (!pending->loop)
                        return; // given up on: nothing is written
                    if (s != Status::Ok && s != Status::NotFound) {
                        end(s, QString());
                        return;
                    }
                    const std::optional<QString> before =
                        s == Status::Ok ? std::optional<QString>(value) : std::nullopt;
                    state->known.insert(key, before);
                    startWrite(before);
                });
        } else {
            state->backend->start(
                op, state->service, key, secret,
                [state, pending, op, key, ticket, end](Status s, const QString& value) {
                    if (!pending->loop)
                        State::lateEnd(state, op, key, ticket, s);
                    else
                        end(s, value);
                });
        }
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
            if (op == Op::Remove)
                state->known.remove(key); // it may still go
        } else {
            status = pending->status;
            if (op == Op::Read && status == Status::Ok && out)
                *out = pending->secret;
            state->learned(op, key, status, op == Op::Read ? pending->secret : secret);
        }
        if (pending->writeStarted && status != Status::Ok)
            State::setBack(state, key, pending->before);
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
        return m_failure;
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
        return m_failure;
    m_entries.insert(key, secret);
    return Status::Ok;
}

bool MemoryCredentialStore::remove(const QString& key, Status* status)
{
    QMutexLocker lock(&m_lock);
    if (status)
        *status = m_failing ? m_failure : Status::Ok;
    if (m_failing)
        return false;
    m_entries.remove(key);
    return true;
}

void MemoryCredentialStore::setFailing(bool failing, Status how)
{
    QMutexLocker lock(&m_lock);
    m_failing = failing;
    m_failure = how;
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
