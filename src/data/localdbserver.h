#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// The program's own database server: installs its files from "BDD.zip" beside the program
// into the database folder when they are missing or older than version 1, starts
// bin/mysqld from that folder and shuts it down with bin/mysqladmin. Used by the main window
// and by the tests, which therefore run the same server.
//
// The server belongs to this object: bin/mysqld stays its parent and announces it only once
// that very server answers, the server ends when the process that started it ends, and stop()
// shuts down only this server, only while it runs.
class LocalDbServer : public QObject
{
    Q_OBJECT
public:
    // The database folder of the settings (DataSettings::bddFolder()) and the local port.
    explicit LocalDbServer(QObject* parent = nullptr);
    LocalDbServer(const QString& folder, int port, QObject* parent = nullptr);
    ~LocalDbServer() override;

    QString folder() const { return m_folder; }
    int port() const { return m_port; }

    // -1 when the folder does not exist ("DB folder not present"), -2 when its "version"
    // file cannot be read ("Version file not found"), else the file read as a number (0 when
    // it is not one).
    static int checkInstalledDB(const QString& folder);
    // "BDD.zip" beside the program.
    static QString defaultArchive();

    // Extracts the archive over the folder when checkInstalledDB() < 1; returns the number of
    // extracted files (0 when nothing was needed or the archive is missing: logged).
    int installIfNeeded(const QString& archive = defaultArchive());

    // Starts bin/mysqld and waits up to `waitMs` for it to start and again for its first
    // line, which it prints once its server accepts connections. Returns whether that line
    // came.
    bool start(int waitMs = 30000);
    // When this object's server runs: bin/mysqladmin -u root shutdown (30 s to start, 30 s
    // to finish) once the server was announced, else TERM to the launcher; ends the launcher
    // by force (the server then follows it) when it still runs. Touches nothing when this
    // object's server does not run. Returns false when the server had to be ended by force.
    bool stop(int waitMs = 30000);
    bool isRunning() const;
    // Whether the running server announced that it accepts connections.
    bool isReady() const { return m_ready && isRunning(); }
    // Everything the server process printed so far.
    QByteArray output() const { return m_output; }

private:
    void collect();

    QString m_folder;
    int m_port;
    QProcess* m_process;
    QByteArray m_output;
    bool m_ready = false;
};
