#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

// Secrets the installation must present to others (the users' mail passwords), kept out of
// the database. Entries are named by a key; each operation blocks its caller until the
// store has answered, and may be called from any thread.
class CredentialStore
{
public:
    enum class Status { Ok, NotFound, Failed };

    virtual ~CredentialStore();

    // Ok with *secret set, NotFound when there is no entry, Failed when the store could not
    // be asked (*secret is left empty then).
    virtual Status read(const QString& key, QString* secret) = 0;
    // Creates or replaces the entry.
    virtual bool write(const QString& key, const QString& secret) = 0;
    // True when the entry is gone afterwards (also when there was none).
    virtual bool remove(const QString& key) = 0;

    // The entry of a local user's mail password.
    static QString mailPasswordKey(uint idUtilisateur);

    // The operating system's store (the Secret Service through QtKeychain), created on first
    // use and kept for the life of the process.
    static CredentialStore* system();
};

// The Secret Service (GNOME Keyring, KWallet...) through QtKeychain. Every job runs on one
// thread kept for them, so that callers may block in any thread, the interface thread
// included, while QtKeychain's asynchronous jobs run to their end. Nothing is ever written
// to a plain-text fallback.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString& service, int timeoutMs = 15000);
    ~KeychainCredentialStore() override;
    KeychainCredentialStore(const KeychainCredentialStore&) = delete;
    KeychainCredentialStore& operator=(const KeychainCredentialStore&) = delete;

    Status read(const QString& key, QString* secret) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;

    QString service() const { return m_service; }

    // The service name of the program's entries.
    static QString defaultService();

private:
    enum class Op { Read, Write, Remove };
    Status runJob(Op op, const QString& key, const QString& secret, QString* out);

    QString m_service;
    int m_timeoutMs;
};

// Entries in memory only, for tests: the same behaviour as a real store, plus a switch that
// makes every operation fail as an unreachable store does.
class MemoryCredentialStore : public CredentialStore
{
public:
    Status read(const QString& key, QString* secret) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;

    void setFailing(bool failing);
    void clear();
    bool contains(const QString& key) const;
    QString value(const QString& key) const;
    int size() const;

private:
    mutable QMutex m_lock;
    QHash<QString, QString> m_entries;
    bool m_failing = false;
};
