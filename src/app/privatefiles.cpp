/*
 * Makes files and folders private to their owner in two ways: a process-wide creation mask for
 * what is still to be made, and a recursive walk for what already exists. The walk opens the root,
 * then hands each folder's descriptor down to the next call, narrowing a folder before reading its
 * entries. One set of counters runs through the whole recursion and decides the final log lines
 * and result.
 */
#include "privatefiles.h"

#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

// Any of these bits marks an entry for narrowing, so a folder at 1700 is changed to 0700 although
// only its owner can enter it.
constexpr mode_t kOpenBits = S_IRWXG | S_IRWXO | S_ISUID | S_ISGID | S_ISVTX;

struct Walk
{
    int narrowed = 0;
    int failed = 0;
    QString firstFailure;

    // Reads errno, so it must come straight after the failing call and before ::close, which may
    // overwrite it. Only the first failure keeps its text; later ones are just counted.
    void failure(const QByteArray& path)
    {
        if (failed++ == 0)
            firstFailure = QFile::decodeName(path) + QStringLiteral(": ")
                           + QString::fromLocal8Bit(std::strerror(errno));
    }

    // `fd` is the open folder `path`; its entries are reached relative to it, so that a name
    // never leads through a symbolic link.
    void folder(int fd, const QByteArray& path)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            failure(path);
            ::close(fd);
            return;
        }
        // Masking with S_IRWXU keeps the owner's bits as they are: 0755 becomes 0700, 0644 becomes
        // 0600.
        if ((st.st_mode & kOpenBits) != 0) {
            if (::fchmod(fd, st.st_mode & S_IRWXU) == 0)
                ++narrowed;
            else
                failure(path);
        }
        // On success the stream owns fd and closedir releases it; only the failure path closes fd
        // by hand.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            failure(path);
            ::close(fd);
            return;
        }
        while (const dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            const QByteArray child = path + '/' + name;
            struct stat cst;
            if (::fstatat(::dirfd(dir), name, &cst, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) // gone meanwhile (a server's temporary file)
                    failure(child);
                continue;
            }
            // Must precede the mode changes below: fchmodat with flags 0 follows a link and would
            // alter its target.
            if (S_ISLNK(cst.st_mode))
                continue;
            if (S_ISDIR(cst.st_mode)) {
                const int sub =
                    ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    if (errno == ENOENT)
                        continue;
                    // Closed to its owner too: nobody else reaches inside once its own
                    // mode is narrowed.
                    if ((cst.st_mode & kOpenBits) == 0)
                        continue;
                    if (::fchmodat(::dirfd(dir), name, cst.st_mode & S_IRWXU, 0) == 0)
                        ++narrowed;
                    else
                        failure(child);
                    continue;
                }
                // The call takes over sub and closes it. The parent stream stays open meanwhile,
                // so each level of nesting holds one descriptor.
                folder(sub, child);
                continue;
            }
            if ((cst.st_mode & kOpenBits) == 0)
                continue;
            if (::fchmodat(::dirfd(dir), name, cst.st_mode & S_IRWXU, 0) == 0)
                ++narrowed;
            else if (errno != ENOENT)
                failure(child);
        }
        ::closedir(dir);
    }
};

} // namespace

void restrictNewFiles()
{
    // The mask can only be read by replacing it, hence the brief 0. With 022 before, the result is
    // 077, and a file requested as 0666 is created 0600.
    const mode_t before = ::umask(0);
    ::umask(before | S_IRWXG | S_IRWXO);
}

bool restrictTree(const QString& root)
{
    if (root.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(root);
    // The root itself may be a link the user made (the folder on another disk): followed.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        qWarning().noquote() << "Folder not made owner-only:" << root << "-"
                             << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    Walk walk;
    walk.folder(fd, path);
    if (walk.narrowed > 0)
        qInfo().noquote() << "Folder narrowed to its owner:" << root << "-" << walk.narrowed
                          << "entries";
    if (walk.failed > 0)
        qWarning().noquote() << "Folder not wholly made owner-only:" << root << "-" << walk.failed
                             << "entries left as they were, the first" << walk.firstFailure;
    return walk.failed == 0;
}

} // namespace PrivateFiles
