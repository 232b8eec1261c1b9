#include "safepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace SafePath {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.toUtf8().size() > MAX_NAME_BYTES)
        return false;
    const int n = name.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
        // Only whole surrogate pairs: the file-name encoding drops an unpaired one, and
        // "..\uD800" would then name the parent folder.
        if (c.isHighSurrogate() && i + 1 < n && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    // What the file system gets is the encoded name: it must be the same name, and still
    // neither "." nor "..".
    const QByteArray encoded = QFile::encodeName(name);
    if (encoded.size() > MAX_NAME_BYTES || encoded == "." || encoded == ".."
        || encoded.contains('/') || encoded.contains('\0') || QFile::decodeName(encoded) != name)
        return false;
    return true;
}

QString cleanName(const QString& name)
{
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1).trimmed();
    return isSafeName(last) ? last : QString();
}

QString fittedName(const QString& stem, const QString& suffix)
{
    QString kept;
    kept.reserve(stem.size());
    const int n = stem.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = stem.at(i);
        if (c.isHighSurrogate() && i + 1 < n && stem.at(i + 1).isLowSurrogate()) {
            kept.append(c).append(stem.at(i + 1));
            ++i;
            continue;
        }
        const QChar::Category category = c.category();
        if (c.isSurrogate() || c.unicode() < 0x20 || c.unicode() == 0x7f
            || category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        kept.append(c);
    }
    const int room = MAX_NAME_BYTES - suffix.toUtf8().size();
    if (room <= 0)
        return suffix;
    if (kept.toUtf8().size() <= room)
        return kept + suffix;
    // The longest run of whole characters (a letter with its accents, an emoji with its
    // modifiers) that fits.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    int cut = 0;
    int bytes = 0;
    for (int next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        // The finder can stop inside the surrogate pair of a code point it does not know.
        if (next < kept.size() && kept.at(next).isLowSurrogate()
            && kept.at(next - 1).isHighSurrogate())
            continue;
        const int more = kept.midRef(cut, next - cut).toUtf8().size();
        if (bytes + more > room)
            break;
        bytes += more;
        cut = next;
    }
    return kept.left(cut) + suffix;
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

QString createFree(const QString& folder, const QString& stem,
                   const std::function<QString(int)>& suffix, int tries, QString* error)
{
    for (int n = 0; n < tries; ++n) {
        const auto candidate = join(folder, fittedName(stem, suffix(n)));
        if (!candidate)
            continue; // a link to elsewhere stands there
        QFile file(*candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return *candidate;
        if (!QFileInfo::exists(*candidate) && !QFileInfo(*candidate).isSymLink()) {
            if (error)
                *error = file.errorString();
            return QString(); // not a taken name: the folder refuses the file
        }
    }
    if (error)
        error->clear();
    return QString();
}

} // namespace SafePath
