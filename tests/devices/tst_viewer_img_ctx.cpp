/*
 * Drives the photo-set picker on a library folder that the tests fill with small generated JPEGs.
 * A set is chosen by click, key, signal or direct call; what the picker delivers is read from the
 * arguments of sendImages, and what it removes is read from the disk afterwards. Where the content
 * matters, each set has its own base size, so the decoded sizes tell which set and which slot an
 * array came from. The ModalCloser gets its answer before the choice is made, because the
 * confirmation box has to be answered while the choosing call is still running.
 */
#include "viewer_img_ctx.h"

#include "mobileappserver.h"
#include "viewer_img_ctx_form.h"

#include "mobileapptestutil.h"
#include "modalcloser.h"
#include "picturebomb.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace MobileAppTest;

namespace {

// The order is the slot order: photo k here is expected at index k of the list sendImages
// delivers.
const QStringList PHOTO_FILES{QStringLiteral("VISAGE.jpg"), QStringLiteral("GROSPLAN.jpg"),
                              QStringLiteral("ECARTEUR.jpg"), QStringLiteral("ECARTEUR2.jpg")};

// A photo set whose photo k measures (base + k) x (base + 2k); a size of 0 leaves it out.
QString makeSet(const QString& name, int base, const QList<bool>& present = {true, true, true, true})
{
    // The name is appended without a separator, so DEFAULT_PATH() has to end with one.
    const QString folder = MobileAppServer::DEFAULT_PATH() + name;
    QDir().mkpath(folder);
    // value(k) gives false past the end of the list, so a short or empty list leaves out the
    // remaining photos. With base 40, photo 3 measures 43 x 46.
    for (int k = 0; k < 4; ++k)
        if (present.value(k))
            writeFile(folder + QLatin1Char('/') + PHOTO_FILES[k], jpeg(base + k, base + 2 * k));
    return folder;
}

// An empty array becomes an invalid QSize, the same value expectedSizes() gives for a photo left
// out, so the two lists compare directly and keep their slots.
QList<QSize> sizes(const QList<QByteArray>& photos)
{
    QList<QSize> result;
    for (const QByteArray& p : photos)
        result << (p.isEmpty() ? QSize() : decodedSize(p));
    return result;
}

QList<QSize> expectedSizes(int base, const QList<bool>& present = {true, true, true, true})
{
    QList<QSize> result;
    for (int k = 0; k < 4; ++k)
        result << (present.value(k) ? QSize(base + k, base + 2 * k) : QSize());
    return result;
}

// Returns null when no item has exactly this text; confirmation() uses that to see whether a set
// is still listed.
QListWidgetItem* itemNamed(viewer_img_ctx& picker, const QString& name)
{
    const auto found = picker.form()->listAppliData->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void clickItem(viewer_img_ctx& picker, QListWidgetItem* item)
{
    QListWidget* list = picker.form()->listAppliData;
    // An item scrolled out of view has its rectangle outside the visible area, where the click
    // would miss it. The rectangle is in viewport coordinates, hence the click on the viewport and
    // not on the list.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList listed(viewer_img_ctx& picker)
{
    QStringList names;
    for (int i = 0; i < picker.form()->listAppliData->count(); ++i)
        names << picker.form()->listAppliData->item(i)->text();
    // Sorted so that the tests do not depend on the order in which the picker lists the folder.
    // Capitals sort before small letters: "Phone" comes before "abcdef".
    names.sort();
    return names;
}

} // namespace

class TestViewerImgCtx : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyLibrary_data();
    void emptyLibrary();
    void listing();
    void form();
    void previewEnablesAdd();
    void confirmation_data();
    void confirmation();
    void keyboardSelectedSet();
    void doubleClickChoosesTheSet();
    void laterPreviewReplacesEarlierPhotos();
    void fileEntryIsLeftInPlace();
    void linkedFolderIsNotRemoved();
    void pictureBombIsNotShown();

private:
    // Made anew before each test function and data row and deleted after it; emptyLibrary() needs
    // a library without sets from other tests.
    TestHome* m_home = nullptr;
};

void TestViewerImgCtx::init()
{
    m_home = new TestHome;
}

void TestViewerImgCtx::cleanup()
{
    delete m_home;
    m_home = nullptr;
}

void TestViewerImgCtx::emptyLibrary_data()
{
    QTest::addColumn<bool>("libraryExists");
    QTest::newRow("no library folder") << false;
    QTest::newRow("empty library folder") << true;
}

void TestViewerImgCtx::emptyLibrary()
{
    QFETCH(bool, libraryExists);
    // The name has five characters, which is too short to be listed (see listing()), so the
    // library exists and the picker still has nothing to offer.
    if (libraryExists)
        QVERIFY(QDir().mkpath(MobileAppServer::DEFAULT_PATH() + QStringLiteral("abcde")));
    viewer_img_ctx picker;
    picker.show();
    QListWidget* list = picker.form()->listAppliData;
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(),
             QStringLiteral("Aucune photo patient provenant de l'application mobile n'est disponible."));
    // The one item is a notice and not a set, so neither the list nor the button may accept a
    // choice.
    QVERIFY(!list->isEnabled());
    QVERIFY(!picker.form()->pbAdd->isEnabled());
    // A child of a hidden window is never visible, so this check means something only because the
    // picker was shown above.
    QVERIFY(!picker.form()->widget->isVisible());
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    QTest::mouseClick(picker.form()->pbAdd, Qt::LeftButton);
    QCOMPARE(sent.count(), 0);
}

