// Printed orders: the header texts gathered from the record, the companies and the users; the
// order, analysis and photo pages as PDF (texts, page counts, pictures in their boxes); the
// archive, mail and export copies; the window's PDF and record exports.

#include "casefixture.h"
#include "fiche_form.h"
#include "goldenimage.h"
#include "labfixture.h"
#include "modalcloser.h"
#include "openedfiles.h"
#include "picturebomb.h"
#include "printer.h"

#include <QBuffer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using CaseFixture::Env;

namespace {

// Runs an external program and returns its standard output, whatever its exit code. A program that
// is missing, crashes, returns an error or needs more than 120 seconds sets *ok to false; without
// ok a missing program is seen only as empty text.
QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = finished;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page texts as pdftotext reads them.
QString pdfRawText(const QString& file)
{
    // The final "-" sends the text to standard output instead of a file beside the PDF.
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
}

// The page texts without any white space: how a font spaces words is not what is checked.
QString pdfText(const QString& file)
{
    QString text = pdfRawText(file);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Must strip exactly what pdfText strips: expected texts go through here before they are searched
// in the squeezed page text, so "Type de commande" is looked for as "Typedecommande".
QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Reads the line "Pages: 2" of pdfinfo: the six characters of the label are cut, the padding
// trimmed and the rest read as a number. -1 means that the file could not be read, which no
// expected count can match.
int pdfPages(const QString& file)
{
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// One page rendered at `dpi` (page numbers start at 1).
QImage pdfPage(const QString& file, int page, int dpi, const QString& folder)
{
    // With -singlefile pdftoppm writes exactly prefix.png, without adding a page number of its
    // own. The same page of another document overwrites that file, which does no harm because the
    // picture is loaded before the function returns.
    const QString prefix = folder + QStringLiteral("/page-%1").arg(page);
    bool ok = false;
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
         QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"), file, prefix},
        &ok);
    // A failed rendering gives a null image, so callers check isNull() before measuring.
    return ok ? QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Share of pixels inside the box (in 300 dpi page coordinates) that are far from the page's
// white and from the background's light panel colour.
double inkShare(const QImage& page, const QRect& box300, int dpi)
{
    // At 30 dpi the factor is 0.1: the box (520, 1810, 1300, 900) becomes (52, 181, 130, 90), with
    // fractions cut off.
    const double k = dpi / 300.0;
    const QRect box(int(box300.x() * k), int(box300.y() * k), int(box300.width() * k), int(box300.height() * k));
    int ink = 0, all = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            // Pixels beyond the page edge count neither as ink nor in the total, so a box that
            // sticks out is judged by its part on the page.
            if (!page.rect().contains(x, y))
                continue;
            const QRgb c = page.pixel(x, y);
            ++all;
            // One channel below 200 is enough, so a strong colour counts as ink although its other
            // channels may be bright.
            if (qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200)
                ++ink;
        }
    return all ? double(ink) / all : 0;
}

// The darkest channel value inside the box (300 dpi page coordinates).
int darkest(const QImage& page, const QRect& box300, int dpi)
{
    const double k = dpi / 300.0;
    const QRect box(int(box300.x() * k), int(box300.y() * k), int(box300.width() * k), int(box300.height() * k));
    // Starts at the brightest value, so a box without a pixel on the page answers 255. It finds
    // thin dark lines that cover too little of a box for inkShare to show them.
    int least = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (page.rect().contains(x, y)) {
                const QRgb c = page.pixel(x, y);
                least = qMin(least, qMin(qRed(c), qMin(qGreen(c), qBlue(c))));
            }
    return least;
}

QByteArray jpegOf(const QColor& colour, int w, int h)
{
    // A plain colour survives JPEG compression nearly unchanged. With (30, 60, 150) each channel
    // stays under inkShare's limit of 200, so the whole photo counts as ink.
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// The environment and the printer service live for the whole run. Header, path and hostile data
// tests load their own record, while most page and copy tests share one decoded window and must
// leave it as they found it, apart from what sharedWindow() restores.
class TestPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Header texts
    void headerOfARecordInPreparation_data();
    void headerOfARecordInPreparation();
    void headerOfAReceivedOrder();
    void headerWithoutCloud();
    void ageAndSexTexts_data();
    void ageAndSexTexts();
    void accessors();

    // Pages
    void pdfTextsAndPages_data();
    void pdfTextsAndPages();
    void picturesInTheirBoxes();
    void textsReadAsWritten();
    void fourthPhotoOnly();
    void noPhotoPagesWithoutPhotos();
    void pictureBombsPrintNothing();
    void unwritableOutputIsAFailure();
    void hostileOrderListPrints();

    // Copies
    void archiveFolderSetting();
    void archivePathOfAPractice();
    void archivePathOfALab();
    void archiveNamesStayInside_data();
    void archiveNamesStayInside();
    void archiveWritesTheFile();
    void archiveNeverReplacesAnother();
    void mailCopy();
    void exportCopyAlwaysHasPhotos();

    // Window exports
    void pdfExport_data();
    void pdfExport();
    void pdfExportCancelled();
    void pdfExportIntoReadOnlyFolder_data();
    void pdfExportIntoReadOnlyFolder();
    void recordExportNeedsCloudIds();

private:
    // A record loaded without decoding (enough for texts and paths) or fully opened.
    std::unique_ptr<fiche> loadRecord(FicheSeed seed);
    // Both helpers return null on failure; the choice between them is one of cost, as the pages
    // need the decoded pictures and the header texts do not.
    std::unique_ptr<fiche> openRecord(FicheSeed seed);
    // One fully opened window of the default record, shared by the page tests (decoding is the
    // slow part); its photos are put back at every call.
    fiche* sharedWindow();
    std::unique_ptr<fiche> shared;
    // The four photos as first loaded, the source from which sharedWindow() restores them after
    // tests that clear or replace them.
    QByteArray sharedPhotos[4];
    // Replaces the login that init() sets, so it has to be called inside the test. With lab true
    // the laboratory's login is used, otherwise the practice's.
    void useCloud(bool lab = false);
    std::unique_ptr<Env> env;
    std::unique_ptr<printer> service;
    // Holds the PDFs and rendered pages, and is deleted with its content when the test object
    // goes.
    QTemporaryDir dir;
};

void TestPrinter::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
    QVERIFY(dir.isValid());
    // Removed before the service exists, so that a folder chosen in an earlier run cannot decide
    // where the archives of this one go.
    QSettings().remove(QStringLiteral("archivePath"));
    service = std::make_unique<printer>();
}

void TestPrinter::init()
{
    env->reset();
    // Contacts are looked up for the lab's header texts, so one left by an earlier test could
    // change what a later one expects.
    env->fx->clearLocal({QStringLiteral("contact")});
    // These credentials are not meant to open a cloud session. A test therefore works without the
    // cloud unless it calls useCloud().
    env->sql->changeId(QStringLiteral("0000042"));
    env->sql->changePwd(QStringLiteral("no cloud for this test"));
    // These are the texts expected as the user's own company in the headers: the sender of an
    // order in preparation, the recipient of a received one.
    env->company->adresse = QStringLiteral("4 place du Marché");
    env->company->code_postal = QStringLiteral("69002");
    env->company->ville = QStringLiteral("Lyon");
    env->company->telephone = QStringLiteral("0478000000");
    env->company->complement_nom = QStringLiteral("SCM");
}

void TestPrinter::cleanupTestCase()
{
    // The windows hold plain pointers to the environment's database, user and company and to the
    // service, so the shared window has to go first and the environment last.
    shared.reset();
    service.reset();
    env.reset();
}

void TestPrinter::useCloud(bool lab)
{
    if (!env->fx->cloudOk())
        QSKIP("no cloud test server");
    // Companies and users of earlier tests are removed, so the ones a test inserts are the only
    // candidates for its header texts.
    env->fx->clearCloud({QStringLiteral("societe"), QStringLiteral("utilisateur")});
    env->sql->changeId(lab ? DbFixture::labLogin() : DbFixture::cloudLogin());
    env->sql->changePwd(lab ? DbFixture::labPassword() : DbFixture::cloudPassword());
}

std::unique_ptr<fiche> TestPrinter::openRecord(FicheSeed seed)
{
    // The seed is taken by value, so the record can be given to the current user without touching
    // the caller's copy.
    seed.idUser = uint(env->user->idUtilisateur);
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(id);
    return w;
}

std::unique_ptr<fiche> TestPrinter::loadRecord(FicheSeed seed)
{
    seed.idUser = uint(env->user->idUtilisateur);
    return env->open(env->insert(CaseFixture::record(seed)));
}

fiche* TestPrinter::sharedWindow()
{
    // The record is opened at the first call and the window then lives through the environment's
    // reset before each test.
    if (!shared) {
        shared = openRecord(FicheSeed());
        if (!shared)
            return nullptr;
        sharedPhotos[0] = shared->contexte1;
        sharedPhotos[1] = shared->contexte2;
        sharedPhotos[2] = shared->contexte3;
        sharedPhotos[3] = shared->contexte4;
    }
    // Just the photos and the patient's name are put back here. A test that changes another field
    // of the shared window, such as the order note, has to restore it itself.
    shared->contexte1 = sharedPhotos[0];
    shared->contexte2 = sharedPhotos[1];
    shared->contexte3 = sharedPhotos[2];
    shared->contexte4 = sharedPhotos[3];
    shared->prenom = QStringLiteral("Hélène");
    shared->nom = QStringLiteral("Lefèvre");
    return shared.get();
}

// ---- Header texts -------------------------------------------------------------------------

void TestPrinter::headerOfARecordInPreparation_data()
{
    // The lab column lists name, complement, address, postcode, city and phone. Without a chosen
    // lab the name stored in the record fills the first and the other five stay empty.
    QTest::addColumn<bool>("cloudLab");
    QTest::addColumn<bool>("contactExists");
    QTest::addColumn<QStringList>("lab");
    const QStringList contact{"Labo du Quai", "Prothèse", "8 quai Sud", "33000", "Bordeaux", "0556000000"};
    QTest::newRow("lab known to the cloud") << true << true << contact;
    QTest::newRow("lab entered by hand") << false << true << contact;
    QTest::newRow("no lab chosen") << false << false << QStringList{"Nom enregistré", "", "", "", "", ""};
}

void TestPrinter::headerOfARecordInPreparation()
{
    QFETCH(bool, cloudLab);
    QFETCH(bool, contactExists);
    QFETCH(QStringList, lab);
    uint contactId = 0;
    // The same contact is reached in two ways: by its cloud company id 901, or, when it was
    // entered by hand and has no cloud id, by its local row id.
    if (contactExists)
        contactId =
            env->fx->insertLocal(QStringLiteral("contact"), {{"IdUser", env->user->idUtilisateur},
                                                             {"contactIdCloud", cloudLab ? 901 : 0},
                                                             {"contactName", lab[0]},
                                                             {"contactCplName", lab[1]},
                                                             {"adresse", lab[2]},
                                                             {"contactZip", lab[3]},
                                                             {"contactCity", lab[4]},
                                                             {"contactPhone", lab[5]},
                                                             {"contactDateLastUse", QDateTime::currentDateTimeUtc()}});
    // An id of 0 means that the insertion failed. The row without a contact is exempt, since it
    // leaves contactId at 0 on purpose.
    QVERIFY(!contactExists || contactId != 0);
    // The user's title is read from the telephone column: the "Dr" written here is expected back
    // as the third of the user's texts, item 17.
    env->fx->execLocal(QStringLiteral("UPDATE utilisateur SET telephone = ? WHERE idUtilisateur = ?"),
                       {QStringLiteral("Dr"), env->user->idUtilisateur});
    FicheSeed seed;
    // One of the two ids is set and the other left at 0, according to how the lab became known. In
    // the last row both are 0 and the stored company name is all that remains.
    seed.idCloudSociete2 = cloudLab ? 901 : 0;
    seed.idCloudUser2 = cloudLab ? 0 : contactId;
    seed.nom_societe2 = QStringLiteral("Nom enregistré");
    auto w = loadRecord(seed);
    QVERIFY(w);

    const QStringList info = w->infoPrinterCommande();
    // Positions are fixed: 0 shade guide, 1 sex, 2 age, 3 to 8 sender, 9 to 14 recipient, 15 to 17
    // the user's surname, first name and title, 18 empty here, 19 order number.
    QCOMPARE(info.size(), 20);
    // The lists are joined before comparing so that a failure prints all the texts of the group
    // and not just the first that differs.
    QCOMPARE(info.mid(3, 6).join('|'),
             (QStringList{"Cabinet du Parc", "SCM", "4 place du Marché", "69002", "Lyon", "0478000000"}).join('|'));
    QCOMPARE(info.mid(9, 6).join('|'), lab.join('|'));
    QCOMPARE(info.mid(15, 3).join('|'), (QStringList{"Martin", "Paul", "Dr"}).join('|'));
    QCOMPARE(info.at(18), QString());
    QCOMPARE(info.at(19), QStringLiteral("BC-2024-0317"));
    QCOMPARE(info.at(0), QStringLiteral("Alpha"));
}

void TestPrinter::headerOfAReceivedOrder()
{
    // The cloud is selected before the environment is reset as lab company 700 with user 57, the
    // ids the record below names as its recipient.
    useCloud(true);
    env->reset(true, 700, 57);
    const uint practice = LabFixture::addCloudCompany(*env->fx, QStringLiteral("0practice"),
                                                      {{"nom", "Cabinet Soleil"},
                                                       {"complement_nom", "SELARL"},
                                                       {"adresse", "2 rue Haute"},
                                                       {"code_postal", "59000"},
                                                       {"ville", "Lille"},
                                                       {"telephone", "0320000000"}});
    // The dentist is tied to the practice through idSocieteCloud. Both rows exist in the cloud
    // only, so finding their texts in the header proves that they were fetched there.
    const uint dentist = env->fx->insertCloud(
        QStringLiteral("utilisateur"),
        {{"nom", "Dadiro"}, {"prenom", "Dado"}, {"telephone", "Dr"}, {"idSocieteCloud", practice}});
    QVERIFY(practice && dentist);
    FicheSeed seed;
    seed.idCloudFiche = 5001;
    seed.send = 1;
    seed.avancement = 1;
    // The first company and user are the sender, the second pair the recipient. Here the recipient
    // is the lab itself, so its own company moves from items 3 to 8 to items 9 to 14.
    seed.idCloudSociete = practice;
    seed.idCloudUser1 = dentist;
    seed.idCloudSociete2 = 700;
    seed.idCloudUser2 = 57;
    auto w = loadRecord(seed);
    QVERIFY(w);
    const QStringList info = w->infoPrinterCommande();
    QCOMPARE(info.mid(3, 6).join('|'),
             (QStringList{"Cabinet Soleil", "SELARL", "2 rue Haute", "59000", "Lille", "0320000000"}).join('|'));
    QCOMPARE(info.mid(9, 6).join('|'),
             (QStringList{"Cabinet du Parc", "SCM", "4 place du Marché", "69002", "Lyon", "0478000000"}).join('|'));
    QCOMPARE(info.mid(15, 3).join('|'), (QStringList{"Dadiro", "Dado", "Dr"}).join('|'));
}

void TestPrinter::headerWithoutCloud()
{
    env->reset(true, 700, 57);
    FicheSeed seed;
    seed.idCloudFiche = 5002;
    seed.send = 1;
    seed.avancement = 1;
    // Practice 811 and dentist 812 cannot be asked for with the login left by init(). The name
    // stored in the record stands in for the company, and the dentist's three texts stay empty.
    seed.idCloudSociete = 811;
    seed.idCloudUser1 = 812;
    seed.idCloudSociete2 = 700;
    seed.nom_societe1 = QStringLiteral("Cabinet Stocké");
    auto w = loadRecord(seed);
    QVERIFY(w);
    const QStringList info = w->infoPrinterCommande();
    QCOMPARE(info.mid(3, 6).join('|'), (QStringList{"Cabinet Stocké", "", "", "", "", ""}).join('|'));
    QCOMPARE(info.mid(15, 3).join('|'), (QStringList{"", "", ""}).join('|'));
    // The lab's own company needs no cloud: it is known locally and still fills the recipient's
    // place.
    QCOMPARE(info.at(9), QStringLiteral("Cabinet du Parc"));
}

void TestPrinter::ageAndSexTexts_data()
{
    QTest::addColumn<QString>("age");
    QTest::addColumn<int>("sex");
    QTest::addColumn<QString>("ageItem");
    QTest::addColumn<QString>("sexItem");
    // The age goes through a number: "07" prints as 7, and both an empty text and "abc" as 0. Sex
    // index 0 prints nothing instead of naming a sex.
    QTest::newRow("empty age, no sex") << "" << 0 << "0"
                                       << "";
    QTest::newRow("leading zero") << "07" << 1 << "7"
                                  << "Feminin";
    QTest::newRow("not a number") << "abc" << 2 << "0"
                                  << "Masculin";
}

void TestPrinter::ageAndSexTexts()
{
    QFETCH(QString, age);
    QFETCH(int, sex);
    QFETCH(QString, ageItem);
    QFETCH(QString, sexItem);
    auto w = loadRecord(FicheSeed());
    QVERIFY(w);
    // Set in the widgets after loading, because the header texts are taken from what the window
    // shows and not from the stored record.
    w->ui->comboAge->setText(age);
    w->ui->comboSexe->setCurrentIndex(sex);
    const QStringList info = w->infoPrinterCommande();
    QCOMPARE(info.at(2), ageItem);
    QCOMPARE(info.at(1), sexItem);
}

void TestPrinter::accessors()
{
    auto w = loadRecord(FicheSeed());
    QVERIFY(w);
    QCOMPARE(w->getShadeComment(), QStringLiteral("A2 au collet"));
    QCOMPARE(w->getNumBonCommande(), QStringLiteral("BC-2024-0317"));
    QCOMPARE(w->getTypeCommandeData(), FicheSeed().typeCommande());
    // Of the values tried, 1 alone gives "Adjointe"; 0, 2 and the invalid -1 fall back to
    // "Conjointe", so a damaged type still prints a name.
    for (int type : {0, 2, -1}) {
        w->typeProthese = type;
        QCOMPARE(w->typeCommandeString(), QStringLiteral("Conjointe"));
    }
    w->typeProthese = 1;
    QCOMPARE(w->typeCommandeString(), QStringLiteral("Adjointe"));
    QCOMPARE(w->typeCommandeCode(), 1);
}

// ---- Pages ----------------------------------------------------------------------------------

void TestPrinter::pdfTextsAndPages_data()
{
    QTest::addColumn<bool>("labForm");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("sendName");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // Texts that the built-in form must carry whatever else is asked for. The patient's name is
    // not among them, since it depends on sendName and is added or excluded row by row.
    const QStringList order{"Bon de commande N° BC-2024-0317",
                            "Type de commande",
                            "Conjointe",
                            "Dent(s) de production",
                            "Observations :",
                            "Teinte cervicale plus chaude",
                            "Commentaire :",
                            "A2 au collet",
                            "Date de livraison :",
                            "Chromalyne™",
                            "Cabinet du Parc",
                            "Alpha"};
    // The counts add up from parts: the built-in form takes two pages and the complete print adds
    // two photo pages, giving 4. With the lab's own form the basic print is one page, so its
    // complete print has 3.
    QTest::newRow("built-in form, simple")
        << false << false << true << 2 << (order + QStringList{"Genre :", "Hélène Lefèvre"}) << QStringList();
    QTest::newRow("built-in form, complete, no name")
        << false << true << false << 4 << order << QStringList{"Patient :", "Hélène", "Lefèvre"};
    QTest::newRow("lab's own form") << true << false << true << 1
                                    << QStringList{"Bon de commande N° BC-2024-0317", "Commentaire :", "Hélène Lefèvre"}
                                    << QStringList{"Type de commande", "Dent(s) de production", "Observations"};
    QTest::newRow("lab's own form, complete")
        << true << true << true << 3 << QStringList{"Commentaire :"} << QStringList{"Type de commande", "Observations"};
}

void TestPrinter::pdfTextsAndPages()
{
    QFETCH(bool, labForm);
    QFETCH(bool, complete);
    QFETCH(bool, sendName);
    QFETCH(int, pages);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    FicheSeed seed;
    // A received order in which company 700 is both sender and recipient while the user belongs to
    // that lab. isCustomCommand() below confirms that this leads to the lab's own form before
    // anything is printed.
    if (labForm) {
        env->reset(true, 700, 57);
        seed.idCloudFiche = 5003;
        seed.send = 1;
        seed.avancement = 1;
        seed.idCloudSociete = 700;
        seed.idCloudSociete2 = 700;
        seed.idCloudUser2 = 57;
    }
    auto w = openRecord(seed);
    QVERIFY(w);
    QCOMPARE(w->isCustomCommand(), labForm);
    // The file is named after the data row, so the rows do not overwrite each other and a failed
    // one can be told apart.
    const QString file = dir.filePath(QStringLiteral("%1.pdf").arg(GoldenImage::nameOf(QTest::currentDataTag())));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    // Both calls return whether the document was written. The file is opened by the PDF tools only
    // after that, when it is complete.
    QVERIFY(complete ? service->printCommandeComplete(&target, w.get(), sendName, true)
                     : service->printCommandeSimple(&target, w.get(), sendName, true));
    QCOMPARE(pdfPages(file), pages);
    const QString text = pdfText(file);
    for (const QString& t : present)
        QVERIFY2(text.contains(squeezed(t)), qPrintable(t + QStringLiteral(" in ") + text.left(600)));
    for (const QString& t : absent)
        QVERIFY2(!text.contains(squeezed(t)), qPrintable(t));
}

// An order list from the cloud whose four bytes announce sixteen items (the toolkit's reader
// throws on them): the order page prints, without a form.
void TestPrinter::hostileOrderListPrints()
{
    // The bytes 10 00 00 00, read with the lowest first, are the count 16, and nothing follows it.
    // They are put in after opening, so just the printing meets them.
    FicheSeed seed;
    auto w = openRecord(seed);
    QVERIFY(w);
    w->typeCommande = QByteArray::fromHex("10000000");
    const QString file = dir.filePath(QStringLiteral("hostile-order-list.pdf"));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    QVERIFY(service->printCommandeSimple(&target, w.get(), true, true));
    // Both pages are still there: the unreadable list costs the form and not the document.
    QCOMPARE(pdfPages(file), 2);
    const QString text = pdfText(file);
    QVERIFY2(text.contains(squeezed(QStringLiteral("Dent(s) de produc"))), qPrintable(text.left(600)));
}

void TestPrinter::picturesInTheirBoxes()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    const QString file = dir.filePath(QStringLiteral("boxes.pdf"));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    QVERIFY(service->printCommandeSimple(&target, w, true, false));
    // At 30 dpi one rendered pixel stands for 10 units of the 300 dpi boxes, which keeps the
    // rendering quick and is enough to tell filled areas from empty ones.
    const int dpi = 30;
    const QImage first = pdfPage(file, 1, dpi, dir.path());
    const QImage second = pdfPage(file, 2, dpi, dir.path());
    QVERIFY(!first.isNull() && !second.isNull());
    // An A4 page at 30 dpi. It guards the box positions too, which would point elsewhere on a page
    // of another size.
    QCOMPARE(second.size(), QSize(248, 351));
    GOLDEN_COMPARE_WITH(first, "order-page", (GoldenImage::Options{40, 250}));
    GOLDEN_COMPARE_WITH(second, "analysis-page", (GoldenImage::Options{40, 250}));
    // The order form under the rule at y 1800 and the tooth chart under its label.
    QVERIFY(inkShare(first, QRect(520, 1810, 1300, 900), dpi) > 0.05);
    // The limits differ because the chart is thin lines on white while the form above it covers
    // more of its box.
    QVERIFY(inkShare(first, QRect(520, 1350, 900, 330), dpi) > 0.02);
    // The seven analysis pictures of the second page; nothing where the order form was.
    // The translucency map of the synthetic tooth is white: its black frame and contour show.
    QVERIFY(darkest(second, QRect(300, 1500, 500, 500), dpi) < 180);
    QVERIFY(inkShare(second, QRect(220, 1500, 70, 500), dpi) > 0.3);
    // The other five pictures, in columns at x 300, 950 and 1600 and rows at y 1500 and 2200. The
    // two checked above complete the seven.
    for (const QRect& box : {QRect(950, 1500, 500, 500), QRect(1600, 1500, 500, 500), QRect(300, 2200, 500, 500),
                             QRect(950, 2200, 500, 500), QRect(1600, 2200, 500, 500)})
        QVERIFY2(inkShare(second, box, dpi) > 0.05, qPrintable(QStringLiteral("%1,%2").arg(box.x()).arg(box.y())));
    // The lowest pictures end at y 2700, so this strip from 2780 to 2930 has to be blank.
    // Comparing with exactly 0.0 is sound because the share is 0 divided by a count.
    QCOMPARE(inkShare(second, QRect(300, 2780, 1800, 150), dpi), 0.0);
}

