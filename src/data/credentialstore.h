#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

// Secrets the installation must present to others (the users' mail passwords), kept out of
// the database. Entries are named by a key; each operation blocks its caller until the
// store has answered or given up, and may be called from any thread.
class CredentialStore
{
public:
    // TimedOut: the store did not answer in time (a locked keyring waiting for a prompt nobody
    // answers); the entry is then as it was before the call. Locked: the store keeps its
    // entries locked and would not open them (a keyring not unlocked, an unlocking refused).
    // Failed: any other failure (no store in the session, an error of the store).
    enum class Status { Ok, NotFound, Failed, TimedOut, Locked };

    virtual ~CredentialStore();

    // Ok with *secret set, NotFound when there is no entry, Failed, TimedOut or Locked when
    // the store could not be asked (*secret is left empty then).
    virtual Status read(const QString& key, QString* secret) = 0;
    // Creates or replaces the entry: Ok, Failed, TimedOut or Locked.
    virtual Status write(const QString& key, const QString& secret) = 0;
    // True when the entry is gone afterwards (also when there was none); otherwise *status
    // (when given) tells why: Failed, TimedOut or Locked.
    virtual bool remove(const QString& key, Status* status = nullptr) = 0;

    // The entry of a local user's mail password.
    static QString mailPasswordKey(uint idUtilisateur);

    // The operating system's store (the Secret Service through QtKeychain), created on first
    // use and kept for the life of the process.
    static CredentialStore* system();
};

// The asynchronous side of a system store. Operations are started one at a time on the
// thread of the keychain store's jobs and end there.
class CredentialBackend
{
public:
    enum class Op { Read, Write, Remove };
    // Ok (with the secret of a read), NotFound, Locked or Failed.
    using Done = std::function<void(CredentialStore::Status status, const QString& secret)>;

    virtual ~CredentialBackend();
    // Starts the operation; `done` is called exactly once, later, from the event loop of the
    // calling thread, however long the store takes.
    virtual void start(Op op, const QString& service, const QString& key, const QString& secret,
                       Done done) = 0;

    // QtKeychain over the Secret Service (GNOME Keyring, KWallet...), without any plain-text
    // fallback.
    static std::shared_ptr<CredentialBackend> keychain();
};

// A system store, by default the Secret Service through QtKeychain. Every job runs on one
// thread kept for them, so that callers may block in any thread, the interface thread
// included, while the asynchronous jobs run to their end. A job that does not end within the
// time-out is given up (TimedOut).
//
// A write the caller is told did not succeed never stays: the Secret Service may write after
// its call failed or timed out (a busy keyring answers the call's time-out, then writes), so
// whatever ends a write other than an answer Ok in time (a failure, a time-out, a late answer
// of any kind) sets the entry back to what it held before the write, or removes it when there
// was none. The system's store takes operations in order, so the setting back comes after the
// late write. What an entry held is known from this process's earlier operations on it, or
// read just before the write (within the same time-out); a write whose earlier entry cannot be
// read is not started and fails as that read did. Setting back twice restores the same.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(
        const QString& service, int timeoutMs = kDefaultTimeoutMs,
        std::shared_ptr<CredentialBackend> backend = CredentialBackend::keychain());
    ~KeychainCredentialStore() override;
    KeychainCredentialStore(const KeychainCredentialStore&) = delete;
    KeychainCredentialStore& operator=(const KeychainCredentialStore&) = delete;

    Status read(const QString& key, QString* secret) override;
    Status write(const QString& key, const QString& secret) override;
    bool remove(const QString& key, Status* status = nullptr) override;

    QString service() const;

    // The service name of the program's entries.
    static QString defaultService();
    // How long an operation may wait for the system's store.
    static constexpr int kDefaultTimeoutMs = 15000;

private:
    struct State;
    Status runJob(CredentialBackend::Op op, const QString& key, const QString& secret,
                  QString* out);

    // Shared with the jobs still running, which may outlive the store.
    std::shared_ptr<State> m_state;
};

// Entries in memory only, for tests: the same behaviour as a real store, plus a switch that
// makes every operation fail as an unreachable (Failed), locked (Locked) or silent (TimedOut)
// store does, at once.
class MemoryCredentialStore : public CredentialStore
{
public:
    Status read(const QString& key, QString* secret) override;
    Status write(const QString& key, const QString& secret) override;
    bool remove(const QString& key, Status* status = nullptr) override;

    void setFailing(bool failing, Status how = Status::Failed);
    void clear();
    bool contains(const QString& key) const;
    QString value(const QString& key) const;
    int size() const;

private:
    mutable QMutex m_lock;
    QHash<QString, QString> m_entries;
    bool m_failing = false;
    Status m_failure = Status::Failed;
};
