// Context photos: import with its size limits, the quota, photo sets from the mobile app,
// deleting, viewing, and the stored form of the four columns.

#include "casefixture.h"
#include "fiche_form.h"
#include "modalcloser.h"
#include "picturebomb.h"
#include "viewer_img_ctx.h"

#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>

using CaseFixture::Env;

namespace {

// Encodes a plain picture of one colour as JPEG in memory, without a file. The tests use the
// result both as input and as the expected value, since a photo set must be stored byte for byte
// as it came in.
QByteArray jpegOf(const QColor& colour, int w = 64, int h = 48)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image writer needs an open device, and the format is named because a buffer has no file
    // suffix to take it from.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

// A PNG file of exactly `size` bytes (padding after the picture's end, which readers ignore).
QString pngFile(const QTemporaryDir& dir, qint64 size)
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The padding is the wanted size less the encoded length: a picture of 100 bytes and a size of
    // 6291456 get 6291356 zero bytes. The size must be at least the encoded length for the file to
    // come out exact.
    bytes.append(QByteArray(int(size - bytes.size()), '\0'));
    // The size is part of the name, so files made for different rows in the same directory do not
    // overwrite each other.
    const QString path = dir.filePath(QStringLiteral("photo-%1.png").arg(size));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The file is closed when the function returns, so its bytes are written out before the caller
    // hands the path to a dialog.
    f.write(bytes);
    return path;
}

} // namespace

// Drives the photo slots of a case window and checks three things after each step: the bytes in
// contexte1 to contexte4, the columns of the same names, and the widgets. A test inserts a record,
// opens it, arms a ModalCloser with the answers to the coming dialogs and then clicks. The answers
// must be armed first, because a click does not return while its modal dialog is open.
class TestFichePhotos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void importSizeLimit_data();
    void importSizeLimit();
    void notAPicture();
    void quota();
    void photoSetFromThePicker();
    void importOnlyInPreparation_data();
    void importOnlyInPreparation();
    void deleteAll();
    void deleteOneFromTheMenu();
    void storedFormsOfNoPhoto_data();
    void storedFormsOfNoPhoto();
    void viewerOpensExceptViewOnly();
    void pictureBombsOfAReceivedOrder();
    void pictureBombFilePicked_data();
    void pictureBombFilePicked();

private:
    // With the three defaults the record is a draft, the state in which photos may be imported;
    // importOnlyInPreparation passes other values to leave that state.
    std::unique_ptr<fiche> openWithoutPhotos(uint avancement = 0, uint send = 0, uint idCloudFiche = 0);
    // Reads the stored column of the record in lastId, for slots 1 to 4, so a check does not rest
    // on what the window holds in memory.
    QVariant slotColumn(int slot) { return env->column(lastId, QStringLiteral("contexte%1").arg(slot)); }
    // Created in initTestCase and shared by all the tests. Mind the two spellings: env->reset()
    // puts the environment back for the next test, env.reset() destroys it.
    std::unique_ptr<Env> env;
    // Holds the picture files of the tests and lives as long as the test object. A test that runs
    // for several rows may write the same name again, which truncates the old file.
    QTemporaryDir files;
    // The record slotColumn reads. A test that inserts its own row must set it before it checks a
    // column.
    uint lastId = 0;
};

// Qt Test runs this once before the others, and a failure here keeps the test functions from
// running, so they can use env without checking it.
void TestFichePhotos::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
    QVERIFY(files.isValid());
}

// Runs before each test function and again before each of its data rows, so no row sees the
// records of the one before.
void TestFichePhotos::init()
{
    env->reset();
}

void TestFichePhotos::cleanupTestCase()
{
    env.reset();
}

std::unique_ptr<fiche> TestFichePhotos::openWithoutPhotos(uint avancement, uint send, uint idCloudFiche)
{
    FicheSeed seed;
    seed.avancement = avancement;
    seed.send = send;
    seed.idCloudFiche = idCloudFiche;
    // The standard record brings photos of its own, so the four columns are overwritten with empty
    // arrays before the insert.
    QVariantMap row = CaseFixture::record(seed);
    for (int slot = 1; slot <= 4; ++slot)
        row.insert(QStringLiteral("contexte%1").arg(slot), QByteArray());
    lastId = env->insert(row);
    return env->openFully(lastId);
}