// What a search or a copy finds in the PDF is what was written: every letter of words that the
// page font would join into ligatures ("ti", "fi", "tt"), and an emoji of a name or a note,
// which is drawn, not a missing-glyph box.
void TestPrinter::textsReadAsWritten()
{
    auto w = openRecord(FicheSeed());
    QVERIFY(w);
    // As the patient dialog and the order note leave them (the fixture's own connection to the
    // database does not speak four-byte characters).
    w->nom = QStringLiteral("Dupont 🦷");
    w->prenom = QStringLiteral("Jean");
    w->note_commande = QStringLiteral("Prothèses fixes : attention à la teinte 😀.");
    const QString file = dir.filePath(QStringLiteral("texts.pdf"));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    QVERIFY(service->printCommandeSimple(&target, w.get(), true, false));
    // The raw text is needed here: spaces between words are part of what has to be read back, and
    // pdfText would remove them.
    const QString text = pdfRawText(file);
    for (const QString& t :
         {QStringLiteral("Patient :"), QStringLiteral("Jean Dupont 🦷"), QStringLiteral("Observations :"),
          QStringLiteral("Prothèses fixes : attention à la teinte 😀."), QStringLiteral("Dent(s) de production"),
          QStringLiteral("Cette commande a été réalisée")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in:\n") + text));
    // The loop sees UTF-16 units. An emoji is two of them, for the tooth D83E and DDB7, both below
    // E000, so real emoji pass, while the private-use range E000 to F8FF would betray glyph codes
    // in place of letters.
    for (const QChar c : text)
        QVERIFY2(c.unicode() < 0xE000 || c.unicode() > 0xF8FF, "a private-use character in the text");
    QCOMPARE(pdfPages(file), 2);

    // Page 1 as drawn, and the patient's name at full resolution: the tooth is a glyph.
    GOLDEN_COMPARE_WITH(pdfPage(file, 1, 75, dir.path()), "order-page-1", (GoldenImage::Options{40, 300}));
    // At 300 dpi the page coordinates apply unchanged, so the rectangle copied below is the name's
    // place on the page, 620 x 65 pixels.
    const QImage page = pdfPage(file, 1, 300, dir.path());
    QVERIFY(!page.isNull());
    GOLDEN_COMPARE_WITH(page.copy(QRect(590, 1025, 620, 65)), "order-patient-name", (GoldenImage::Options{40, 20}));
}

void TestPrinter::fourthPhotoOnly()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    // The photos sit two to a page: 1 and 2 on page 3, 3 and 4 on page 4. With the fourth alone
    // page 3 is still printed, empty, so the photo keeps its place.
    w->contexte1.clear();
    w->contexte2.clear();
    w->contexte3.clear();
    w->contexte4 = jpegOf(QColor(30, 60, 150), 800, 300);
    const QString file = dir.filePath(QStringLiteral("fourth.pdf"));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    QVERIFY(service->printCommandeComplete(&target, w, true, true));
    QCOMPARE(pdfPages(file), 4);
    const int dpi = 30;
    const QImage third = pdfPage(file, 3, dpi, dir.path());
    const QImage fourth = pdfPage(file, 4, dpi, dir.path());
    QVERIFY(!third.isNull() && !fourth.isNull());
    // 800 x 300 fits 2000 x 750: centred at x 240, from y 2400 to 3150.
    const QRect photo(240, 2400, 2000, 750);
    // The box is shrunk by 40 units, 4 pixels at this resolution, so that the blended border of
    // the photo does not lower the share.
    QVERIFY(inkShare(fourth, photo.adjusted(40, 40, -40, -40), dpi) > 0.95);
    // The upper place of page 4 belongs to the third photo, and both places of page 3 to the first
    // two; all three have to stay blank.
    QCOMPARE(inkShare(fourth, QRect(240, 1400, 2000, 750), dpi), 0.0);
    QCOMPARE(inkShare(third, QRect(240, 1400, 2000, 750), dpi), 0.0);
    QCOMPARE(inkShare(third, QRect(240, 2400, 2000, 750), dpi), 0.0);
    GOLDEN_COMPARE_WITH(fourth, "fourth-photo-page", (GoldenImage::Options{40, 150}));
}

void TestPrinter::noPhotoPagesWithoutPhotos()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    w->contexte1.clear();
    w->contexte2.clear();
    w->contexte3.clear();
    w->contexte4.clear();
    const QString file = dir.filePath(QStringLiteral("nophoto.pdf"));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    QVERIFY(service->printCommandeComplete(&target, w, true, true));
    // Both photo pages go when none of the four photos exists, unlike above, where one photo was
    // enough to keep the pair.
    QCOMPARE(pdfPages(file), 2);
}

