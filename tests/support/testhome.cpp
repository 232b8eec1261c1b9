/*
 * Swaps the process's home and XDG variables for folders under a temporary one, and puts the
 * earlier values back on destruction. The change is process-wide, so objects that overlap must be
 * destroyed in reverse order of creation.
 */
#include "testhome.h"

#include <QDir>

namespace {
// A variable the constructor sets must be listed here, or it would still point at the temporary
// folder afterwards.
const char* const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_DOCUMENTS_DIR"};
}

TestHome::TestHome()
{
    for (const char* v : kVars)
        m_saved.append({QByteArray(v), qgetenv(v)});
    const QString home = m_dir.path();
    QDir(home).mkpath(QStringLiteral("Documents"));
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral(".local/share"));
    QDir(home).mkpath(QStringLiteral(".cache"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home + "/Documents").toUtf8());
}

TestHome::~TestHome()
{
    for (const auto& p : m_saved) {
        // Null means the variable was unset before; one that was set but empty is put back as
        // empty.
        if (p.second.isNull())
            qunsetenv(p.first.constData());
        else
            qputenv(p.first.constData(), p.second);
    }
}

QString TestHome::documents() const
{
    return m_dir.path() + QStringLiteral("/Documents");
}

QString TestHome::chromalyneDocuments() const
{
    return documents() + QStringLiteral("/CHROMALYNE/");
}