void TestViewerImgCtx::listing()
{
    makeSet(QStringLiteral("abcde"), 10);  // five characters: left out
    makeSet(QStringLiteral("abcdef"), 10); // six: listed
    makeSet(QStringLiteral(".hidden set"), 10);
    makeSet(QStringLiteral("Phone 10.15-26.12.2026"), 10);
    // A plain file with a long enough name is listed too; fileEntryIsLeftInPlace() covers what
    // choosing one does.
    QVERIFY(writeFile(MobileAppServer::DEFAULT_PATH() + QStringLiteral("notes.txt"), "x"));

    viewer_img_ctx picker;
    QCOMPARE(listed(picker), (QStringList{QStringLiteral("Phone 10.15-26.12.2026"), QStringLiteral("abcdef"),
                                          QStringLiteral("notes.txt")}));
    QVERIFY(picker.form()->listAppliData->isEnabled());
    QVERIFY(picker.form()->listAppliData->wordWrap());
    QVERIFY(!picker.form()->pbAdd->isEnabled());
    // Every second item is shaded.
    QListWidget* list = picker.form()->listAppliData;
    // Both sides are booleans, so an unshaded row must not have the grey either. With three items,
    // row 1 is the one shaded.
    for (int i = 0; i < list->count(); ++i)
        QCOMPARE(list->item(i)->background().color() == QColor(200, 200, 200), i % 2 == 1);
}