void TestPrinter::pictureBombsPrintNothing()
{
    // Photos of another company's order whose headers ask for gigabytes, printed without anyone
    // looking (an automatic export): their places stay empty, the real photo is printed.
    fiche* w = sharedWindow();
    QVERIFY(w);
    // At 4 bytes a pixel, 20000 x 20000 would take 1.6 GB and the 40000 x 40000 one 6.4 GB if they
    // were decoded.
    w->contexte1 = PictureBomb::jpeg(20000, 20000);
    w->contexte2 = jpegOf(QColor(30, 60, 150), 800, 300);
    w->contexte3 = PictureBomb::jpeg(40000, 40000);
    w->contexte4.clear();
    const QString file = dir.filePath(QStringLiteral("bombs.pdf"));
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    target.setOutputFileName(file);
    // Created after the window and its photos are in memory and read right after printing, so the
    // growth it reports is that of the print itself.
    const PictureBomb::PeakGrowth peak;
    QVERIFY(service->printCommandeComplete(&target, w, true, true));
    const qint64 growth = peak.bytes();
    QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));
    QCOMPARE(pdfPages(file), 4);
    const int dpi = 30;
    const QImage third = pdfPage(file, 3, dpi, dir.path());
    const QImage fourth = pdfPage(file, 4, dpi, dir.path());
    QVERIFY(!third.isNull() && !fourth.isNull());
    // The real second photo has to appear in the lower place of page 3 although the one before it
    // was refused: a bad photo neither stops the print nor shifts the others.
    QCOMPARE(inkShare(third, QRect(240, 1400, 2000, 750), dpi), 0.0);
    QVERIFY(inkShare(third, QRect(240, 2400, 2000, 750).adjusted(40, 40, -40, -40), dpi) > 0.95);
    QCOMPARE(inkShare(fourth, QRect(240, 1400, 2000, 750), dpi), 0.0);
}

