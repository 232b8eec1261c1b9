/*
 * Drives the comparison dialog through its report button and checks the PDF it writes, as text and
 * as a picture. One database fixture, three shade guides and a catcher for file URLs serve the
 * whole run, while init() builds a new SQL_tools and societe before each test or data row. open()
 * seeds records and shows the dialog, which must die before cleanup() drops the objects it was
 * given. Dialog answers are queued on a ModalCloser before the click that brings the dialogs up.
 * Reading the PDF back needs pdftotext, pdfinfo and pdftoppm on the path.
 */
#include "comparatorfixture.h"

#include <comparatordialog.h>
#include <fonts.h>
#include <goldenimage.h>
#include <modalcloser.h>
#include <resources_init.h>
#include <societe.h>
#include <sql_tools.h>

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Catches the desktop's "open this file" so that no viewer starts.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Compared as a whole list, so a report opened twice fails just like one not opened. init()
    // empties it.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// The comparison report, offscreen over the program's own database server: A4 pages per pair,
// their texts read back with pdftotext, the bleaching-guide variant, refused targets and
// cancelled dialogs.
class TestComparatorReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pagesAndTexts_data();
    void pagesAndTexts();
    void bleachingGuide_data();
    void bleachingGuide();
    void replacesExistingFile();
    void typedNameGetsThePdfSuffix_data();
    void typedNameGetsThePdfSuffix();
    void targetThatCannotBeReplaced();
    void cancelled_data();
    void cancelled();

private:
    std::unique_ptr<ComparatorDialog> open(int files, const char* mode);
    // Answers the name and save dialogs, then clicks the report button.
    void report(ComparatorDialog* d, ModalCloser& closer, const QString& name, const QString& path);
    static QString pdfText(const QString& path, int page = 0);
    static int pdfPages(const QString& path);
    // The page as a picture at 30 dots per inch.
    static QImage pdfPicture(const QString& path, int page);

    // sql, soc and the dialogs build on one another through raw pointers, so they are released in
    // the reverse order of their creation.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<societe> soc;
    // Shared by the tests of the run, so each needs its own file names: a leftover file would make
    // the save dialog ask about replacing it.
    QTemporaryDir dir;
    UrlCatcher catcher;
};

