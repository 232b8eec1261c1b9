/*
 * Locates the settings file and makes sure it exists with no rights for group or others, creating
 * it empty if needed. Check and change both go through one open descriptor, so they concern the
 * same file.
 */
#include "settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

// The temporary QSettings serves only to work out the file name.
QString path()
{
    return QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).fileName();
}

bool restrictToOwner(const QString& file)
{
    if (file.isEmpty())
        return false;
    // O_CREAT makes the file but not its parent folders.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray name = QFile::encodeName(file);
    // Created owner-only (the umask can only narrow 0600); an existing file is not truncated.
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning().noquote() << "Settings file not made owner-only:" << file << "-"
                             << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // 0644 becomes 0600; a file already at 0600 is left untouched and nothing is logged.
    if (ok && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ok = ::fchmod(fd, st.st_mode & S_IRWXU) == 0;
        if (ok)
            qInfo().noquote() << "Settings file narrowed to its owner:" << file;
    }
    if (!ok)
        qWarning().noquote() << "Settings file not made owner-only:" << file << "-"
                             << QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

} // namespace SettingsFile
