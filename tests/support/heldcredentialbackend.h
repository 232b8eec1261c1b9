#pragma once

// A system credential store for tests of the keychain store's waits: its entries live in
// memory, and while it holds, the operations started on it wait, unanswered, as a locked
// keyring's do while its prompt is not answered. Releasing it answers them in order; it then
// answers every later operation at once (from the event loop, as a real store does).
//
// Like the Secret Service, it takes operations in the order they come. Its faults: a busy
// keyring whose write call fails ("Timeout was reached") while the keyring writes all the same
// afterwards, before it takes the next operation; a locked keyring that opens nothing.

#include <credentialstore.h>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>

#include <optional>

class HeldCredentialBackend : public CredentialBackend
{
public:
    struct Started
    {
        Op op;
        QString key;
        QString secret;
    };

    explicit HeldCredentialBackend(bool holding) : m_hold(holding ? Hold::All : Hold::None) {}

    void start(Op op, const QString& service, const QString& key, const QString& secret, Done done) override
    {
        Q_UNUSED(service);
        // Lives on the store's thread: answers are delivered there.
        auto* anchor = new QObject();
        QMutexLocker lock(&m_lock);
        m_started.append(Started{op, key, secret});
        m_waiting.append(Waiting{op, key, secret, std::move(done), anchor});
        if (!waits())
            answerAll();
    }

    // From now on operations wait until release().
    void hold()
    {
        QMutexLocker lock(&m_lock);
        m_hold = Hold::All;
    }
    // From now on the first write waits until release(), and every operation after it (reads
    // before it are answered).
    void holdWrites()
    {
        QMutexLocker lock(&m_lock);
        m_hold = Hold::Writes;
    }
    // Answers what waits, and every later operation at once.
    void release()
    {
        QMutexLocker lock(&m_lock);
        m_hold = Hold::None;
        answerAll();
    }
    // Every write from now on answers Failed and takes effect after its answer.
    void failWritesWrittenAfter(bool on)
    {
        QMutexLocker lock(&m_lock);
        m_failWritesLate = on;
    }
    // Every operation from now on answers Locked and changes nothing.
    void setLocked(bool locked)
    {
        QMutexLocker lock(&m_lock);
        m_locked = locked;
    }

    // Every operation started so far, in order.
    QList<Started> started() const
    {
        QMutexLocker lock(&m_lock);
        return m_started;
    }
    int waiting() const
    {
        QMutexLocker lock(&m_lock);
        return m_waiting.size();
    }
    // The entry as the store holds it, or nothing.
    std::optional<QString> entry(const QString& key) const
    {
        QMutexLocker lock(&m_lock);
        if (!m_entries.contains(key))
            return std::nullopt;
        return m_entries.value(key);
    }
    void setEntry(const QString& key, const QString& secret)
    {
        QMutexLocker lock(&m_lock);
        m_entries.insert(key, secret);
    }
    // Writes answered but not yet made.
    int writesPending() const
    {
        QMutexLocker lock(&m_lock);
        return m_late.size();
    }

private:
    enum class Hold { None, All, Writes };
    struct Waiting
    {
        Op op;
        QString key;
        QString secret;
        Done done;
        QObject* anchor;
    };

    // With the lock held.
    bool waits() const
    {
        if (m_hold == Hold::All)
            return true;
        if (m_hold == Hold::Writes)
            for (const Waiting& w : m_waiting)
                if (w.op == Op::Write)
                    return true;
        return false;
    }

    // With the lock held: a write answered earlier is made before anything that follows it.
    void makeLateWrites()
    {
        for (const auto& write : m_late)
            m_entries.insert(write.first, write.second);
        m_late.clear();
    }

    // With the lock held: each operation takes effect in order and reports from the store's
    // thread.
    void answerAll()
    {
        for (Waiting& w : m_waiting) {
            makeLateWrites();
            CredentialStore::Status status = CredentialStore::Status::Ok;
            QString value;
            bool late = false;
            if (m_locked) {
                status = CredentialStore::Status::Locked;
            } else {
                switch (w.op) {
                case Op::Read:
                    if (m_entries.contains(w.key))
                        value = m_entries.value(w.key);
                    else
                        status = CredentialStore::Status::NotFound;
                    break;
                case Op::Write:
                    if (m_failWritesLate) {
                        m_late.append({w.key, w.secret});
                        status = CredentialStore::Status::Failed;
                        late = true;
                    } else {
                        m_entries.insert(w.key, w.secret);
                    }
                    break;
                case Op::Remove:
                    if (m_entries.remove(w.key) == 0)
                        status = CredentialStore::Status::NotFound;
                    break;
                }
            }
            QObject* anchor = w.anchor;
            Done done = std::move(w.done);
            QMetaObject::invokeMethod(
                anchor,
                [this, anchor, done, status, value, late]() {
                    done(status, value);
                    if (late) {
                        // The keyring goes on with the write it answered.
                        QMutexLocker lock(&m_lock);
                        makeLateWrites();
                    }
                    anchor->deleteLater();
                },
                Qt::QueuedConnection);
        }
        m_waiting.clear();
    }

    mutable QMutex m_lock;
    Hold m_hold;
    bool m_failWritesLate = false;
    bool m_locked = false;
    QHash<QString, QString> m_entries;
    QList<QPair<QString, QString>> m_late;
    QList<Started> m_started;
    QList<Waiting> m_waiting;
};