namespace {

// The exact spelling matters: the same name in lower case is expected to give the ordinary report.
const QString kBleach = QStringLiteral("VITA Bleachedguide 3D-MASTER");

// Tab `index` counts from 0. The result is null when that tab is missing or is not a table, so
// callers check it before use.
QTableWidget* table(ComparatorDialog* d, int index)
{
    return qobject_cast<QTableWidget*>(d->findChild<QTabWidget*>("qtwValueTables")->widget(index));
}

void settle()
{
    // processEvents() leaves deleteLater() requests pending when no event loop is running, so the
    // deferred deletions are sent explicitly afterwards.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void TestComparatorReport::initTestCase()
{
    // The program's own faces, whose ligatures once left holes in the report's text.
    chromalyneInitResources();
    QVERIFY(Fonts::registerApplicationFonts());
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    // Only the first default guide is kept, which puts the two bleaching guides at positions 1 and
    // 2, the numbers in the menu entries bleachingGuide() triggers.
    QList<ComparatorFixture::Guide> guides = ComparatorFixture::defaultGuides().mid(0, 1);
    ComparatorFixture::Guide bleach{"b.shade_TOVIK", kBleach, {}};
    // Fifteen shades in three groups of five, each with its own spectrum. For i = 7 the name is
    // "1M3" and the six bands run from 440 to 565 in steps of 25.
    for (int i = 0; i < 15; ++i) {
        MeasurementParams::Spectrum s;
        for (int k = 0; k < 6; ++k)
            s[std::size_t(k)] = quint16(300 + 20 * i + 25 * k);
        bleach.shades << ComparatorFixture::shadeOf(QString("%1M%2").arg(i / 5).arg(i % 5 + 1), s);
    }
    guides << bleach;
    // Same shades under a name in lower case, so only the spelling can make the two reports
    // differ.
    ComparatorFixture::Guide lower = bleach;
    lower.fileName = "c.shade_TOVIK";
    lower.name = "vita bleachedguide lower case";
    guides << lower;
    QVERIFY(ComparatorFixture::writeGuides(guides));
    // Qt calls the slot by its name, so "open" must stay a slot of UrlCatcher taking a QUrl. The
    // handler is global to the process and is unset in cleanupTestCase(), before the catcher goes.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QVERIFY(dir.isValid());
}

void TestComparatorReport::init()
{
    // Runs before each data row too, so records seeded by an earlier row do not pile up.
    fx->clearLocal({"fiche"});
    sql = std::make_unique<SQL_tools>();
    sql->updateVersion(1.201f);
    soc = std::make_unique<societe>(sql.get());
    // These fields come back in the page header: address, postal code and town are expected there
    // as one line, "12 rue des Lilas 75011 Paris".
    soc->nom = "Cabinet du Parc";
    soc->adresse = "12 rue des Lilas";
    soc->code_postal = "75011";
    soc->ville = "Paris";
    soc->pays = "France";
    catcher.opened.clear();
}

void TestComparatorReport::cleanup()
{
    // The societe was built on the raw SQL_tools pointer, so it goes first.
    soc.reset();
    sql.reset();
}

void TestComparatorReport::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("file");
    fx.reset();
}

// Seeds `files` records and opens the dialog on them in that order. `mode` is the object name of
// the zone button to click and must exist, since the lookup result is used directly.
std::unique_ptr<ComparatorDialog> TestComparatorReport::open(int files, const char* mode)
{
    QList<uint> ids;
    for (int i = 0; i < files; ++i) {
        MeasurementParams p;
        // Only the first and fourth bands vary: 400 and 470 for the first file, 370 and 495 for
        // the second, 340 and 520 for the third. That keeps the colour differences of the pairs
        // away from zero. From the fifteenth file on, 400 - 30 * i would be negative and wrap
        // around in the quint16.
        p.toothSpectrum = {quint16(400 - 30 * i), 420, 450, quint16(470 + 25 * i), 480, 500};
        FicheSeed card;
        // One day apart, from 10 May on, so the acquisitions have distinct dates.
        card.date_creation = QDateTime(QDate(2024, 5, 10 + i), QTime(9, 0), Qt::UTC);
        ids << fx->insertLocal("fiche", ComparatorFixture::caseRow(MeasurementBuilder(p), card));
    }
    auto d = std::make_unique<ComparatorDialog>(soc.get(), sql.get(), ids);
    // The unique_ptr owns the dialog; deletion on close would free it a second time.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->show();
    d->findChild<QToolButton*>(mode)->click();
    settle();
    return d;
}

void TestComparatorReport::report(ComparatorDialog* d, ModalCloser& closer, const QString& name, const QString& path)
{
    // Queued in the order the dialogs appear: the name first, then the target file. A test that
    // meets a further dialog, such as a question about replacing, has to queue its own answers
    // instead.
    closer.handleNext([name](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        if (!input)
            return false;
        input->setTextValue(name);
        input->accept();
        return true;
    });
    closer.selectFileNext(path);
    d->findChild<QToolButton*>("qtbPrintReport")->click();
    settle();
}

QString TestComparatorReport::pdfText(const QString& path, int page)
{
    // The "-" target sends the text to standard output. Pages count from 1, and 0 leaves the range
    // out so that the whole document is read. If the tool cannot run, the result is empty.
    QProcess p;
    QStringList args{"-enc", "UTF-8"};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    p.start("pdftotext", args << path << "-");
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int TestComparatorReport::pdfPages(const QString& path)
{
    // Gives -1 when pdfinfo prints no page count, as for a missing file or one that is not a PDF,
    // so comparing with a real count also proves the file is readable.
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("Page size:") && !line.contains("595"))
            qWarning() << "not A4:" << line;
        // The number follows the label after padding, hence the trim: "Pages:   3" gives 3.
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

QImage TestComparatorReport::pdfPicture(const QString& path, int page)
{
    QProcess p;
    // With -singlefile the tool adds only ".png" to the given name and no page number, which makes
    // the output name predictable. An A4 page of 595 x 842 points comes out at about 248 x 351
    // pixels.
    p.start("pdftoppm", {"-r", "30", "-f", QString::number(page), "-l", QString::number(page), "-png", "-singlefile",
                         path, path + ".page"});
    p.waitForFinished(60000);
    return QImage(path + ".page.png").convertToFormat(QImage::Format_RGB32);
}

void TestComparatorReport::pagesAndTexts_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("zones");
    // A page stands for a pair of files: two files make one pair, three files make 3 * 2 / 2 = 3.
    QTest::newRow("two files, one zone") << 2 << "qtbOneZoneTool" << 1 << "Global";
    QTest::newRow("three files, three zones") << 3 << "qtbThreeZonesTool" << 3 << "Cervical - Milieu - Incisal";
}

void TestComparatorReport::pagesAndTexts()
{
    QFETCH(int, files);
    QFETCH(QString, mode);
    QFETCH(int, pages);
    QFETCH(QString, zones);
    // The temporary behind qPrintable() lives until the end of this statement, long enough since
    // open() uses the name only during the call.
    auto d = open(files, qPrintable(mode));
    const QString path = dir.path() + "/rapport-" + QString::number(files) + ".pdf";
    ModalCloser closer;
    report(d.get(), closer, "Jean Dupont", path);
    QCOMPARE(closer.unexpectedCount(), 0);
    // Exactly two dialogs: the patient's name and the save dialog.
    QCOMPARE(closer.handledCount(), 2);
    QVERIFY(QFile::exists(path));
    QCOMPARE(pdfPages(path), pages);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(d->reportPageCount(), pages);

    const QString all = pdfText(path);
    // The guide in use here is not the bleaching one, so neither that variant's title nor its
    // guide name may appear.
    QVERIFY(!all.contains("Rapport d’éclaircissement"));
    QVERIFY(!all.contains("Bleachedguide 3D-MASTER®"));
    const int zoneCount = mode == "qtbOneZoneTool" ? 1 : 3;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(path, page);
        for (const QString& expected :
             {QString("Rapport comparateur de teinte"), QString("Cabinet du Parc"),
              QString("12 rue des Lilas 75011 Paris"), QString("France"), QString("Jean Dupont"),
              QString("Page: %1/%2").arg(page).arg(pages), "Rapport comparatif (" + zones + ")",
              "Rapport d'analyses colorimétriques (" + zones + ")", QString("Alpha")})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + " missing from page " + QString::number(page) + ":\n" + text));
        // The page of tab k: the same colour differences as its table.
        QTableWidget* t = table(d.get(), page - 1);
        QVERIFY(t);
        // The tab title holds the two acquisition numbers of the pair, such as "1 - 2", and both
        // must be named on the page.
        const QStringList numbers = d->findChild<QTabWidget*>("qtwValueTables")->tabText(page - 1).split(" - ");
        QVERIFY(text.contains("Acquisition " + numbers[0]));
        QVERIFY(text.contains("Acquisition " + numbers[1]));
        for (int z = 0; z < zoneCount; ++z) {
            // A zone takes three columns, with the compared values in the middle one: columns 1, 4
            // and 7. Row 6 holds the colour difference and row 2 the shades.
            const QString dE = t->item(6, 3 * z + 1)->text();
            QVERIFY2(text.contains(dE), qPrintable(dE + " missing from page " + QString::number(page)));
            // A zero would also be found on the page if the files had been compared with
            // themselves; the seeded spectra differ, so it must not occur.
            QVERIFY(dE != "ΔE= 0.0");
            // The shades of both files.
            QVERIFY(text.contains(t->item(2, 3 * z + 1)->text()));
        }
    }
    // The page as drawn (the information block, with today's date, is masked).
    GOLDEN_COMPARE_WITH(pdfPicture(path, pages), "report-" + GoldenImage::nameOf(QTest::currentDataTag()),
                        (GoldenImage::Options{24, 150}));
}