void TestViewerImgCtx::form()
{
    makeSet(QStringLiteral("Phone 10.15-26.12.2026"), 10);
    viewer_img_ctx picker;
    QCOMPARE(picker.objectName(), QStringLiteral("viewer_img_ctx"));
    QCOMPARE(picker.windowTitle(), QStringLiteral("Application photo"));
    QCOMPARE(picker.maximumWidth(), 400);
    QVERIFY(!(picker.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!picker.windowIcon().isNull());
    QCOMPARE(picker.form()->pbAdd->text(), QStringLiteral("Ajouter"));
    QCOMPARE(picker.form()->label->text(), QStringLiteral("Photo visage"));
    QCOMPARE(picker.form()->label_2->text(), QStringLiteral("Photo sourire"));
    QCOMPARE(picker.form()->label_3->text(), QStringLiteral("Photo écarteur 1"));
    QCOMPARE(picker.form()->label_4->text(), QStringLiteral("Photo écarteur 2"));
}

void TestViewerImgCtx::previewEnablesAdd()
{
    makeSet(QStringLiteral("Phone 10.15-26.12.2026"), 30, {true, true, true, false});
    viewer_img_ctx picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    clickItem(picker, itemNamed(picker, QStringLiteral("Phone 10.15-26.12.2026")));
    QVERIFY(picker.form()->pbAdd->isEnabled());
    QVERIFY(picker.form()->imgVisage->pixmap() && !picker.form()->imgVisage->pixmap()->isNull());
    QVERIFY(picker.form()->imeEcart1->pixmap() && !picker.form()->imeEcart1->pixmap()->isNull());
    // A label without a photo may hold no pixmap or a null one; both count as empty.
    QVERIFY(!picker.form()->imgEcart2->pixmap() || picker.form()->imgEcart2->pixmap()->isNull());
}

void TestViewerImgCtx::confirmation_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<bool>>("present");
    const QList<bool> all{true, true, true, true};
    QTest::newRow("Ok, four photos") << QStringLiteral("Ok") << all;
    QTest::newRow("Ok, no ECARTEUR2") << QStringLiteral("Ok") << QList<bool>{true, true, true, false};
    // A lone photo in the second slot shows that missing photos leave gaps and do not move the
    // others up: the sizes expected are none, 41 x 42, none, none.
    QTest::newRow("Ok, only GROSPLAN") << QStringLiteral("Ok") << QList<bool>{false, true, false, false};
    QTest::newRow("Annuler") << QStringLiteral("Annuler") << all;
    QTest::newRow("Escape") << QStringLiteral("Escape") << all;
}

void TestViewerImgCtx::confirmation()
{
    QFETCH(QString, answer);
    QFETCH(QList<bool>, present);
    const QString name = QStringLiteral("Phone 10.15-26.12.2026");
    const QString folder = makeSet(name, 40, present);
    makeSet(QStringLiteral("Other 10.16-26.12.2026"), 20);

    ModalCloser closer;
    // Escape is no button caption: the box is rejected instead of clicked, and the outcome must be
    // the same as for Annuler.
    if (answer == QLatin1String("Escape"))
        closer.rejectNext();
    else
        closer.clickNext(answer);

    const bool chosen = answer == QLatin1String("Ok");
    {
        // The inner block destroys the picker before the folder is examined and a second picker is
        // opened on the library.
        viewer_img_ctx picker;
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
        clickItem(picker, itemNamed(picker, name));
        QTest::mouseClick(picker.form()->pbAdd, Qt::LeftButton);

        QCOMPARE(closer.handledCount(), 1);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(closer.last().title, QStringLiteral("Validation"));
        QCOMPARE(closer.last().text,
                 QStringLiteral("Ces photos seront associées à la fiche en cours et supprimées définitivement "
                                "de la bibliothèque photos."));
        QStringList buttons = closer.last().buttons;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Annuler"), QStringLiteral("Ok")}));

        QCOMPARE(sent.count(), chosen ? 1 : 0);
        // result() is also Rejected while a dialog is still open, so it is the visibility check
        // below that shows a refused box leaves the picker up.
        QCOMPARE(picker.result(), chosen ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(picker.isVisible(), !chosen);
        if (chosen) {
            const auto photos = sent.first().first().value<QList<QByteArray>>();
            // The list has four entries even when photos are missing; a missing one is an empty
            // array in its slot.
            QCOMPARE(photos.size(), 4);
            QCOMPARE(sizes(photos), expectedSizes(40, present));
        }
    }
    QCOMPARE(QDir(folder).exists(), !chosen);
    // The neighbouring set must survive whichever answer is given.
    QVERIFY(QDir(MobileAppServer::DEFAULT_PATH() + QStringLiteral("Other 10.16-26.12.2026")).exists());

    // A reopened picker no longer lists a chosen set.
    viewer_img_ctx again;
    QCOMPARE(itemNamed(again, name) != nullptr, !chosen);
}

void TestViewerImgCtx::keyboardSelectedSet()
{
    const QString first = makeSet(QStringLiteral("Phone A 10.15-26.12.2026"), 20);
    const QString second = makeSet(QStringLiteral("Phone B 10.16-26.12.2026"), 50);
    ModalCloser closer;
    closer.clickNext(QStringLiteral("Ok"));

    viewer_img_ctx picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    QListWidget* list = picker.form()->listAppliData;
    // Puts A before B, so that Key_Down below moves from A to B whatever order the picker filled
    // the list in.
    list->sortItems();
    clickItem(picker, itemNamed(picker, QStringLiteral("Phone A 10.15-26.12.2026")));
    // The selection moves on by keyboard, without a click: the set taken is the selected one.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().first()->text(), QStringLiteral("Phone B 10.16-26.12.2026"));
    QTest::mouseClick(picker.form()->pbAdd, Qt::LeftButton);

    QCOMPARE(sent.count(), 1);
    // Set B has base 50 and set A base 20, so photos left over from the clicked preview of A would
    // show here as 20 x 20 and up.
    QCOMPARE(sizes(sent.first().first().value<QList<QByteArray>>()), expectedSizes(50));
    // A was previewed but not taken, so its folder stays; the folder removed must be that of the
    // photos sent.
    QVERIFY(QDir(first).exists());
    QVERIFY(!QDir(second).exists());
}

void TestViewerImgCtx::doubleClickChoosesTheSet()
{
    const QString folder = makeSet(QStringLiteral("Phone 10.15-26.12.2026"), 33);
    ModalCloser closer;
    closer.clickNext(QStringLiteral("Ok"));
    viewer_img_ctx picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    QListWidget* list = picker.form()->listAppliData;
    // The signal is emitted by hand in place of two real clicks. The whole choice, confirmation
    // box included, has to be over when emit returns, since the next line counts the result.
    emit list->itemDoubleClicked(list->item(0));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sizes(sent.first().first().value<QList<QByteArray>>()), expectedSizes(33));
    QVERIFY(!QDir(folder).exists());
}

