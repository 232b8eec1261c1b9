#include "safepath.h"

#include <QDir>
#include <QFileInfo>

namespace SafePath {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.toUtf8().size() > MAX_NAME_BYTES)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString cleanName(const QString& name)
{
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1).trimmed();
    return isSafeName(last) ? last : QString();
}

std::optional<QString> join(const QString& folder, const QString& name)
{
    if (!isSafeName(name) || folder.isEmpty())
        return std::nullopt;
    const QString base = QDir::cleanPath(folder);
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + name);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!joined.startsWith(prefix) || joined.size() == prefix.size())
        return std::nullopt;

    // A link already standing under that name would send the write elsewhere.
    const QFileInfo target(joined);
    if (target.isSymLink()) {
        const QString realBase = QFileInfo(base).canonicalFilePath();
        const QString realTarget = target.canonicalFilePath();
        if (realBase.isEmpty() || realTarget.isEmpty()
            || !realTarget.startsWith(realBase + QLatin1Char('/')))
            return std::nullopt;
    }
    return joined;
}

} // namespace SafePath
