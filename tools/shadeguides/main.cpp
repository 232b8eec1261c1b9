// Writes the demonstration shade guide that comes with the program:
//   chromalyne-shadeguides --out <program folder>
//       <folder>/shade_data/<file> and <folder>/shade_data_old/<file> (the same guide for both
//       record formats: its band values are the device's plain values)
//   chromalyne-shadeguides --cloud-sql
//       the SQL that publishes the guide, and a newer copy of it, in the cloud's shade guide
//       table (the local cloud's seed)
// Before writing, every tab is measured back through the program's conversion; a tab further
// than 0.5 from its L*a*b* stops the tool with an error.
#include "colortools.h"
#include "demoshades.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace {

constexpr float kMaxDeltaE = 0.5f;

bool tabsMeasureBack()
{
    const ColorTools& colour = DemoShades::reference();
    bool ok = true;
    for (const DemoShades::Tab& tab : DemoShades::tabs()) {
        const std::array<int, 6> v = DemoShades::bands(colour, tab.L, tab.a, tab.b);
        float L, a, b;
        colour.spectrumToLab(QVector<int>(v.begin(), v.end()), L, a, b);
        const float dE = colour.deltaE(L, a, b, tab.L, tab.a, tab.b);
        bool inRange = true;
        for (int c : v)
            inRange = inRange && c >= 1 && c <= 2047;
        if (!(dE < kMaxDeltaE) || !inRange) {
            std::fprintf(stderr, "tab %s: measured %.2f %.2f %.2f, delta E %.2f%s\n", tab.name,
                         double(L), double(a), double(b), double(dE),
                         inRange ? "" : ", band values outside 1-2047");
            ok = false;
        }
    }
    return ok;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: chromalyne-shadeguides --out <program folder> | --cloud-sql\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    if (!tabsMeasureBack())
        return 1;
    if (std::strcmp(argv[1], "--cloud-sql") == 0 && argc == 2) {
        const QByteArray sql = DemoShades::cloudSql();
        if (sql.isEmpty())
            return 1;
        std::fwrite(sql.constData(), 1, size_t(sql.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--out") == 0 && argc == 3) {
        const QDir out(QString::fromLocal8Bit(argv[2]));
        const QByteArray bytes = DemoShades::guideFile(DemoShades::installedDate());
        for (const char* folder : {"shade_data", "shade_data_old"}) {
            if (!out.mkpath(QString::fromLatin1(folder))
                || !writeFile(out.filePath(QString::fromLatin1(folder) + QLatin1Char('/')
                                           + DemoShades::fileName()),
                              bytes))
                return 1;
        }
        return 0;
    }
    return usage();
}