void TestPrinter::unwritableOutputIsAFailure()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    // The folder is never created, so the file cannot be opened. Each way of printing has to
    // report this by returning false.
    target.setOutputFileName(dir.filePath(QStringLiteral("missing-folder/x.pdf")));
    QVERIFY(!service->printCommandeSimple(&target, w, true, true));
    QVERIFY(!service->printCommandeComplete(&target, w, true, true));
    QByteArray pdf("unchanged");
    QVERIFY(!service->printArchiveForExport(&target, w, dir.filePath(QStringLiteral("missing-folder/y.pdf")), true));
    QCOMPARE(pdf, QByteArray("unchanged"));
}

// ---- Copies ---------------------------------------------------------------------------------

void TestPrinter::archiveFolderSetting()
{
    QSettings settings;
    const QString chosen = dir.filePath(QStringLiteral("chosen-archive"));
    QVERIFY(QDir().mkpath(chosen));
    settings.setValue(QStringLiteral("archivePath"), chosen);
    // A changed setting takes effect when this is called, so every change below is followed by a
    // call.
    service->updateArchivePath();
    QCOMPARE(service->archivePath(), chosen);

    QVERIFY(QDir(chosen).removeRecursively());
    service->updateArchivePath();
    // The chosen folder no longer exists, so the service falls back to its default folder and
    // makes sure that this one is there.
    QCOMPARE(service->archivePath(), printer::defaultArchivePath());
    QVERIFY(QFileInfo(printer::defaultArchivePath()).isDir());
    // The setting itself is not overwritten by the fallback, so the chosen folder is used again
    // once it is back.
    QCOMPARE(settings.value(QStringLiteral("archivePath")).toString(), chosen);
    // Taken out again and reread, so that the archive tests after this one work in the default
    // folder.
    settings.remove(QStringLiteral("archivePath"));
    service->updateArchivePath();
}

