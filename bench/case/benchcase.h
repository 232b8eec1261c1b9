#pragma once

// What the case window benchmarks share: their start and the shade guides beside them.

#include <shadeguidewriter.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace BenchCase {

// Offscreen unless the caller's environment asks for a display; call before the application.
inline void useOffscreenByDefault()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
}

// Only warnings and worse reach the terminal, between the benchmark's own lines.
inline void quietMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
}

// One guide of four shades per name ("BenchA" written as "bench-a.shade_TOVIK"), in the
// "shade_data" folder beside the benchmark, where the case window loads its guides from.
inline bool writeGuides(const QStringList& names)
{
    const QString app = QCoreApplication::applicationDirPath();
    QDir(app).mkpath("shade_data");
    using ShadeGuideWriter::shade;
    const QVector<ShadeGuideWriter::Shade> shades = {
        shade("A1", {390, 410, 440, 470, 490, 510}, 80, 1, 12), shade("A2", {400, 420, 450, 470, 480, 500}, 78, 2, 15),
        shade("A3", {420, 440, 460, 470, 470, 480}, 75, 3, 18), shade("B1", {380, 400, 450, 480, 500, 520}, 82, 0, 10)};
    for (const QString& name : names) {
        const QString file = "bench-" + name.mid(5).toLower() + ".shade_TOVIK";
        if (!ShadeGuideWriter::writeGuideFile(app + "/shade_data/" + file, name, "S", QDate(2021, 1, 1), shades))
            return false;
    }
    return true;
}

} // namespace BenchCase