// The limit is 6 x 1024 x 1024 = 6291456 bytes and is inclusive: that size passes, one byte more
// is refused.
void TestFichePhotos::importSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("6291456 bytes") << qint64(6291456) << true;
    QTest::newRow("6291457 bytes") << qint64(6291457) << false;
}

// Imports one file into slot 2 through its button. An accepted file leaves one handled window, the
// file dialog; a refused one leaves two, as the message follows.
void TestFichePhotos::importSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    auto w = openWithoutPhotos();
    QVERIFY(w);
    // The delete button starts hidden, which gives the last check of the accepted case its
    // meaning: the import made it appear.
    QVERIFY(w->ui->butDeleteContext->isHidden());
    ModalCloser closer;
    closer.selectFileNext(pngFile(files, size));
    if (!accepted)
        closer.acceptNext();
    w->ui->contexteBut_sourire->click();
    QCOMPARE(closer.unexpectedCount(), 0);
    if (!accepted) {
        QCOMPARE(closer.handledCount(), 2);
        QCOMPARE(closer.last().title, QStringLiteral("Information"));
        // The message ends in 16 spaces, and the comparison is exact, so they belong to the
        // expected text.
        QCOMPARE(closer.last().text,
                 QStringLiteral("L'image selectionnée dépasse la taille limite.") + QString(16, ' '));
        QVERIFY(w->contexte2.isEmpty());
        QVERIFY(slotColumn(2).isNull());
        return;
    }
    QCOMPARE(closer.handledCount(), 1);
    QVERIFY(!w->contexte2.isEmpty());
    QVERIFY(w->contexte2.startsWith("\xFF\xD8")); // re-encoded as JPEG
    // The column holds the window's bytes compressed by qCompress at level 9. Comparing the
    // compressed forms pins the level as well as the content.
    QCOMPARE(slotColumn(2).toByteArray(), qCompress(w->contexte2, 9));
    QVERIFY(!w->ui->contexteBut_sourire->icon().isNull());
    QVERIFY(!w->ui->butDeleteContext->isHidden());
}

// The file has a picture's suffix but holds text, so the refusal must come from reading the
// content and not from the name.
void TestFichePhotos::notAPicture()
{
    auto w = openWithoutPhotos();
    QVERIFY(w);
    const QString path = files.filePath("text.png");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closed before the click, so that the text is on the disk when the import reads the file.
    f.close();
    ModalCloser closer;
    closer.selectFileNext(path);
    closer.acceptNext();
    w->ui->ContextBut_visage->click();
    QCOMPARE(closer.last().text, QStringLiteral("Pas d'image valide selectionnée.") + QString(16, ' '));
    QVERIFY(w->contexte1.isEmpty());
}

// Follows the quota of 10240 KB through three sets given straight to recieveImages, with one
// import by file dialog in between. The sets are filler bytes, not pictures, as only their sizes
// count here.
void TestFichePhotos::quota()
{
    auto w = openWithoutPhotos();
    QVERIFY(w);
    // A set of exactly 10240 KB fills the bar to 100.
    const QByteArray quarter(2560 * 1024, 'q');
    w->recieveImages({quarter, quarter, quarter, quarter});
    QCOMPARE(w->ui->pbContextQuota->value(), 100);
    QCOMPARE(w->contextImageFreeSize(), 0.0);

    // 9728 KB used: a picture above the free 512 KB is refused with the quota message.
    const QByteArray big(3 * 1024 * 1024, 'b');
    // 3072 + 3072 + 3584 = 9728 KB, which leaves 512 KB free and puts the bar at 9728 x 100 /
    // 10240 = 95. The fourth slot stays empty for the import below.
    w->recieveImages({big, big, QByteArray(3584 * 1024, 'c'), QByteArray()});
    QCOMPARE(w->contextImageFreeSize(), 512.0);
    QCOMPARE(w->ui->pbContextQuota->value(), 95);
    // A picture whose JPEG exceeds 512 KB: noise of 1200 x 1200 pixels.
    QImage noise(1200, 1200, QImage::Format_RGB32);
    // A fixed start value gives the same noise on each run. Noise hardly compresses, which keeps
    // the JPEG above the 512 KB left.
    quint32 r = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            r = r * 1664525u + 1013904223u;
            // The low 24 bits of the generator become the colour, and the OR sets the top byte so
            // that the pixel is opaque.
            noise.setPixel(x, y, r | 0xFF000000u);
        }
    const QString path = files.filePath("noise.png");
    // Saved without loss, 1200 x 1200 pixels of three bytes come to about 4.3 MB, below the
    // 6291456 bytes of the file limit, so the quota is the limit that refuses the picture.
    QVERIFY(noise.save(path, "PNG"));
    ModalCloser closer;
    closer.selectFileNext(path);
    closer.acceptNext();
    w->ui->contexteBut_ecart2->click();
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.last().title, QStringLiteral("Attention"));
    QCOMPARE(closer.last().text, QStringLiteral("La limite de 10Mo est atteinte. L'image ne peut être importée."));
    QVERIFY(w->contexte4.isEmpty());

    // A set above the quota is stored whole; the bar keeps its value.
    w->recieveImages({big, big, big, big});
    QCOMPARE(w->contexte4.size(), big.size());
    // Four times 3072 KB is 12288 KB, or 120 percent, which the bar does not show: it stays at the
    // 95 of the earlier set.
    QCOMPARE(w->ui->pbContextQuota->value(), 95);
}

