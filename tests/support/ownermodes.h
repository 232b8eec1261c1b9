#pragma once

// The modes of an installation's files as their owner alone may use them: every folder 0700,
// every file 0600, the programs that must run 0700. Symbolic links are not followed; sockets
// and other special files are reached only through their 0700 folder and are not looked at.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <sys/stat.h>

namespace OwnerModes {

// "<mode> <path relative to root>" of every entry under `root` (root included) whose mode is
// not its owner's alone; `programs` (the ends of their paths) must be 0700, every other file
// 0600.
inline QStringList strays(const QString& root, const QStringList& programs = {QStringLiteral("bin/mysqld"),
                                                                              QStringLiteral("bin/mysqladmin")})
{
    const auto isProgram = [&programs](const QString& rel) {
        for (const QString& p : programs)
            if (rel == p || rel.endsWith(QLatin1Char('/') + p))
                return true;
        return false;
    };
    QStringList out;
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString rel = pending.takeFirst();
        const QString path = rel.isEmpty() ? root : root + QLatin1Char('/') + rel;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            out << QStringLiteral("unreadable ") + rel;
            continue;
        }
        const mode_t mode = st.st_mode & 07777;
        mode_t wanted = 0;
        if (S_ISDIR(st.st_mode)) {
            wanted = 0700;
            const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                           | QDir::System | QDir::NoSymLinks);
            for (const QString& n : names)
                pending << (rel.isEmpty() ? n : rel + QLatin1Char('/') + n);
        } else if (S_ISREG(st.st_mode)) {
            wanted = isProgram(rel) ? 0700 : 0600;
        } else {
            continue;
        }
        if (mode != wanted)
            out << QString::number(mode, 8) + QLatin1Char(' ') + (rel.isEmpty() ? QStringLiteral(".") : rel);
    }
    return out;
}

// Opens every folder to all and every file to reading by all, as an installation made before
// files were kept private left them (the programs stay runnable).
inline bool widen(const QString& root)
{
    QStringList pending{root};
    bool ok = true;
    while (!pending.isEmpty()) {
        const QString path = pending.takeFirst();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            ok = ::chmod(QFile::encodeName(path).constData(), 0755) == 0 && ok;
            const QStringList names =
                QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
            for (const QString& n : names)
                pending << path + QLatin1Char('/') + n;
        } else if (S_ISREG(st.st_mode)) {
            ok = ::chmod(QFile::encodeName(path).constData(), (st.st_mode & S_IXUSR) ? 0755 : 0644) == 0 && ok;
        }
    }
    return ok;
}

} // namespace OwnerModes

// Fails the test, naming them, when entries under `root` are not their owner's alone.
#define VERIFY_OWNER_ONLY(root)                                                                                        \
    do {                                                                                                               \
        const QStringList strays_ = OwnerModes::strays(root);                                                          \
        QVERIFY2(strays_.isEmpty(), qPrintable(QStringLiteral("not the owner's alone: ") + strays_.join(", ")));       \
    } while (false)
