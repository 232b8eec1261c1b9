/*
 * Reads a shade guide file into two parallel lists, one kept as loaded and one to work on, and
 * applies a matrix to the working one or undoes it. Loading expands the bytes under a size cap,
 * splits the text into lines, takes three header lines and then one shade per line, and stops with
 * -1 at the first malformed line. The matrix reads the loaded list and writes the working one, so
 * undoing it is a plain copy back.
 */
#include "shade_guide.h"

#include "compression.h"

#include "colortools.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <limits>

namespace {

// Clamps before the cast, because converting a float outside the range of int is undefined
// behaviour. The upper limit itself rounds to 2147483648.0f, the first float that no longer fits,
// hence >= and not >.
int truncToInt(float v)
{
    // Only NaN differs from itself.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The guide text of a file's bytes, or an empty text when they are not a guide within the size cap.
QByteArray uncompressGuide(const QByteArray& bytes)
{
    return Compression::uncompressBounded(bytes, shade_guide::MAX_TEXT_SIZE).value_or(QByteArray());
}

} // namespace

const QVector<QRgb> shade_guide::m_echelleCouleur = {
    qRgb(220, 220, 220), qRgb(0, 255, 255),   qRgb(0, 255, 127),   qRgb(0, 255, 0),
    qRgb(0, 127, 255),   qRgb(0, 0, 255),     qRgb(255, 255, 0),   qRgb(255, 140, 50),
    qRgb(210, 105, 30),  qRgb(127, 63, 0),    qRgb(255, 127, 127), qRgb(127, 127, 255),
    qRgb(127, 170, 200), qRgb(200, 170, 200), qRgb(210, 255, 210), qRgb(125, 170, 125),
    qRgb(50, 100, 50),   qRgb(255, 0, 0),     qRgb(127, 0, 0),     qRgb(255, 127, 255),
    qRgb(255, 63, 170),  qRgb(255, 0, 150),   qRgb(127, 0, 120),   qRgb(127, 0, 80),
    qRgb(63, 0, 127),    qRgb(63, 0, 63),     qRgb(200, 200, 200), qRgb(130, 130, 130),
    qRgb(80, 80, 80),
};

const QRgb shade_guide::ECHELLE_FALLBACK = qRgb(255, 255, 255);

QRgb shade_guide::echelleCouleur(int index)
{
    // The table has 29 colours, so 28 is the last index with an entry of its own.
    if (index < 0 || index >= m_echelleCouleur.size())
        return ECHELLE_FALLBACK;
    return m_echelleCouleur.at(index);
}

shade_guide::shade_guide() : nbShades(0), newFormat(false) {}

int shade_guide::loadShadeGuide(QString path, bool newFormatFlag)
{
    newFormat = newFormatFlag;
    nbShades = 0;

    QByteArray text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Erreur d'ouverture du fichier de teinte !";
    } else {
        text = uncompressGuide(file.readAll());
        file.close();
    }

    // On a bad line the shades read so far stay; the count must then match the lists, not the
    // lines seen, so that nobody indexes past them.
    auto rejected = [this]() {
        nbShades = loadedShades.size();
        return -1;
    };