void TestPrinter::archivePathOfAPractice()
{
    env->user->idCloud = 42;
    FicheSeed seed;
    seed.nom = QStringLiteral("Ziruzi");
    seed.prenom = QStringLiteral("Vuzedo");
    auto w = loadRecord(seed);
    QVERIFY(w);
    // A fixed time makes the whole path predictable, down to the seconds in the file name.
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 2));
    const QString path = service->archiveFilePath(w.get(), when);
    // The parts are the user's cloud id, the patient's folder with first name first, the month,
    // and a file name with the surname first.
    QCOMPARE(QDir(service->archivePath()).relativeFilePath(path),
             QStringLiteral("42/Vuzedo Ziruzi/2026-03/2026-03-07 09-05-02 Ziruzi_Vuzedo.pdf"));

    w->prenom = QStringLiteral("Hélène");
    // "/" and ":" cannot stand in a name and become "_" each, so "a/b:c" turns into "a_b_c"
    // instead of opening another folder level.
    w->nom = QStringLiteral("a/b:c");
    const QString accented = service->archiveFilePath(w.get(), when);
    // The patient's folder is expected in decomposed Unicode form, where "é" is "e" followed by an
    // accent, while the file name keeps the letters as entered. The two have to be compared
    // accordingly.
    QCOMPARE(QDir(service->archivePath()).relativeFilePath(accented),
             QStringLiteral("42/") + QStringLiteral("Hélène a_b_c").normalized(QString::NormalizationForm_D)
                 + QStringLiteral("/2026-03/2026-03-07 09-05-02 a_b_c_Hélène.pdf"));

    // Without any name the folder becomes "Patient inconnu", and the file name keeps just the "_"
    // that joins surname and first name.
    w->prenom.clear();
    w->nom.clear();
    QCOMPARE(QDir(service->archivePath()).relativeFilePath(service->archiveFilePath(w.get(), when)),
             QStringLiteral("42/Patient inconnu/2026-03/2026-03-07 09-05-02 _.pdf"));
}

