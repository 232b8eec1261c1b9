/*
 * Compares a rendered picture with an expected PNG pixel by pixel and builds the message a failing
 * test prints. check() first brings the pictures to ARGB32, then either stores the rendered one as
 * the new expectation or goes through the missing-file, size and mask tests before it counts
 * pixels. Each of those tests returns early, so the counting loop can rely on pictures of equal
 * size. A failure other than a null picture, a failed update or a bad mask also leaves PNG files
 * behind through writeFailure(), whose text is appended to the message.
 */
#include "goldenimage.h"

#include <QDir>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace GoldenImage {

namespace {

// Takes the largest single-channel gap, not a sum: (10, 20, 30) against (12, 20, 25) gives 5 when
// alpha is equal. Alpha counts like a colour, so a change in transparency alone is seen.
int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

bool ignored(const QImage &mask, int x, int y)
{
    // A null mask means that nothing is ignored. Otherwise the mask must cover (x, y), which
    // check() ensures by comparing sizes beforehand.
    if (mask.isNull())
        return false;
    const QRgb m = mask.pixel(x, y);
    // One non-zero colour channel is enough, so an opaque (0, 0, 1) already hides a pixel.
    return qAlpha(m) != 0 && (qRed(m) | qGreen(m) | qBlue(m)) != 0;
}

// Pixels beyond the tolerance in red, ignored ones in blue, the rest as a faint copy of the
// expected picture so that the reader sees where the faults lie.
QImage differencePicture(const QImage &expected, const QImage &actual, const QImage &mask, int tolerance)
{
    QImage diff(actual.size(), QImage::Format_RGB32);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb e = expected.pixel(x, y);
            if (ignored(mask, x, y)) {
                diff.setPixel(x, y, qRgb(0, 0, 160));
            } else if (channelDifference(e, actual.pixel(x, y)) > tolerance) {
                diff.setPixel(x, y, qRgb(255, 0, 0));
            } else {
                // Squeezes the grey of the expected pixel into 192 to 255: black gives 192, white
                // 192 + 63 = 255. The copy thus stays pale beside the red and blue marks.
                const int g = 192 + qGray(e) / 4;
                diff.setPixel(x, y, qRgb(g, g, g));
            }
        }
    return diff;
}

// Returns the text to append to the failure message, naming a file only if its save succeeded.
// `diff` is null when no pixel comparison took place.
QString writeFailure(const QImage &actual, const QImage *diff, const QString &outputFolder, const QString &name)
{
    const QString out =
        outputFolder.isEmpty() ? QDir::current().filePath(QStringLiteral("golden-output")) : outputFolder;
    QDir().mkpath(out);
    const QString actualPath = QDir(out).filePath(name + QStringLiteral(".actual.png"));
    QString text;
    if (actual.save(actualPath, "PNG"))
        text += QStringLiteral("; rendered picture: %1").arg(actualPath);
    if (diff) {
        const QString diffPath = QDir(out).filePath(name + QStringLiteral(".diff.png"));
        if (diff->save(diffPath, "PNG"))
            text += QStringLiteral("; difference: %1").arg(diffPath);
    }
    return text;
}

} // namespace

bool updating()
{
    // An unset variable or one that is not a number reads as 0, which leaves the comparison on.
    return qEnvironmentVariableIntValue("CHROMALYNE_UPDATE_GOLDEN") != 0;
}

QString nameOf(const QString &tag)
{
    QString name;
    // Letters outside ASCII act as separators, and a run of separators gives a single dash. "Zone
    // 9 (é)" becomes "zone-9-" here, and the loop below cuts it to "zone-9".
    for (const QChar c : tag) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c.toLower();
        else if (!name.isEmpty() && !name.endsWith(QLatin1Char('-')))
            name += QLatin1Char('-');
    }
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return name;
}

QString folderBeside(const char *sourceFile)
{
    // A relative source path is resolved against the current folder.
    return QFileInfo(QString::fromLocal8Bit(sourceFile)).absoluteDir().filePath(QStringLiteral("golden"));
}

Result check(const QImage &actual, const QString &folder, const QString &name, const Options &options,
             const QString &outputFolder)
{
    Result r;
    const QString expectedPath = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (actual.isNull()) {
        r.message = QStringLiteral("%1: the rendered picture is null").arg(name);
        return r;
    }
    const QImage rendered = actual.convertToFormat(QImage::Format_ARGB32);

    // Comes before the expected picture is loaded, so an update works when there is none yet and
    // looks at neither the old picture nor the mask.
    if (updating()) {
        QDir().mkpath(folder);
        r.ok = rendered.save(expectedPath, "PNG");
        r.message = r.ok ? QString() : QStringLiteral("%1: cannot write %2").arg(name, expectedPath);
        if (r.ok)
            qInfo("golden picture written: %s", qPrintable(expectedPath));
        return r;
    }

    const QImage expectedFile(expectedPath);
    if (expectedFile.isNull()) {
        r.message = QStringLiteral("%1: no expected picture %2 (run tools/update-golden.sh to create it)")
                        .arg(name, expectedPath)
                    + writeFailure(rendered, nullptr, outputFolder, name);
        return r;
    }
    // Same format as `rendered`: the loop below reads the scan lines of both as QRgb values, which
    // needs 32 bits a pixel.
    const QImage expected = expectedFile.convertToFormat(QImage::Format_ARGB32);
    if (expected.size() != rendered.size()) {
        r.message = QStringLiteral("%1: size %2x%3, expected %4x%5")
                        .arg(name)
                        .arg(rendered.width())
                        .arg(rendered.height())
                        .arg(expected.width())
                        .arg(expected.height())
                    + writeFailure(rendered, nullptr, outputFolder, name);
        return r;
    }

    QImage mask;
    const QString maskPath = QDir(folder).filePath(name + QStringLiteral(".mask.png"));
    if (QFileInfo::exists(maskPath)) {
        mask = QImage(maskPath).convertToFormat(QImage::Format_ARGB32);
        // A mask file that exists but cannot be decoded gives a null image of size 0 x 0, so it
        // fails here instead of passing for "no mask".
        if (mask.size() != expected.size()) {
            r.message = QStringLiteral("%1: the mask %2 is not the size of the picture").arg(name, maskPath);
            return r;
        }
    }

    int beyond = 0, largest = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < rendered.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(rendered.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < rendered.width(); ++x) {
            // The exact match is tested first, so the mask is looked up only for pixels that
            // differ.
            if (a[x] == e[x] || ignored(mask, x, y))
                continue;
            const int d = channelDifference(a[x], e[x]);
            if (d <= options.tolerance)
                continue;
            if (beyond++ == 0)
                first = QPoint(x, y);
            largest = std::max(largest, d);
        }
    }
    // The limit is inclusive: with allowedPixels 3, three pixels beyond the tolerance pass and a
    // fourth fails.
    if (beyond <= options.allowedPixels) {
        r.ok = true;
        return r;
    }
    // Uses the same mask and tolerance as the count, so the red pixels are the ones counted in
    // `beyond`.
    const QImage diff = differencePicture(expected, rendered, mask, options.tolerance);
    r.message = QStringLiteral("%1: %2 pixels differ by more than %3 (at most %4 allowed; first at (%5, %6), "
                               "largest difference %7)")
                    .arg(name)
                    .arg(beyond)
                    .arg(options.tolerance)
                    .arg(options.allowedPixels)
                    .arg(first.x())
                    .arg(first.y())
                    .arg(largest)
                + writeFailure(rendered, &diff, outputFolder, name);
    return r;
}

} // namespace GoldenImage