    // A file that did not open or expand leaves an empty text, which splits into one empty line
    // and is rejected as a bad first header.
    const QList<QByteArray> lines = text.split('\n');
    // The three header lines are not shades: 258 lines make 255 shades, the most accepted. With
    // fewer than three lines the difference is negative and passes here; the end of the method
    // catches it.
    if (lines.size() - 3 > MAX_SHADES) {
        qWarning().noquote() << QStringLiteral(
                                    "Shade guide refused: %1 shades, at most %2 are accepted")
                                    .arg(lines.size() - 3)
                                    .arg(MAX_SHADES);
        return -1;
    }
    for (QByteArray rawLine : lines) {
        // Whatever follows a NUL byte is dropped, as QString would keep it as part of the text.
        const int nul = rawLine.indexOf('\0');
        if (nul >= 0)
            rawLine.truncate(nul);
        const QString line = QString::fromUtf8(rawLine);
        // Counts lines during the loop, headers included; the three headers are taken off at the
        // end.
        ++nbShades;
        const QStringList parts = line.split(':');

        if (nbShades == 1 || nbShades == 2) {
            if (parts.size() < 2)
                return rejected();
            // Cut at the first colon only, so a value may hold colons itself: "key:A:B" gives
            // "A:B".
            const QString value = line.mid(line.indexOf(':') + 1);
            if (nbShades == 1)
                name = value;
            else
                secondHeader = value;
        } else if (nbShades == 3) {
            if (parts.size() != 2)
                return rejected();
            const QStringList ymd = parts.at(1).split('-');
            if (ymd.size() != 3)
                return rejected();
            // Parts that do not parse give 0 and thus an invalid date, which is still accepted.
            date = QDate(ymd.at(0).toInt(nullptr, 10), ymd.at(1).toInt(nullptr, 10),
                         ymd.at(2).toInt(nullptr, 10));
        } else {
            if (parts.size() < 4 || parts.size() > 5)
                return rejected();
            // The third field must have three parts, but its values are not kept.
            const QStringList bands = parts.at(1).split(',');
            if (bands.size() != 6 || parts.at(2).split(',').size() != 3)
                return rejected();
            const QStringList lab = parts.at(3).split(',');
            if (lab.size() != 3)
                return rejected();

            shade_entry entry;
            entry.name = parts.at(0);
            quint16 c[6];
            for (int i = 0; i < 6; ++i) {
                const uint value = bands.at(i).toUInt(nullptr, 10);
                c[i] = static_cast<quint16>(value);
                entry.rawChannels[i] = newFormat ? static_cast<qint32>(value) : 0;
            }
            // Works on c alone; rawChannels keeps the values as parsed, for the raw path of the
            // matrix.
            if (newFormat)
                ColorTools::spectrumNormalisation(c[0], c[1], c[2], c[3], c[4], c[5]);
            for (int i = 0; i < 6; ++i)
                entry.channels[i] = c[i];
            entry.L = lab.at(0).toFloat();
            entry.a = lab.at(1).toFloat();
            entry.b = lab.at(2).toFloat();
            entry.weight = parts.size() == 5 ? parts.at(4).toInt(nullptr, 10) : 1000;
            // Both lists get the same entry, so an index means the same shade in either.
            shades.append(entry);
            loadedShades.append(entry);
        }
    }

    // 23 lines leave 20 shades. Headers alone leave 0 and still count as a valid guide; fewer than
    // three lines end in -1.
    nbShades -= 3;
    filePath = path;
    if (nbShades < 0) {
        nbShades = 0;
        return -1;
    }
    return 1;
}

void shade_guide::enableAlphaOnShadeGuide(float m[7][6], bool useRaw)
{
    // Both lists are public and may differ in length, so the shorter one sets the bound.
    const int count = qMin(shades.size(), loadedShades.size());
    for (int j = 0; j < count; ++j) {
        const shade_entry& src = loadedShades.at(j);
        shade_entry& dst = shades[j];
        const qint32* in = useRaw ? src.rawChannels : src.channels;
        int out[6];
        for (int k = 0; k < 6; ++k) {
            // Starts from the band's offset in row 0; input band i - 1 then pairs with row i.
            float acc = m[0][k];
            for (int i = 1; i <= 6; ++i)
                acc += static_cast<float>(in[i - 1]) * m[i][k];
            out[k] = truncToInt(acc);
        }
        if (!useRaw) {
            for (int k = 0; k < 6; ++k)
                dst.channels[k] = out[k];
            continue;
        }
        // 64 bits, because six clamped ints can add up to more than an int holds.
        qint64 sum = 0;
        for (int k = 0; k < 6; ++k) {
            dst.rawChannels[k] = out[k];
            sum += out[k];
        }
        if (sum == 0)
            sum = 1;
        // Scales the six outputs to a total of about 6000: 500 out of a sum of 3000 becomes 500 *
        // 6000 / 3000 = 1000. The product is formed in 64 bits before the conversion to float.
        for (int k = 0; k < 6; ++k)
            dst.channels[k] =
                truncToInt(static_cast<float>(qint64(out[k]) * 6000) / static_cast<float>(sum));
    }
}

void shade_guide::disableAlphaOnShadeGuide()
{
    shades = loadedShades;
}
