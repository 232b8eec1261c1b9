#pragma once

#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QtTest>

// Compares a rendered picture with an expected PNG kept beside the test:
//
//   GOLDEN_COMPARE(picture, "preview-11-nine-zones");   // the name may be any QString expression
//   GOLDEN_COMPARE_WITH(picture, "legend", GoldenImage::Options{2, 0});
//
// The expected picture is golden/<name>.png in the test's source folder. An optional
// golden/<name>.mask.png of the same size marks pixels to ignore: every pixel that is not black
// in the mask (transparent counts as black) is left out of the comparison. A channel may differ
// by up to Options::tolerance; up to Options::allowedPixels pixels may differ by more.
//
// On a failure the rendered picture and a difference picture are written to golden-output/ in
// the test's working folder (its build folder under CTest), as <name>.actual.png and
// <name>.diff.png, and the message names them.
//
// Regenerating the expected pictures: run the tests with CHROMALYNE_UPDATE_GOLDEN=1 (tools/update-golden.sh
// does it); every check then writes the rendered picture as the expected one and passes.
namespace GoldenImage {

struct Options
{
    int tolerance = 0;     // largest difference of one channel (0-255) still counted as equal
    int allowedPixels = 0; // pixels beyond the tolerance that still pass
};

struct Result
{
    bool ok = false;
    QString message;
};

// folder holds <name>.png and the optional <name>.mask.png; outputFolder receives the pictures
// of a failure (empty: golden-output/ in the current folder).
Result check(const QImage &actual, const QString &folder, const QString &name, const Options &options = {},
             const QString &outputFolder = QString());

// golden/ beside a source file (pass __FILE__).
QString folderBeside(const char *sourceFile);

bool updating();

// A file name from a data tag: "new, upper 11, level 2" gives "new-upper-11-level-2".
QString nameOf(const QString &tag);

} // namespace GoldenImage

#define GOLDEN_COMPARE_WITH(picture, name, options)                                                                    \
    do {                                                                                                               \
        const GoldenImage::Result golden_ =                                                                            \
            GoldenImage::check((picture), GoldenImage::folderBeside(__FILE__), QString(name), (options));              \
        QVERIFY2(golden_.ok, qPrintable(golden_.message));                                                             \
    } while (false)

#define GOLDEN_COMPARE(picture, name) GOLDEN_COMPARE_WITH(picture, name, GoldenImage::Options())