// Plays the part of the mobile app: the handler emits the picker's own signal with four photos,
// one of them empty, then accepts the dialog so that the click can return.
void TestFichePhotos::photoSetFromThePicker()
{
    auto w = openWithoutPhotos();
    QVERIFY(w);
    const QList<QByteArray> set = {jpegOf(Qt::red), jpegOf(Qt::green), QByteArray(), jpegOf(Qt::blue)};
    ModalCloser closer;
    closer.handleNext([&](QWidget* box) {
        auto* picker = qobject_cast<viewer_img_ctx*>(box);
        if (!picker)
            return false;
        emit picker->sendImages(set);
        picker->accept();
        return true;
    });
    w->ui->butAddContext->click();
    QCOMPARE(closer.handledCount(), 1);
    // The bytes arrive unchanged, unlike a file import, which encodes the picture again.
    QCOMPARE(w->contexte1, set[0]);
    QCOMPARE(w->contexte2, set[1]);
    QVERIFY(w->contexte3.isEmpty());
    QCOMPARE(w->contexte4, set[3]);
    QCOMPARE(slotColumn(1).toByteArray(), qCompress(set[0], 9));
    // An empty photo of a set is stored as the compressed form of nothing, four zero bytes, and
    // not as NULL. Reading must therefore take both as no photo, as storedFormsOfNoPhoto checks.
    QCOMPARE(slotColumn(3).toByteArray(), qCompress(QByteArray(), 9));
    QCOMPARE(slotColumn(4).toByteArray(), qCompress(set[3], 9));
    QVERIFY(!w->ui->ContextBut_visage->icon().isNull());
    QVERIFY(w->ui->contexteBut_ecart1->icon().isNull());
    QVERIFY(!w->ui->butDeleteContext->isHidden());
    // Reopened, the record shows the same photos, the empty one as no photo.
    auto again = env->openFully(lastId);
    QVERIFY(again);
    QCOMPARE(again->contexte1, set[0]);
    QVERIFY(again->contexte3.isEmpty());
}

// Each row leaves preparation by another value: the first by avancement 1, the second by send 1
// with a cloud number, the third by send 2 without one.
void TestFichePhotos::importOnlyInPreparation_data()
{
    QTest::addColumn<uint>("avancement");
    QTest::addColumn<uint>("send");
    QTest::addColumn<uint>("idCloudFiche");
    QTest::newRow("sent") << 1u << 0u << 4412u;
    QTest::newRow("from the cloud") << 0u << 1u << 4412u;
    QTest::newRow("from an export file") << 0u << 2u << 0u;
}

void TestFichePhotos::importOnlyInPreparation()
{
    QFETCH(uint, avancement);
    QFETCH(uint, send);
    QFETCH(uint, idCloudFiche);
    auto w = openWithoutPhotos(avancement, send, idCloudFiche);
    QVERIFY(w);
    ModalCloser closer;
    // Calls the slot directly on an empty photo. In a draft this would ask for a file; here no
    // dialog may open at all.
    w->zoomContextImageVisage();
    QCOMPARE(closer.handledCount(), 0);
    QVERIFY(w->contexte1.isEmpty());
}