void TestViewerImgCtx::laterPreviewReplacesEarlierPhotos()
{
    // The larger and fuller set is previewed first, so that anything kept from it would show: 302
    // x 304 and 303 x 306 in the last two slots, or extra bytes behind a smaller photo.
    makeSet(QStringLiteral("Large 10.15-26.12.2026"), 300);
    makeSet(QStringLiteral("Small 10.16-26.12.2026"), 8, {true, true, false, false});
    ModalCloser closer;
    closer.clickNext(QStringLiteral("Ok"));
    viewer_img_ctx picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    clickItem(picker, itemNamed(picker, QStringLiteral("Large 10.15-26.12.2026")));
    clickItem(picker, itemNamed(picker, QStringLiteral("Small 10.16-26.12.2026")));
    QTest::mouseClick(picker.form()->pbAdd, Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    const auto photos = sent.first().first().value<QList<QByteArray>>();
    QCOMPARE(sizes(photos), expectedSizes(8, {true, true, false, false}));
    // Each array holds exactly one JPEG: nothing of the larger set is left behind it.
    QCOMPARE(photos[0].indexOf("\xff\xd9"), photos[0].size() - 2);
}

void TestViewerImgCtx::fileEntryIsLeftInPlace()
{
    const QString file = MobileAppServer::DEFAULT_PATH() + QStringLiteral("stray file.jpg");
    // No makeSet() call has created the library folder in this test, and the file is written
    // straight into it.
    QVERIFY(QDir().mkpath(MobileAppServer::DEFAULT_PATH()));
    QVERIFY(writeFile(file, jpeg(10, 10)));
    ModalCloser closer;
    closer.clickNext(QStringLiteral("Ok"));
    viewer_img_ctx picker;
    picker.show();
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    // Calls the picker's handler directly with the only entry in the list.
    picker.selectContextImage(picker.form()->listAppliData->item(0));
    QCOMPARE(sent.count(), 1);
    // An empty presence list stands for four absent photos: the signal still goes out, with four
    // empty arrays, and the base of 0 is not used.
    QCOMPARE(sizes(sent.first().first().value<QList<QByteArray>>()), expectedSizes(0, {}));
    QVERIFY(QFile::exists(file));
}

void TestViewerImgCtx::linkedFolderIsNotRemoved()
{
    // A set folder that is a link to a folder elsewhere: its photos may be shown, but the
    // folder it points to is never removed through it.
    const QString outside = m_home->path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(outside));
    for (int k = 0; k < 4; ++k)
        QVERIFY(writeFile(outside + QLatin1Char('/') + PHOTO_FILES[k], jpeg(12, 12)));
    QVERIFY(QDir().mkpath(MobileAppServer::DEFAULT_PATH()));
    const QString link = MobileAppServer::DEFAULT_PATH() + QStringLiteral("Linked 10.15-26.12.2026");
    // QFile::link() takes the target first and the name of the link second.
    QVERIFY(QFile::link(outside, link));

    ModalCloser closer;
    closer.clickNext(QStringLiteral("Ok"));
    viewer_img_ctx picker;
    picker.show();
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    picker.selectContextImage(itemNamed(picker, QStringLiteral("Linked 10.15-26.12.2026")));
    QCOMPARE(sent.count(), 1);
    // The photos are checked one by one because a recursive removal that followed the link would
    // empty the target folder. What becomes of the link itself is not tested.
    for (const QString& f : PHOTO_FILES)
        QVERIFY2(QFile::exists(outside + QLatin1Char('/') + f), qPrintable(f));
}

