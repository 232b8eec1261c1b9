/*
 * Installs, starts and stops a database server that runs as a child process. Installation unpacks
 * an archive when the version file gives less than 1; starting launches bin/mysqld and takes its
 * first output line as the sign of readiness; stopping goes from a shutdown request through TERM
 * to a kill. The gathered output and the ready flag link these steps. Installation has to come
 * before the first start, because the launcher itself lies in the unpacked folder.
 */
#include "localdbserver.h"

#include "datasettings.h"

#include <privatefiles.h>

#include <JlCompress.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

LocalDbServer::LocalDbServer(QObject* parent)
    : LocalDbServer(DataSettings::bddFolder(), DataSettings::localPort(), parent)
{}

LocalDbServer::LocalDbServer(const QString& folder, int port, QObject* parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(folder))
    , m_port(port)
    , m_process(new QProcess(this))
{
    connect(m_process, &QProcess::readyReadStandardOutput, this, &LocalDbServer::collect);
}

LocalDbServer::~LocalDbServer()
{
    if (isRunning())
        stop();
}

int LocalDbServer::checkInstalledDB(const QString& folder)
{
    if (!QDir(folder).exists()) {
        qDebug() << "DB folder not present";
        return -1;
    }
    QFile file(folder + QStringLiteral("/version"));
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Version file not found";
        return -2;
    }
    // Text that is not a number gives 0, which is below 1 and so leads to an installation just as
    // the two negative results do.
    return QString::fromLatin1(file.readAll()).trimmed().toInt();
}

QString LocalDbServer::defaultArchive()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/BDD.zip");
}

int LocalDbServer::installIfNeeded(const QString& archive)
{
    const int installed = checkInstalledDB(m_folder);
    qDebug() << "Installed DB version :" << installed;
    if (installed >= 1)
        return 0;
    if (!QFileInfo::exists(archive)) {
        qDebug() << "DB zipped file not present";
        return 0;
    }
    // The archive holds the folder "BDD" itself: extract beside it, then move it into place
    // when the configured folder has another name.
    const QFileInfo target(m_folder);
    const QString parent = target.absolutePath();
    QDir().mkpath(parent);
    QString extractTo = parent;
    const bool renamed = target.fileName() != QLatin1String("BDD");
    if (renamed) {
        // The extraction folder lies beside the target, so the renames below normally stay on one
        // file system and move whole folders without copying them.
        extractTo = parent + QStringLiteral("/.bdd-extract");
        // Leftovers of an interrupted extraction would otherwise be moved into place together with
        // the new files.
        QDir(extractTo).removeRecursively();
    }
    const QStringList files = JlCompress::extractDir(archive, extractTo);
    qDebug() << "Number of extracted files :" << files.size();
    if (renamed) {
        const QString from = extractTo + QStringLiteral("/BDD");
        QDir().mkpath(m_folder);
        const QStringList entries =
            QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // A rename does not replace an existing entry, so each old one is removed first. Top-level
        // entries of the folder that the archive does not have stay as they are.
        for (const QString& e : entries) {
            const QString dest = m_folder + QLatin1Char('/') + e;
            if (QFileInfo(dest).isDir())
                QDir(dest).removeRecursively();
            else
                QFile::remove(dest);
            QDir().rename(from + QLatin1Char('/') + e, dest);
        }
        QDir(extractTo).removeRecursively();
    }
    // Zip tools differ in whether they keep the executable bits of the launchers.
    const QStringList launchers = QDir(m_folder + QStringLiteral("/bin")).entryList(QDir::Files);
    for (const QString& name : launchers) {
        QFile f(m_folder + QStringLiteral("/bin/") + name);
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    }
    // The unpacker gives each file the mode its entry names: an archive packed elsewhere
    // leaves the tree open to every user.
    PrivateFiles::restrictTree(m_folder);
    return files.size();
}

bool LocalDbServer::start(int waitMs)
{
    // A second call launches nothing: it only tells whether the running server has announced
    // itself.
    if (isRunning())
        return isReady();
    m_output.clear();
    m_ready = false;
    QStringList args{QStringLiteral("--defaults-file=") + m_folder + QStringLiteral("/my.cnf"),
                     QStringLiteral("--basedir=") + m_folder,
                     QStringLiteral("--datadir=") + m_folder + QStringLiteral("/data")};
    // For the default port the command line names none, which leaves the choice to my.cnf and the
    // launcher.
    if (m_port != DataSettings::DEFAULT_LOCAL_PORT)
        args << QStringLiteral("--port=") + QString::number(m_port);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(m_folder + QStringLiteral("/bin/mysqld"), args, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(waitMs)) {
        qWarning().noquote() << "Database server did not start:" << m_process->errorString();
        return false;
    }
    // The wait starts afresh after each piece of output, so waitMs limits the silence between two
    // pieces, not the whole start. A server that ends early makes the wait fail and leaves the
    // loop.
    while (!m_output.contains('\n')) {
        if (!m_process->waitForReadyRead(waitMs))
            break;
        collect();
    }
    collect();
    // The process must still be running as well: a server may print its line and end before this
    // test.
    m_ready = m_output.startsWith("Database server ready") && isRunning();
    qDebug().noquote() << "Database server:" << QString::fromUtf8(m_output).trimmed();
    return m_ready;
}

bool LocalDbServer::stop(int waitMs)
{
    if (!isRunning()) {
        // Whatever answers on the folder's socket now is not this object's server.
        m_ready = false;
        return true;
    }
    bool clean = false;
    if (m_ready) {
        QProcess admin;
        admin.start(m_folder + QStringLiteral("/bin/mysqladmin"),
                    {QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("shutdown")},
                    QIODevice::ReadWrite);
        clean = admin.waitForStarted(waitMs) && admin.waitForFinished(waitMs)
                && admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0;
        if (!clean)
            qWarning().noquote() << "Database server shutdown failed:"
                                 << QString::fromUtf8(admin.readAllStandardError()).trimmed();
    }
    if (!clean && isRunning()) {
        // The launcher shuts its server down on TERM.
        m_process->terminate();
    }
    if (isRunning())
        m_process->waitForFinished(waitMs);
    // What counts is that the launcher has ended by now, whether the request or TERM did it; a
    // failed mysqladmin alone does not make the result false.
    clean = !isRunning();
    if (isRunning()) {
        // The server receives TERM from the kernel when its launcher dies.
        m_process->close();
        m_process->kill();
        m_process->waitForFinished(waitMs);
        clean = false;
    }
    m_ready = false;
    return clean;
}

bool LocalDbServer::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void LocalDbServer::collect()
{
    m_output += m_process->readAllStandardOutput();
}