void TestComparatorReport::bleachingGuide_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("bleaching");
    QTest::newRow("Bleachedguide") << "selectTeintier_1" << true;
    QTest::newRow("bleachedguide in lower case") << "selectTeintier_2" << false;
}

void TestComparatorReport::bleachingGuide()
{
    QFETCH(QString, entry);
    QFETCH(bool, bleaching);
    auto d = open(2, "qtbThreeZonesTool");
    // The guide is changed through the selector's menu on the open dialog, so the report has to
    // follow the current choice, not the one at opening.
    d->findChild<QToolButton*>("qtbShadeGuideSelector")->menu()->findChild<QAction*>(entry)->trigger();
    const QString path = dir.path() + "/bleach.pdf";
    // Both rows write this path. Without the removal the second would meet the replace question,
    // for which report() queues no answer.
    QFile::remove(path);
    ModalCloser closer;
    report(d.get(), closer, "Marie Curie", path);
    QCOMPARE(closer.unexpectedCount(), 0);
    const QString text = pdfText(path);
    // The title and the marked guide name switch together: the bleaching row has both and loses
    // the ordinary title, the other row the reverse.
    QCOMPARE(text.contains("Rapport d’éclaircissement"), bleaching);
    QCOMPARE(text.contains("Rapport comparateur de teinte"), !bleaching);
    QCOMPARE(text.contains("VITA Bleachedguide 3D-MASTER®"), bleaching);
    QCOMPARE(pdfPages(path), 1);
    GOLDEN_COMPARE_WITH(pdfPicture(path, 1), "report-guide-" + GoldenImage::nameOf(QTest::currentDataTag()),
                        (GoldenImage::Options{24, 150}));
}

