#include "fiche.h"

#include "image.h"
#include "safepath.h"
#include "shade_guide.h"
#include "sql_tools.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString withoutLineEnds(QString text)
{
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Replaces the whole file at once: a failed write leaves the former guide intact.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

quint64 fiche::updateShadeGuides(QList<QStringList> guides)
{
    quint32 created = 0;
    quint32 rewritten = 0;
    const QString folder = analyse ? analyse->dossierTeintes : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // Guides are written only beside the guides this window loaded.
        qInfo() << "shade guides: no loaded guide folder, nothing written";
        return 0;
    }
    const QString root = QDir(folder).canonicalPath();

    for (int k = 0; k < guides.size(); ++k) {
        const QStringList& guide = guides.at(k);
        const int id = guide.value(0).toInt();
        const QString name = withoutLineEnds(guide.value(2));
        const QDate cloudDate = QDate::fromString(guide.value(3), QStringLiteral("yyyy-MM-dd"));

        const shade_guide* local = nullptr;
        for (const shade_guide& g : analyse->teintiers) {
            if (withoutLineEnds(g.name) == name) {
                local = &g;
                break;
            }
        }
        int state = -1;
        qint64 delay = 0;
        if (local) {
            delay =
                cloudDate.isValid() && local->date.isValid() ? cloudDate.daysTo(local->date) : 0;
            state = delay >= 0 ? 1 : 0;
            if (state == 0) {
                const QByteArray blob = sqlTools->getShadeGuideData(id);
                const QFileInfo target(local->filePath);
                const bool inside = QDir(target.absolutePath()).canonicalPath() == root;
                if (!blob.isEmpty()) {
                    const bool written = inside && writeWhole(local->filePath, blob);
                    qInfo() << "update " << (written ? "true" : "false");
                    if (written)
                        ++rewritten;
                }
            }
        } else {
            const QByteArray blob = sqlTools->getShadeGuideData(id);
            if (!blob.isEmpty()) {
                // The cloud's name and date become one file name of the folder, or nothing.
                const std::optional<QString> path =
                    cloudDate.isValid() ? SafePath::join(
                        root, name + QLatin1Char('_')
                                  + cloudDate.toString(QStringLiteral("yyyy-MM-dd"))
                                  + QStringLiteral(".shade_TOVIK"))
                                        : std::nullopt;
                const bool written = path && writeWhole(*path, blob);
                qInfo() << "create " << (written ? "true" : "false");
                if (written)
                    ++created;
            }
        }
        qInfo().noquote() << "cloud shadeGuide n" << k << " state = " << state << " delay" << delay;
    }
    return (quint64(created) << 32) | rewritten;
}