void TestFichePhotos::deleteAll()
{
    auto w = openWithoutPhotos();
    QVERIFY(w);
    ModalCloser closer;
    // Nothing to delete: no question.
    w->deleteContext();
    QCOMPARE(closer.handledCount(), 0);

    w->recieveImages({jpegOf(Qt::red), jpegOf(Qt::green), jpegOf(Qt::blue), jpegOf(Qt::white)});
    // Shown by hand, so the check at the end can pass only if deleting hid the button again.
    w->ui->butDeleteContext->show();
    // The first answer is the refusal, after which the photos must still be there; the second
    // click below confirms.
    closer.clickNext("Annuler");
    w->ui->butDeleteContext->click();
    QCOMPARE(closer.last().title, QStringLiteral("Attention"));
    QStringList buttons = closer.last().buttons;
    // The order of the buttons in a message box depends on the platform's style, so the names are
    // sorted before the comparison.
    buttons.sort();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(buttons, (QStringList{"Annuler", "Ok"}));
    QVERIFY(!w->contexte1.isEmpty());

    closer.clickNext("Ok");
    w->ui->butDeleteContext->click();
    // Deleting sets the columns to NULL, unlike a set with an empty photo, which stores the
    // compressed form of nothing.
    for (int slot = 1; slot <= 4; ++slot)
        QVERIFY2(slotColumn(slot).isNull(), qPrintable(QString::number(slot)));
    QVERIFY(w->contexte1.isEmpty() && w->contexte4.isEmpty());
    QVERIFY(w->ui->butDeleteContext->isHidden());
    QCOMPARE(w->ui->contexteBut_ecart1->text(), QStringLiteral("Écarteur 1"));
    QVERIFY(w->ui->contexteBut_ecart1->icon().isNull());
    QCOMPARE(w->ui->pbContextQuota->value(), 0);
    QCOMPARE(closer.unexpectedCount(), 0);
}

// Deletes slot 2 from its context menu and checks that slot 1 keeps its photo. The menu blocks
// like a dialog, so the choice is armed first.
void TestFichePhotos::deleteOneFromTheMenu()
{
    auto w = openWithoutPhotos();
    QVERIFY(w);
    w->recieveImages({jpegOf(Qt::red), jpegOf(Qt::green), QByteArray(), QByteArray()});
    ModalCloser closer;
    closer.triggerNext("Supprimer");
    // The signal stands in for a right click; the position only places the menu.
    emit w->ui->contexteBut_sourire->customContextMenuRequested(QPoint(3, 3));
    QCOMPARE(closer.last().actions, (QStringList{"Ouvrir", "Supprimer"}));
    QVERIFY(w->contexte2.isEmpty());
    QVERIFY(!w->contexte1.isEmpty());
    QVERIFY(slotColumn(2).isNull());
    QCOMPARE(w->ui->contexteBut_sourire->text(), QStringLiteral("Sourire"));
}

// Three stored forms that must all read as no photo: a NULL, a byte array that is empty but not
// null, and the four zero bytes qCompress gives for empty input.
void TestFichePhotos::storedFormsOfNoPhoto_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("NULL") << QVariant(QVariant::ByteArray);
    QTest::newRow("empty") << QVariant(QByteArray(""));
    QTest::newRow("compressed nothing") << QVariant(QByteArray(4, '\0'));
}

void TestFichePhotos::storedFormsOfNoPhoto()
{
    QFETCH(QVariant, stored);
    QVariantMap row = CaseFixture::record(FicheSeed());
    for (int slot = 1; slot <= 4; ++slot)
        row.insert(QStringLiteral("contexte%1").arg(slot), stored);
    auto w = env->openFully(env->insert(row));
    QVERIFY(w);
    QVERIFY(w->contexte1.isEmpty() && w->contexte4.isEmpty());
    QCOMPARE(w->ui->ContextBut_visage->text(), QStringLiteral("Visage"));
    QVERIFY(w->ui->ContextBut_visage->icon().isNull());
    QCOMPARE(w->ui->pbContextQuota->value(), 0);
}

// An order already sent takes no new photo, but its photos can still be viewed until the window is
// set to view only.
void TestFichePhotos::viewerOpensExceptViewOnly()
{
    FicheSeed seed;
    seed.avancement = 1;
    seed.idCloudFiche = 4412;
    lastId = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(lastId);
    QVERIFY(w);
    QVERIFY(!w->contexte1.isEmpty());
    w->ui->ContextBut_visage->click();
    QVERIFY(w->imageViewer.isVisible());
    // Hidden again before the second click, otherwise the viewer would still be visible from the
    // first.
    w->imageViewer.hide();
    w->setVisualisation(true);
    w->ui->ContextBut_visage->click();
    QVERIFY(!w->imageViewer.isVisible());
}