void TestPrinter::archivePathOfALab()
{
    useCloud(true);
    env->reset(true, 700, 57);
    env->user->idCloud = 57;
    const uint practice = LabFixture::addCloudCompany(*env->fx, QStringLiteral("0cabineta"), {{"type", "0"}});
    const uint dentist = env->fx->insertCloud(
        QStringLiteral("utilisateur"),
        {{"nom", "Dadiro"}, {"prenom", "Dado"}, {"telephone", "Dr"}, {"idSocieteCloud", practice}});
    QVERIFY(practice && dentist);
    FicheSeed seed;
    seed.idCloudFiche = 5004;
    seed.send = 1;
    seed.avancement = 1;
    seed.idCloudSociete = practice;
    seed.idCloudUser1 = dentist;
    seed.idCloudSociete2 = 700;
    seed.nom_societe1 = QStringLiteral("Cabinet A");
    auto w = loadRecord(seed);
    QVERIFY(w);
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 2));
    // A lab files its archives by sender: the folder names the practice and its dentist, and the
    // patient appears in the file name only.
    QCOMPARE(QDir(service->archivePath()).relativeFilePath(service->archiveFilePath(w.get(), when)),
             QStringLiteral("57/Cabinet A Dr Dado Dadiro/2026-03/2026-03-07 09-05-02 Lefèvre_Hélène.pdf"));

    // Without the cloud and a company name: the unknown user.
    env->sql->changePwd(QStringLiteral("wrong"));
    // Both sources have to go, the cloud for the dentist and the stored name for the practice,
    // before the folder for an unknown user is taken.
    w->nom_societe1.clear();
    QCOMPARE(QDir(service->archivePath()).relativeFilePath(service->archiveFilePath(w.get(), when)),
             QStringLiteral("57/Utilisateur inconnu/2026-03/2026-03-07 09-05-02 Lefèvre_Hélène.pdf"));
}

