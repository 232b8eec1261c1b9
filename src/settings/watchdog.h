#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class SQL_tools;
class societe;
class utilisateur;
class WatchDogFeed;

// Background watcher of the logged-in user's cloud orders. go() runs on a thread of its own for
// the whole life of the program: about every five minutes while a user is logged in it compares
// the cloud rows of the user's orders with the local rows, copies two facts into the local rows
// (the laboratory fetched the order: send = 1; a laboratory user took it: idCloudUser2) and
// reports, by queued signals, the icons to change and the number of changes waiting on the
// cloud. It never touches the shared connections of SQL_tools: every check opens two private
// connections and removes them before it ends.
//
// The user, company and credentials are written by the interface thread; the watcher never
// reads those objects itself. A small feed object living on the interface thread copies them
// into a locked snapshot when the watcher asks for it (a queued call at every tick, whose answer
// the watcher awaits for a bounded time).
class watchDog : public QObject
{
    Q_OBJECT
public:
    // Ticks of the loop and the least time between two checks.
    static constexpr int TICK_MS = 1000;
    static constexpr int DEFAULT_CHECK_INTERVAL_MS = 300000;
    // A check is put off while the process holds more registered connections than this.
    static constexpr int MAX_OTHER_CONNECTIONS = 2;
    // Connect, read and write time-outs of the private connections (seconds): a server that
    // does not answer cannot hold the thread, nor the shutdown that joins it.
    static constexpr int CONNECT_TIMEOUT_S = 5;
    static constexpr int IO_TIMEOUT_S = 5;
    static constexpr int SNAPSHOT_WAIT_MS = 200;

    static const char* const CLOUD_CONNECTION; // "cloudtmpWatcherFiche"
    static const char* const LOCAL_CONNECTION; // "localtmpWatcherFiche"
    static const char* const ICON_FETCHED;     // ":/Icon/icon/cloud2.png"
    static const char* const ICON_TAKEN;       // ":/Icon/icon/cloud3.png"

    // Created on the interface thread, which owns the three objects (not owned here).
    watchDog(SQL_tools* sql, utilisateur* user, societe* company);
    ~watchDog() override;

    // The four counts of one check.
    struct Counts
    {
        uint newOrMoved = 0;     // N1
        uint sentShipped = 0;    // N2
        uint localOrphans = 0;   // N3
        uint takenElsewhere = 0; // N4
        bool ran = false;        // both connections opened
        uint total() const { return newOrMoved + sentShipped + localOrphans + takenElsewhere; }
    };

    // One check on the calling thread, with the values of the last snapshot (taken afresh when
    // called on the interface thread): opens both private connections, compares, updates the
    // local rows, emits the icon signals and, when both connections opened, the total.
    Counts checkCloud();

    // The least time between two checks (tests shorten it).
    void setCheckInterval(int ms) { m_checkIntervalMs.store(ms); }
    int checkInterval() const { return m_checkIntervalMs.load(); }
    bool isRunning() const { return running.load(); }

    // The running flag; the main window may also clear it directly while closing.
    std::atomic<bool> running{true};

signals:
    void setIconFicheOnCloud(int count);
    void FicheUIsetIcon(uint idFiche, QIcon icon);

public slots:
    // The loop; returns once the running flag is cleared.
    void go();
    void stopRunning();

private:
    struct Snapshot
    {
        qint32 idUser = -1;
        quint32 idCloudUser = 0;
        quint32 idCloudSociete = 0;
        bool cloudBusy = false;
        QString cloudHost;
        QString cloudDatabase;
        int cloudPort = 0;
        QString login;
        QString cloudPassword; // derived connection password
    };
    friend class WatchDogFeed;
    struct Shared
    {
        QMutex mutex;
        QWaitCondition refreshed;
        quint64 generation = 0; // counts the refreshes
        Snapshot snapshot;
    };

    Snapshot snapshot() const;
    // A fresh snapshot: asks the feed and waits for its answer at most SNAPSHOT_WAIT_MS (the
    // interface thread may be busy, or joining this thread); the last one otherwise.
    Snapshot freshSnapshot();

    std::shared_ptr<Shared> m_shared;
    WatchDogFeed* m_feed = nullptr;
    QElapsedTimer m_checkTimer;
    std::atomic<int> m_checkIntervalMs{DEFAULT_CHECK_INTERVAL_MS};
};

// Lives on the interface thread: copies the values the watcher needs into its snapshot.
class WatchDogFeed : public QObject
{
    Q_OBJECT
public:
    WatchDogFeed(SQL_tools* sql, utilisateur* user, societe* company,
                 std::shared_ptr<watchDog::Shared> shared);

public slots:
    void refresh();

private:
    QPointer<SQL_tools> m_sql;
    QPointer<utilisateur> m_user;
    QPointer<societe> m_company;
    std::shared_ptr<watchDog::Shared> m_shared;
    QString m_passwordFor; // the company password the derived one was made from
    QString m_derived;
};