void TestFichePhotos::pictureBombsOfAReceivedOrder()
{
    // Another company's order whose photos ask for gigabytes once decoded: the window opens,
    // shows them as photos that do not decode, and the viewer refuses them; the real photo of
    // the same order still shows.
    FicheSeed seed;
    seed.avancement = 1;
    seed.send = 1;
    seed.idCloudFiche = 4412;
    QVariantMap row = CaseFixture::record(seed);
    // At four bytes a pixel, 20000 x 20000 takes 1.6 GB and 40000 x 40000 takes 6.4 GB once
    // decoded.
    const QByteArray bombs[2] = {PictureBomb::jpeg(20000, 20000), PictureBomb::jpeg(40000, 40000)};
    row.insert(QStringLiteral("contexte1"), qCompress(bombs[0], 9));
    row.insert(QStringLiteral("contexte2"), qCompress(bombs[1], 9));
    row.insert(QStringLiteral("contexte3"), qCompress(jpegOf(Qt::green, 120, 90), 9));
    row.insert(QStringLiteral("contexte4"), QByteArray());
    lastId = env->insert(row);

    // Started before the window opens, so the peak covers both the icons made at opening and the
    // two clicks on the viewer.
    const PictureBomb::PeakGrowth peak;
    auto w = env->openFully(lastId);
    QVERIFY(w);
    // The window keeps the received bytes even when they give no icon.
    QCOMPARE(w->contexte1, bombs[0]);
    QCOMPARE(w->contexte2, bombs[1]);
    QVERIFY(w->ui->ContextBut_visage->icon().isNull());
    QVERIFY(w->ui->contexteBut_sourire->icon().isNull());
    QVERIFY(!w->ui->contexteBut_ecart1->icon().isNull());

    ModalCloser closer;
    // One answer for each of the two clicks below; each must bring its own message.
    closer.acceptNext();
    closer.acceptNext();
    w->ui->ContextBut_visage->click();
    w->ui->contexteBut_sourire->click();
    const qint64 growth = peak.bytes();
    QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().text, QStringLiteral("Erreur Chargement de l'image : dimensions trop grandes."));
    QVERIFY(!w->imageViewer.isVisible());
    w->ui->contexteBut_ecart1->click();
    QVERIFY(w->imageViewer.isVisible());
    const auto* shown = qobject_cast<QLabel*>(w->imageViewer.findChild<QScrollArea*>()->widget());
    QVERIFY(shown);
    // The label holds the picture at its own size of 120 x 90, so the viewer still works after the
    // two refusals and does not scale here.
    QCOMPARE(shown->pixmap(Qt::ReturnByValue).size(), QSize(120, 90));
    w->imageViewer.hide();
}

// The second row gives JPEG bytes a PNG name, so the check on the dimensions must hold whatever
// the suffix says.
void TestFichePhotos::pictureBombFilePicked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("20000 x 20000") << QStringLiteral("bomb.jpg") << PictureBomb::jpeg(20000, 20000);
    QTest::newRow("40000 x 40000, named as a PNG") << QStringLiteral("bomb.png") << PictureBomb::jpeg(40000, 40000);
}

void TestFichePhotos::pictureBombFilePicked()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    auto w = openWithoutPhotos();
    QVERIFY(w);
    const QString path = files.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ModalCloser closer;
    closer.selectFileNext(path);
    closer.acceptNext();
    // Started just before the click, so the peak measures the import alone and not the opening of
    // the window.
    const PictureBomb::PeakGrowth peak;
    w->ui->ContextBut_visage->click();
    const qint64 growth = peak.bytes();
    QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));
    // The file dialog and the refusal, which uses the same text as a file above the byte limit.
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.last().title, QStringLiteral("Information"));
    QCOMPARE(closer.last().text, QStringLiteral("L'image selectionnée dépasse la taille limite.") + QString(16, ' '));
    QVERIFY(w->contexte1.isEmpty());
    QVERIFY(slotColumn(1).isNull());
    QVERIFY(w->ui->ContextBut_visage->icon().isNull());
}

QTEST_MAIN(TestFichePhotos)
#include "tst_fiche_photos.moc"