void TestPrinter::archiveNamesStayInside_data()
{
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("person");
    // Leading dots are dropped from the folder name, so ".." leaves nothing and counts as no name
    // at all.
    QTest::newRow("dot-dot first name, no surname") << ".."
                                                    << ""
                                                    << "Patient inconnu";
    QTest::newRow("dot-dot both") << ".."
                                  << ".."
                                  << "Patient inconnu";
    QTest::newRow("leading dots") << "..hidden"
                                  << "x"
                                  << "hidden x";
    // Slashes become "_" first, which gives ".._.._etc"; dropping the leading dots leaves
    // "_.._etc". The dots further on are harmless inside a single name.
    QTest::newRow("slashes") << "../../etc"
                             << "passwd"
                             << "_.._etc passwd";
    QTest::newRow("control characters") << "a\nb"
                                        << "c\td"
                                        << "a_b c_d";
    // The joined name is cut at the limit of characters, so the surname after the 300 letters is
    // lost.
    QTest::newRow("very long") << QString(300, QLatin1Char('e')) << "x"
                               << QString(printer::kMaxPersonFolderChars, QLatin1Char('e'));
    // Three bytes a character: the folder is cut to the file system's 255 bytes, on whole
    // characters, instead of being refused.
    QTest::newRow("very long, three-byte characters")
        << QString(300, QChar(0x6F22)) << "x" << QString(85, QChar(0x6F22));
}

void TestPrinter::archiveNamesStayInside()
{
    QFETCH(QString, prenom);
    QFETCH(QString, nom);
    QFETCH(QString, person);
    env->user->idCloud = 42;
    auto w = loadRecord(FicheSeed());
    QVERIFY(w);
    w->prenom = prenom;
    w->nom = nom;
    const QString path = service->archiveFilePath(w.get(), QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)));
    QVERIFY(!path.isEmpty());
    // The base includes the user's folder 42: a name must not reach even the archive of another
    // user.
    const QString base = QDir::cleanPath(service->archivePath() + QStringLiteral("/42")) + QLatin1Char('/');
    // cleanPath resolves any ".." in the path, so one that climbs out would no longer start with
    // the base.
    QVERIFY2(QDir::cleanPath(path).startsWith(base), qPrintable(path));
    const QStringList parts = QDir(base).relativeFilePath(path).split(QLatin1Char('/'));
    // Exactly person, month and file: one more part would mean that a name had brought a separator
    // with it.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0), person);
    QCOMPARE(parts.at(1), QStringLiteral("2026-03"));
    // The limit is in bytes, not characters: 85 characters of three bytes already make 255. The
    // file name holds the same long names plus the date, so it has to be shortened as well.
    QVERIFY(QFileInfo(parts.at(2)).fileName().toUtf8().size() <= 255);
}

void TestPrinter::archiveWritesTheFile()
{
    env->user->idCloud = 42;
    fiche* w = sharedWindow();
    QVERIFY(w);
    const QDateTime before = QDateTime::currentDateTime();
    const QString file = service->Archive(w);
    // The returned path and lastArchiveFile() have to agree, as both tell callers where the copy
    // went.
    QCOMPARE(file, service->lastArchiveFile());
    QVERIFY(QFileInfo(file).size() > 0);
    // The folder is compared in decomposed form, as the service writes it; the accented name as
    // typed here would not match.
    QVERIFY(file.startsWith(service->archivePath()
                            + QStringLiteral("/42/Hélène Lefèvre").normalized(QString::NormalizationForm_D)
                            + QLatin1Char('/') + before.toString(QStringLiteral("yyyy-MM"))));
    // Four pages show that an archive is the complete print, with the photo pages, and the next
    // check that it carries the patient's name.
    QCOMPARE(pdfPages(file), 4);
    QVERIFY(pdfText(file).contains(QStringLiteral("HélèneLefèvre")));
}

// Names go to the second: every name the next minute can give is taken already, as by the
// archives of other records of the same patient; none of them is replaced.
void TestPrinter::archiveNeverReplacesAnother()
{
    env->user->idCloud = 42;
    fiche* w = sharedWindow();
    QVERIFY(w);
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Archive() takes the time itself, so the exact second is unknown here. Occupying 60 seconds
    // from now makes sure that its first choice is taken, provided it starts within the minute.
    for (int s = 0; s < 60; ++s) {
        const QString path = service->archiveFilePath(w, now.addSecs(s));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier archive");
        taken << path;
    }
    const QString file = service->Archive(w);
    QCOMPARE(file, service->lastArchiveFile());
    QVERIFY2(!taken.contains(file), qPrintable(file));
    // The second file of the same name gets " (2)" before the suffix, so it remains a PDF by name.
    QVERIFY(file.endsWith(QStringLiteral(" (2).pdf")));
    QCOMPARE(pdfPages(file), 4);
    for (const QString& path : taken) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier archive"));
    }
    // These files are in the archive folder and not in the temporary one, so they are removed here
    // instead of staying for later tests.
    for (const QString& path : taken)
        QFile::remove(path);
    QFile::remove(file);
}