void TestComparatorReport::replacesExistingFile()
{
    auto d = open(2, "qtbOneZoneTool");
    const QString path = dir.path() + "/old.pdf";
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    ModalCloser closer;
    // The answers are queued here rather than through report(), since a third dialog follows the
    // choice of file.
    closer.handleNext([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        if (!input)
            return false;
        input->setTextValue("Paul");
        input->accept();
        return true;
    });
    closer.selectFileNext(path);
    // The save dialog asks before replacing.
    closer.clickNext(QMessageBox::Yes);
    d->findChild<QToolButton*>("qtbPrintReport")->click();
    settle();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 3);
    // The old content was not a PDF and would give -1, so one page shows it was really replaced.
    QCOMPARE(pdfPages(path), 1);
    QVERIFY(pdfText(path).contains("Paul"));
}

void TestComparatorReport::typedNameGetsThePdfSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("bare name") << "rapport"
                               << "rapport.pdf";
    // An unknown suffix is kept and ".pdf" added after it, while an existing one is recognised
    // whatever its case and left as typed.
    QTest::newRow("another suffix") << "rapport.v2"
                                    << "rapport.v2.pdf";
    QTest::newRow("suffix in capitals") << "RAPPORT.PDF"
                                        << "RAPPORT.PDF";
}

void TestComparatorReport::typedNameGetsThePdfSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    // A folder of its own, so that the listing below can demand exactly one file and catch a stray
    // one under the typed name.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto d = open(2, "qtbOneZoneTool");
    ModalCloser closer;
    report(d.get(), closer, "Paul", folder.filePath(typed));
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(pdfPages(folder.filePath(written)), 1);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder.filePath(written))});
}

void TestComparatorReport::targetThatCannotBeReplaced()
{
    // A folder in the file's place (with something in it): it cannot be removed.
    auto d = open(2, "qtbOneZoneTool");
    const QString path = dir.path() + "/locked.pdf";
    QVERIFY(QDir().mkpath(path + "/inside"));
    ModalCloser closer;
    closer.handleNext([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        if (!input)
            return false;
        // The name is accepted as proposed, since it plays no part here.
        input->accept();
        return true;
    });
    closer.handleNext([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        // QFileDialog's own accept() would enter an existing folder instead of returning it.
        // Writing into Qt's file name field and calling done() skips that step and hands the
        // folder's path to the program.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        // done() is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual and still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        return true;
    });
    closer.clickNext(QMessageBox::Ok);
    d->findChild<QToolButton*>("qtbPrintReport")->click();
    settle();
    QCOMPARE(closer.unexpectedCount(), 0);
    // Name, save dialog and error box. The last one seen is the error box, whose texts are checked
    // next.
    QCOMPARE(closer.handledCount(), 3);
    QCOMPARE(closer.last().title, QString("Erreur"));
    QCOMPARE(closer.last().text, QString("Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un "
                                         "autre programme, ou vous ne disposez pas des droits suffisants."));
    // The failed attempt must leave the folder and its content in place, and nothing may be
    // opened.
    QVERIFY(QFileInfo(path + "/inside").isDir());
    QVERIFY(catcher.opened.isEmpty());
}

void TestComparatorReport::cancelled_data()
{
    QTest::addColumn<bool>("atName");
    QTest::newRow("name dialog") << true;
    QTest::newRow("save dialog") << false;
}

void TestComparatorReport::cancelled()
{
    QFETCH(bool, atName);
    auto d = open(2, "qtbOneZoneTool");
    const QString path = dir.path() + "/cancelled.pdf";
    ModalCloser closer;
    // Cancelling the name must end the report at once: only one answer is queued and one dialog
    // counted. In the other row the name is accepted and the save dialog refused, making two.
    if (atName) {
        closer.rejectNext();
    } else {
        closer.acceptNext();
        closer.rejectNext();
    }
    d->findChild<QToolButton*>("qtbPrintReport")->click();
    settle();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), atName ? 1 : 2);
    QVERIFY(!QFile::exists(path));
    // Also catches a file written under a variation of the name, such as one with a second suffix.
    QCOMPARE(QDir(dir.path()).entryList({"*.pdf"}).filter("cancelled"), QStringList());
    QVERIFY(catcher.opened.isEmpty());
}

// Creates the QApplication the dialogs need and runs the slots. The .moc include has to follow
// because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestComparatorReport)
#include "tst_comparatorreport.moc"
