#pragma once

// A system credential store for tests of the keychain store's waits: its entries live in
// memory, and while it holds, the operations started on it wait, unanswered, as a locked
// keyring's do while its prompt is not answered. Releasing it answers them in order; it then
// answers every later operation at once (from the event loop, as a real store does).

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

    explicit HeldCredentialBackend(bool holding) : m_holding(holding) {}

    void start(Op op, const QString& service, const QString& key, const QString& secret, Done done) override
    {
        Q_UNUSED(service);
        // Lives on the store's thread: answers are delivered there.
        auto* anchor = new QObject();
        QMutexLocker lock(&m_lock);
        m_started.append(Started{op, key, secret});
        m_waiting.append(Waiting{op, key, secret, std::move(done), anchor});
        if (!m_holding)
            answerAll();
    }

    // From now on operations wait until release().
    void hold()
    {
        QMutexLocker lock(&m_lock);
        m_holding = true;
    }
    // Answers what waits, and every later operation at once.
    void release()
    {
        QMutexLocker lock(&m_lock);
        m_holding = false;
        answerAll();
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

private:
    struct Waiting
    {
        Op op;
        QString key;
        QString secret;
        Done done;
        QObject* anchor;
    };

    // With the lock held: each operation takes effect now and reports from the store's thread.
    void answerAll()
    {
        for (Waiting& w : m_waiting) {
            CredentialStore::Status status = CredentialStore::Status::Ok;
            QString value;
            switch (w.op) {
            case Op::Read:
                if (m_entries.contains(w.key))
                    value = m_entries.value(w.key);
                else
                    status = CredentialStore::Status::NotFound;
                break;
            case Op::Write:
                m_entries.insert(w.key, w.secret);
                break;
            case Op::Remove:
                if (m_entries.remove(w.key) == 0)
                    status = CredentialStore::Status::NotFound;
                break;
            }
            QObject* anchor = w.anchor;
            Done done = std::move(w.done);
            QMetaObject::invokeMethod(
                anchor,
                [anchor, done, status, value]() {
                    done(status, value);
                    anchor->deleteLater();
                },
                Qt::QueuedConnection);
        }
        m_waiting.clear();
    }

    mutable QMutex m_lock;
    bool m_holding;
    QHash<QString, QString> m_entries;
    QList<Started> m_started;
    QList<Waiting> m_waiting;
};