void TestViewerImgCtx::pictureBombIsNotShown()
{
    // A set's folder holding a file whose header asks for gigabytes (put there by anything but
    // the photo server): that photo is left out as an unreadable one, the others are taken.
    const QString name = QStringLiteral("Phone 10.15-26.12.2026");
    // Photos 0 and 2 are left out here, and the two oversized files below take their names. The
    // usable ones measure 21 x 22 and 23 x 26.
    const QString folder = makeSet(name, 20, {false, true, false, true});
    // At four bytes a pixel, 20000 x 20000 would need 1.6 billion bytes once decoded, and 40000 x
    // 40000 four times that.
    QVERIFY(writeFile(folder + QStringLiteral("/VISAGE.jpg"), PictureBomb::jpeg(20000, 20000)));
    QVERIFY(writeFile(folder + QStringLiteral("/ECARTEUR.jpg"), PictureBomb::jpeg(40000, 40000)));
    ModalCloser closer;
    closer.clickNext(QStringLiteral("Ok"));
    viewer_img_ctx picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    // Created after the picker is on screen and read right after the click, so the growth measured
    // is that of loading the set.
    const PictureBomb::PeakGrowth peak;
    clickItem(picker, itemNamed(picker, name));
    const qint64 growth = peak.bytes();
    QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));
    QVERIFY(picker.form()->pbAdd->isEnabled());
    QVERIFY(!picker.form()->imgVisage->pixmap() || picker.form()->imgVisage->pixmap()->isNull());
    QVERIFY(picker.form()->imgSourir->pixmap() && !picker.form()->imgSourir->pixmap()->isNull());
    QVERIFY(!picker.form()->imeEcart1->pixmap() || picker.form()->imeEcart1->pixmap()->isNull());
    QTest::mouseClick(picker.form()->pbAdd, Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    // The oversized files must arrive as empty arrays; their undecoded bytes are not to be passed
    // on either.
    QCOMPARE(sizes(sent.first().first().value<QList<QByteArray>>()), expectedSizes(20, {false, true, false, true}));
}

QTEST_MAIN(TestViewerImgCtx)
#include "tst_viewer_img_ctx.moc"