void TestPrinter::mailCopy()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    QByteArray pdf;
    // The service prints to a file of its own, reads it back into pdf and removes it. With both
    // options off the result is the two-page print without the patient's name.
    QVERIFY(service->printArchiveForMail(service->ownPrinter(), w, &pdf, false, false));
    QVERIFY(pdf.startsWith("%PDF-"));
    const QString file = dir.filePath(QStringLiteral("mail.pdf"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(pdf);
    // Closing writes out what is buffered; pdfinfo and pdftotext are other programs and read the
    // file from disk.
    out.close();
    QCOMPARE(pdfPages(file), 2);
    QVERIFY(!pdfText(file).contains(QStringLiteral("Hélène")));
    // The temporary file is gone.
    QVERIFY(!QFile::exists(service->ownPrinter()->outputFileName()));

    QByteArray withPhotos;
    QVERIFY(service->printArchiveForMail(service->ownPrinter(), w, &withPhotos, true, true));
    QVERIFY(withPhotos.size() > pdf.size());

    // The attachment is read back after its emoji got their text.
    const QString note = w->note_commande;
    w->note_commande = QStringLiteral("Teinte 🦷 plus chaude");
    QByteArray withEmoji;
    // The result is kept and checked after the note is restored: a failing QVERIFY returns at once
    // and would leave the changed note in the shared window for later tests.
    const bool written = service->printArchiveForMail(service->ownPrinter(), w, &withEmoji, true, false);
    w->note_commande = note;
    QVERIFY(written);
    // Opening for writing empties the file first, so nothing of the longer or shorter first copy
    // remains.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(withEmoji);
    out.close();
    QVERIFY(pdfRawText(file).contains(QStringLiteral("Teinte 🦷 plus chaude")));
    QVERIFY(!QFile::exists(service->ownPrinter()->outputFileName()));
}

void TestPrinter::exportCopyAlwaysHasPhotos()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    const QString file = dir.filePath(QStringLiteral("order.pdf"));
    // The last argument is false and only drops the patient's name; the four pages show that the
    // photos come along regardless.
    QVERIFY(service->printArchiveForExport(service->ownPrinter(), w, file, false));
    QCOMPARE(pdfPages(file), 4);
    QVERIFY(!pdfText(file).contains(QStringLiteral("Lefèvre")));
}

// ---- Window exports -------------------------------------------------------------------------

void TestPrinter::pdfExport_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<int>("pages");
    // A name without a suffix gets ".pdf". One that has a suffix, even ".txt", is written as
    // chosen.
    QTest::newRow("simple, no suffix") << "commande"
                                       << "commande.pdf" << false << 2;
    QTest::newRow("detailed, other suffix kept") << "commande.txt"
                                                 << "commande.txt" << true << 4;
}

void TestPrinter::pdfExport()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, detailed);
    QFETCH(int, pages);
    // This window is built by hand because it must be given the test's printer service. The record
    // is then loaded, its data prepared and the form built, in that order, before the export
    // actions are used.
    auto w = std::make_unique<fiche>(env->sql.get(), env->user.get(), env->company.get(), nullptr, service.get());
    FicheSeed seed;
    seed.idUser = uint(env->user->idUtilisateur);
    QVERIFY(w->connect(env->insert(CaseFixture::record(seed))));
    w->constructData();
    w->buildFiche();
    const QString target = dir.filePath(written);
    QFile::remove(target);
    {
        // A file with other content is already at the target, so reading the right page count
        // later proves that it was replaced.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    // Catches the request to open the finished file, so it has to exist before the action is
    // triggered.
    OpenedFiles opened;
    ModalCloser closer;
    closer.selectFileNext(dir.filePath(chosen));
    // The dialog asks its question just when the typed name is that of an existing file.
    // "commande" is not; the old file there is commande.pdf.
    if (chosen == written)
        closer.clickNext(QMessageBox::Yes); // the dialog's own "replace?" question
    (detailed ? w->actionPdfDetaille : w->actionPdfSimple)->trigger();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.seen().first().className, QStringLiteral("QFileDialog"));
    QCOMPARE(closer.seen().first().title, QStringLiteral("Export PDF"));
    QCOMPARE(pdfPages(target), pages);
    // The file is handed over for opening once, under the name really written, with the added
    // suffix.
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(target)});
    // The window has to accept input again after an export, and equally after a cancelled or
    // failed one.
    QVERIFY(w->isEnabled());
}

void TestPrinter::pdfExportCancelled()
{
    fiche* w = sharedWindow();
    QVERIFY(w);
    OpenedFiles opened;
    ModalCloser closer;
    closer.rejectNext();
    w->actionPdfSimple->trigger();
    // The file dialog is the only box seen: cancelling it brings up neither an error nor a request
    // to open a file.
    QCOMPARE(closer.handledCount(), 1);
    QVERIFY(opened.urls.isEmpty());
    QVERIFY(w->isEnabled());
}

void TestPrinter::pdfExportIntoReadOnlyFolder_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("folder is a file") << false;
}

void TestPrinter::pdfExportIntoReadOnlyFolder()
{
    QFETCH(bool, readOnly);
    fiche* w = sharedWindow();
    QVERIFY(w);
    const QString folder = dir.filePath(readOnly ? QStringLiteral("read-only") : QStringLiteral("a-file"));
    if (readOnly) {
        QVERIFY(QDir().mkpath(folder));
        // Reading and entering stay allowed, so the file dialog can show the folder while creating
        // a file in it fails.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // An administrator account can write in spite of the permissions, and the export would
        // then succeed. The probe finds this out, and the permissions are put back before the test
        // is skipped.
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("folder permissions are not enforced for this user");
        }
    } else {
        // Creates an empty file where the path expects a folder, a failure that does not depend on
        // the user's rights.
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    OpenedFiles opened;
    ModalCloser closer;
    closer.selectFileNext(folder + QStringLiteral("/commande.pdf"));
    // Answers the error box that follows the file dialog, which explains the two handled boxes
    // below.
    closer.acceptNext();
    w->actionPdfSimple->trigger();
    // Write permission returns before the first check, since a failing check ends the test at once
    // and the temporary folder could then not be removed.
    if (readOnly)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QVERIFY(closer.last().text.startsWith(QStringLiteral("Impossible d'écrire le fichier PDF.")));
    // A failed export must leave no partial file and must not try to open one.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/commande.pdf")));
    QVERIFY(opened.urls.isEmpty());
    QVERIFY(w->isEnabled());
}

void TestPrinter::recordExportNeedsCloudIds()
{
    // With a cloud id of 0 the export stops at an error box and never reaches the folder dialog.
    env->user->idCloud = 0;
    auto w = loadRecord(FicheSeed());
    QVERIFY(w);
    ModalCloser closer;
    closer.acceptNext();
    w->actionExportFiche->trigger();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer.last().text, QStringLiteral("Fonction d'export momentanément indisponible."));

    // With both ids the folder dialog opens at the export folder; cancelling writes nothing.
    env->user->idCloud = 57;
    closer.rejectNext();
    w->actionExportFiche->trigger();
    // The count runs on from the first part: one error box and one folder dialog.
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.last().className, QStringLiteral("QFileDialog"));
    // The export folder exists even though the dialog was cancelled.
    QVERIFY(QFileInfo(fiche::Import_Export_PATH).isDir());
}

QTEST_MAIN(TestPrinter)
#include "tst_printer.moc"
