/*
 * Places the device picker between a simulated USB device and a simulated Wi-Fi device and checks
 * its tiles and the exchange that a tile click starts. init() builds new simulators, device
 * objects and a ModalCloser for each test; picker() creates the dialog on them, and clickInside()
 * queues a click that is handled inside the dialog's own exec(). Dialogs that open during an
 * exchange are answered by handlers queued on closer beforehand, in the order they are expected.
 * Results are read from the simulators' transcripts and records, from the fiche table and from the
 * boxes shown.
 */
#include "wifitestenv.h"

#include <dbfixture.h>
#include <fonts.h>
#include <image.h>
#include <memoryviewer.h>
#include <modalcloser.h>
#include <resources_init.h>
#include <shadeguidewriter.h>
#include <simusbdevice.h>
#include <simwifidevice.h>
#include <sql_tools.h>
#include <startup.h>
#include <usb_device.h>
#include <viewer_device.h>
#include <wifi_device.h>

#include <QCommandLinkButton>
#include <QDir>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// The device picker against both simulated devices: its tiles (names, placement, one per
// address), and in each of its four uses what a click on the USB tile or a Wi-Fi tile runs.
// The shade guides come from the "shade_data" folders this test writes beside itself.
class TestViewerDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void usbTileName_data();
    void usbTileName();
    void placement();
    void tileTextWhole_data();
    void tileTextWhole();
    void oneTilePerAddress();
    void uses_data();
    void uses();
    void shadeGuideFailure();
    void reentryWhileTransferRuns_data();
    void reentryWhileTransferRuns();

private:
    std::unique_ptr<viewer_device> picker(uint idFiche, bool deleteMode, bool usbOnly);
    QToolButton* usbTile(viewer_device& v);
    QToolButton* wifiTile(viewer_device& v);
    // Runs exec() and clicks the tile inside it, as the user does.
    int clickInside(viewer_device& v, QToolButton* tile);
    QStringList storedNames();
    void answerMemory(std::function<void(memoryViewer*, QList<QToolButton*>)> act);

    // Declared in order of creation: usb is built on sql and usbSim, wifi on wifiSim and sql.
    // Destruction in reverse order therefore releases the users before what they use.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<SimUsbDevice> usbSim;
    std::unique_ptr<SimWifiDevice> wifiSim;
    std::unique_ptr<usb_device> usb;
    std::unique_ptr<wifi_device> wifi;
    std::unique_ptr<ModalCloser> closer;
};

namespace {

// Builds n shades named S0, S1 and so on, whose first value alone changes with i: with base 1000,
// shade 2 gets 1002, 1001, 1002, 1003, 1004, 1005. Different bases keep the guides apart.
QVector<ShadeGuideWriter::Shade> shades(int n, quint32 base)
{
    QVector<ShadeGuideWriter::Shade> list;
    for (int i = 0; i < n; ++i)
        list << ShadeGuideWriter::shade(QStringLiteral("S%1").arg(i),
                                        {base + i, base + 1, base + 2, base + 3, base + 4, base + 5}, 70.0f, 1.0f,
                                        15.0f);
    return list;
}

// The bounding box of the pixels where two pictures of one size differ.
QRect differing(const QImage& a, const QImage& b)
{
    // Both pictures are brought to one 32-bit format so that their scan lines can be read as QRgb.
    // y is read with the width and height of x, hence the need for equal sizes.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Starts null: uniting it with the first differing pixel gives that pixel, and for identical
    // pictures it stays null, which tileTextWhole() detects with isEmpty().
    QRect box;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (p[col] != q[col])
                box |= QRect(col, row, 1, 1);
    }
    return box;
}

QImage picture(QWidget* w)
{
    // Lets pending events, such as those from a changed text or icon, take effect before the
    // picture is taken.
    QCoreApplication::processEvents();
    return w->grab().toImage();
}

} // namespace

void TestViewerDevice::initTestCase()
{
    // The program's faces, for the looks of the tiles.
    chromalyneInitResources();
    QVERIFY(Fonts::registerApplicationFonts());
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    // The picker loads its guides beside the program: this test's own folder.
    const QString beside = QCoreApplication::applicationDirPath();
    // Emptied first, because guide files left from an earlier run would add to the choices the
    // tests count on.
    for (const QString& folder : {QStringLiteral("shade_data"), QStringLiteral("shade_data_old")}) {
        QDir(beside + "/" + folder).removeRecursively();
        QVERIFY(QDir().mkpath(beside + "/" + folder));
    }
    const QDate date(2024, 2, 1);
    // Two guides go into the new folder and one into the old. uses() picks the second of the two,
    // and shadeGuideFailure() recognises the old folder by its single title.
    QVERIFY(ShadeGuideWriter::writeGuideFile(beside + "/shade_data/a.shade_TOVIK", "Vita 3D-Master", "Vita", date,
                                             shades(16, 1000)));
    QVERIFY(ShadeGuideWriter::writeGuideFile(beside + "/shade_data/b.shade_TOVIK", "Chromascop", "Ivoclar", date,
                                             shades(20, 3000)));
    QVERIFY(ShadeGuideWriter::writeGuideFile(beside + "/shade_data_old/a.shade_TOVIK", "Vita classical", "Vita", date,
                                             shades(16, 500)));
}

void TestViewerDevice::init()
{
    fx->clearLocal({"fiche"});
    sql = std::make_unique<SQL_tools>();
    usbSim = std::make_unique<SimUsbDevice>();
    wifiSim = std::make_unique<SimWifiDevice>();
    // The part before the $ is what the tile shows; the whole identifier goes into the tile's
    // object name after the address.
    wifiSim->devices.first().identifier = QStringLiteral("Cabinet$123");
    usb = std::make_unique<usb_device>(sql.get(), usbSim.get());
    // Makes the program's current time the simulator's own clock, so the two agree. The array is
    // read as minute, hour, day, month and two-digit year: 24 in clock[4] means 2024. The lambda
    // reads usbSim, so usb must not be used after usbSim is gone.
    usb->setUtcClock([this] {
        return QDateTime(QDate(2000 + usbSim->clock[4], usbSim->clock[3], usbSim->clock[2]),
                         QTime(usbSim->clock[1], usbSim->clock[0]), Qt::UTC);
    });
    QVERIFY(startWifi(*wifiSim, wifi, sql.get()));
    closer = std::make_unique<ModalCloser>();
}

void TestViewerDevice::cleanup()
{
    // A box nobody queued an answer for, or an answer no box asked for, fails the test here, so
    // each test has to use up exactly what it queues.
    QCOMPARE(closer->unexpectedCount(), 0);
    QCOMPARE(closer->pendingAnswers(), 0);
    closer.reset();
    // The device objects go before the simulators they talk to, and sql goes last because both
    // were given it.
    wifi.reset();
    usb.reset();
    wifiSim.reset();
    usbSim.reset();
    sql.reset();
}

void TestViewerDevice::cleanupTestCase()
{
    fx.reset();
}

// The picker is handed plain pointers to usb and wifi, so a test must let go of it before
// cleanup() releases them; the local unique_ptr in each test does so. The fixed arguments are the
// user and company values that every picker here shares.
std::unique_ptr<viewer_device> TestViewerDevice::picker(uint idFiche, bool deleteMode, bool usbOnly)
{
    return std::make_unique<viewer_device>(usb.get(), wifi.get(), idFiche, 4, 501, QStringLiteral("Cabinet Sud"), 101,
                                           deleteMode, usbOnly);
}

// Recognises the USB tile by exclusion: Wi-Fi tiles are checkable and the placeholder is named
// "default". Returns null when no USB device was found.
QToolButton* TestViewerDevice::usbTile(viewer_device& v)
{
    for (QToolButton* t : v.deviceTiles())
        if (!t->isCheckable() && t->objectName() != "default")
            return t;
    return nullptr;
}

// Null until a Wi-Fi device has a tile, so the tests can poll it with QTRY_VERIFY_WITH_TIMEOUT.
QToolButton* TestViewerDevice::wifiTile(viewer_device& v)
{
    for (QToolButton* t : v.deviceTiles())
        if (t->isCheckable())
            return t;
    return nullptr;
}

int TestViewerDevice::clickInside(viewer_device& v, QToolButton* tile)
{
    // A zero timer fires once exec() runs its event loop, so the click reaches an open dialog. The
    // tile is the timer's context, so the click is dropped if the tile is deleted first. exec()
    // returns when the dialog closes, so the click has to lead to that.
    QTimer::singleShot(0, tile, [tile] { tile->click(); });
    return v.exec();
}

QStringList TestViewerDevice::storedNames()
{
    QStringList names;
    QSqlQuery q(fx->local());
    q.exec("SELECT nom FROM fiche ORDER BY idFiche");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void TestViewerDevice::answerMemory(std::function<void(memoryViewer*, QList<QToolButton*>)> act)
{
    // act is copied into the handler, which runs after this function has returned. Returning false
    // declines any widget that is not a memoryViewer.
    closer->handleNext([act](QWidget* w) {
        auto* d = qobject_cast<memoryViewer*>(w);
        if (!d)
            return false;
        QList<QToolButton*> tiles;
        // Collected in layout order, so first() in a handler is the first tile shown. An item that
        // holds no QToolButton would come through as null.
        for (int i = 0; i < d->form()->scroll->layout()->count(); ++i)
            tiles << qobject_cast<QToolButton*>(d->form()->scroll->layout()->itemAt(i)->widget());
        act(d, tiles);
        return true;
    });
}

void TestViewerDevice::usbTileName_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("name");
    const QString fallback = QStringLiteral("Chromalyne™ USB");
    QTest::newRow("25 zeros") << QByteArray(25, '\0') << fallback;
    QTest::newRow("Cabinet") << QByteArray("Cabinet").leftJustified(25, '\0') << QStringLiteral("Cabinet");
    QTest::newRow("blank and digits") << QByteArray("Salle 2").leftJustified(25, '\0') << QStringLiteral("Salle 2");
    // The length is given because a plain string literal would end at its inner zero. Zeros are
    // dropped wherever they stand, so "Ca", zero, "bi" reads "Cabi".
    QTest::newRow("zeros inside") << QByteArray("Ca\0bi", 5).leftJustified(25, '\0') << QStringLiteral("Cabi");
    // The brace is the character right after z, and one such byte rejects the whole name, not just
    // itself. The hyphen in the next row does the same from below 0.
    QTest::newRow("byte above z") << QByteArray("Cab{net").leftJustified(25, '\0') << fallback;
    QTest::newRow("byte below 0") << QByteArray("Cab-net").leftJustified(25, '\0') << fallback;
    // Blanks are kept and not trimmed, so a name of 25 blanks is not replaced by the fallback.
    QTest::newRow("only blanks") << QByteArray(25, ' ') << QString(25, QLatin1Char(' '));
}

void TestViewerDevice::usbTileName()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, name);
    QCOMPARE(viewer_device::usbTileName(answer), name);
    // The same through the device and the tile.
    usbSim->name = answer;
    auto v = picker(0, false, true);
    QToolButton* tile = usbTile(*v);
    QVERIFY(tile);
    QCOMPARE(tile->text(), name);
    QCOMPARE(usbSim->writes.first(), QByteArray("."));
}

void TestViewerDevice::placement()
{
    usbSim->descriptions.clear(); // no USB device
    // QTest matches the text exactly and fails the test if the message does not come, so this has
    // to stay letter for letter what the program prints.
    QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    auto v = picker(0, false, true);
    QCOMPARE(v->deviceTiles().size(), 1);
    QCOMPARE(v->deviceTiles().first()->objectName(), QStringLiteral("default"));
    QCOMPARE(v->windowTitle(), QStringLiteral("Machine(s) Chromalyne™ disponible(s)"));
    auto* grid = qobject_cast<QGridLayout*>(v->layout());
    struct Expect
    {
        int row, column, minWidth, minHeight;
    };
    // Four tiles fill a row: tile 4 goes to row 4 / 4 = 1, column 4 % 4 = 0. The minimum height
    // grows by 110 with each row, and the minimum width is 160 after a tile in column 0 and 640
    // after one further right.
    const Expect expected[5] = {
        {0, 0, 160, 110}, {0, 1, 640, 110}, {0, 2, 640, 110}, {0, 3, 640, 110}, {1, 0, 160, 220}};
    for (int i = 0; i < 5; ++i) {
        v->deviceDiscoverResponse(QStringLiteral("127.0.0.%1;Salle%1$%1").arg(i + 2));
        QCOMPARE(v->deviceTiles().size(), i + 1); // the placeholder went with the first tile
        QToolButton* t = v->deviceTiles().at(i);
        QCOMPARE(t->text(), QStringLiteral("Salle%1").arg(i + 2));
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(t), &r, &c, &rs, &cs);
        QCOMPARE(r, expected[i].row);
        QCOMPARE(c, expected[i].column);
        QCOMPARE(v->minimumWidth(), expected[i].minWidth);
        QCOMPARE(v->minimumHeight(), expected[i].minHeight);
    }
}

// A device tile's name, in the program's faces and style sheets, shows whole under its icon:
// what the tile draws of its text is what the same button draws of it with room to spare, and
// none of it lies over what it draws of its icon.
void TestViewerDevice::tileTextWhole_data()
{
    QTest::addColumn<bool>("viaUsb");
    QTest::addColumn<QByteArray>("usbName");
    QTest::addColumn<QString>("text");
    QTest::newRow("USB, named") << true << QByteArray("Cabinet").leftJustified(25, '\0') << QStringLiteral("Cabinet");
    QTest::newRow("USB, unnamed") << true << QByteArray(25, '\0') << QStringLiteral("Chromalyne™ USB");
    QTest::newRow("Wi-Fi") << false << QByteArray() << QStringLiteral("Cabinet");
    QTest::newRow("Wi-Fi, longer name") << false << QByteArray() << QStringLiteral("Salle de soins 2");
}

void TestViewerDevice::tileTextWhole()
{
    QFETCH(bool, viaUsb);
    QFETCH(QByteArray, usbName);
    QFETCH(QString, text);
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromLatin1(Startup::STYLE_SHEET));
    // The style sheet belongs to the whole application. The guard puts the old one back even when
    // a failed check leaves the function early, and since it is declared before the picker, it
    // runs after the picker is gone.
    const auto restore = qScopeGuard([&] { qApp->setStyleSheet(before); });
    usbSim->name = usbName;
    if (!viaUsb) {
        usbSim->descriptions.clear();
        QTest::ignoreMessage(QtDebugMsg, "No Hueward device foud!");
    }
    auto v = picker(0, false, true);
    // This picker is opened in USB-only mode, which sends no discovery at opening, so the Wi-Fi
    // tile comes from an answer passed in by hand.
    if (!viaUsb)
        v->deviceDiscoverResponse(QStringLiteral("127.0.0.9;") + text + QStringLiteral("$77"));
    QToolButton* tile = viaUsb ? usbTile(*v) : wifiTile(*v);
    QVERIFY(tile);
    QCOMPARE(tile->text(), text);
    QCOMPARE(tile->size(), QSize(175, 100));
    QCOMPARE(tile->iconSize(), QSize(80, 80));
    QCOMPARE(tile->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    // The same button in the same picker, 40 pixels higher (its text lower by whole pixels).
    auto* roomy = new QToolButton(v.get());
    roomy->setStyleSheet(tile->styleSheet());
    roomy->setFont(tile->font());
    roomy->setIcon(tile->icon());
    roomy->setIconSize(tile->iconSize());
    roomy->setToolButtonStyle(tile->toolButtonStyle());
    // The tile's 100 pixels of height plus 40. The width stays the same, so the comparison is
    // about room in height.
    roomy->setFixedSize(175, 140);
    roomy->setText(text);
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));

    // What a button draws of its text and of its icon: the pixels that change without them.
    const auto inks = [](QToolButton* b) {
        const QString saved = b->text();
        const QIcon icon = b->icon();
        const QImage whole = picture(b);
        // Text goes first and icon second, so each pair of neighbouring pictures differs by one
        // element. Both are put back at the end, leaving the button as it was.
        b->setText(QString());
        const QImage iconOnly = picture(b);
        b->setIcon(QIcon());
        const QImage bare = picture(b);
        b->setIcon(icon);
        b->setText(saved);
        return qMakePair(differing(whole, iconOnly), differing(iconOnly, bare));
    };
    const QPair<QRect, QRect> drawn = inks(tile);
    const QRect wanted = inks(roomy).first;
    const QRect textInk = drawn.first, iconInk = drawn.second;
    QVERIFY(!textInk.isEmpty() && !iconInk.isEmpty() && !wanted.isEmpty());
    const QString seen = QStringLiteral("text drawn at %1,%2 %3x%4 (with room %5x%6), icon at %7,%8 %9x%10")
                             .arg(textInk.x())
                             .arg(textInk.y())
                             .arg(textInk.width())
                             .arg(textInk.height())
                             .arg(wanted.width())
                             .arg(wanted.height())
                             .arg(iconInk.x())
                             .arg(iconInk.y())
                             .arg(iconInk.width())
                             .arg(iconInk.height());
    // Sizes are compared and not positions, because the text sits lower in the taller button. A
    // text cut off at the edge of the tile would have a smaller box.
    QVERIFY2(textInk.size() == wanted.size(), qPrintable(seen));
    // For 175 x 100 this leaves columns 1 to 173 and rows 1 to 98: text that reaches the outermost
    // pixels fails.
    QVERIFY2(tile->rect().adjusted(1, 1, -1, -1).contains(textInk), qPrintable(seen));
    // bottom() is the icon's last row itself, so the text has to start at least one row below it.
    QVERIFY2(textInk.top() > iconInk.bottom(), qPrintable(seen));
}

void TestViewerDevice::oneTilePerAddress()
{
    wifiSim->answerTwice = true;
    for (int round = 0; round < 2; ++round) {
        auto v = picker(0, false, false);
        QVERIFY(usbTile(*v)); // USB first
        QTRY_VERIFY_WITH_TIMEOUT(wifiTile(*v), 10000);
        // The first answer has already made a tile; the wait gives the repeated one time to arrive
        // before the tiles are counted.
        QTest::qWait(300);
        QCOMPARE(v->deviceTiles().size(), 2);
        QToolButton* t = wifiTile(*v);
        QCOMPARE(t->objectName(), QStringLiteral("127.0.0.2;Cabinet$123"));
        QCOMPARE(t->text(), QStringLiteral("Cabinet"));
        auto* grid = qobject_cast<QGridLayout*>(v->layout());
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(t), &r, &c, &rs, &cs);
        QCOMPARE(c, 1);
        v.reset(); // closing forgets the devices: the next picker shows it again
        QVERIFY(wifi->knownDevices.isEmpty());
    }
}

void TestViewerDevice::uses_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("viaUsb");
    for (const char* use : {"import", "prosthesis", "deletion", "shade guide"}) {
        QTest::newRow(qPrintable(QString("%1, USB").arg(use))) << QString(use) << true;
        QTest::newRow(qPrintable(QString("%1, Wi-Fi").arg(use))) << QString(use) << false;
    }
}

void TestViewerDevice::uses()
{
    QFETCH(QString, use);
    QFETCH(bool, viaUsb);
    const bool shadeMode = use == "shade guide";
    // The use is expressed through the picker's arguments: a record id for a prosthesis, a flag
    // for deletion, USB-only mode for a shade guide, and none of them for an import.
    const uint idFiche = use == "prosthesis" ? 12 : 0;
    const bool deleteMode = use == "deletion";
    SimRecord r = SimRecord::synthetic(1);
    r.patient = viaUsb ? QStringLiteral("USB patient") : QStringLiteral("Wifi patient");
    r.type = use == "prosthesis" ? 1 : 0;
    // Both simulators hold the same record, so the check after the click can look at whichever
    // device was used. setRecord() counts from 1 and the Wi-Fi list from 0.
    usbSim->setRecord(1, r);
    wifiSim->devices.first().records[0] = r;

    auto v = picker(idFiche, deleteMode, shadeMode);
    if (shadeMode) {
        shade_guide offered; // replaced by the guides of the device's format
        offered.name = QStringLiteral("Offert");
        v->offeredGuides << offered;
    }
    QSignalSpy reopen(wifi.get(), &wifi_device::reloadFicheApresAjoutProthese);
    QStringList choiceTitles;
    if (shadeMode && viaUsb) {
        closer->handleNext([&choiceTitles](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || d->windowTitle() != "Choix du teintier")
                return false;
            auto* list = d->findChild<QListWidget*>();
            for (int i = 0; i < list->count(); ++i)
                choiceTitles << qobject_cast<QCommandLinkButton*>(list->itemWidget(list->item(i)))->text();
            // Takes the second guide, the one the expected frame is built from below. The guide
            // has to be clicked before "Configurer" confirms the choice.
            qobject_cast<QCommandLinkButton*>(list->itemWidget(list->item(1)))->click();
            d->findChild<QPushButton*>("Configurer")->click();
            return true;
        });
        closer->acceptNext(); // the result box
    } else if (deleteMode) {
        answerMemory([](memoryViewer* m, QList<QToolButton*> tiles) {
            tiles.first()->click();
            m->form()->deleteBut->click();
        });
        // Queued after the memory handler because the confirmation box opens from the delete
        // button clicked there.
        closer->clickNext(QMessageBox::Ok);
    } else if (idFiche != 0) {
        answerMemory([](memoryViewer* m, QList<QToolButton*> tiles) {
            tiles.first()->click();
            m->form()->acceptBut->click();
        });
    } else {
        answerMemory([](memoryViewer* m, QList<QToolButton*>) { m->form()->acceptToutBut->click(); });
    }

    QToolButton* tile = nullptr;
    if (viaUsb) {
        tile = usbTile(*v);
    } else {
        // In shade-guide mode no discovery goes out at opening: the first rescan finds it.
        QTRY_VERIFY_WITH_TIMEOUT(wifiTile(*v), 10000);
        tile = wifiTile(*v);
    }
    QVERIFY(tile);
    // Opening the picker has already talked to the USB device; clearing the transcript makes the
    // first write below one that the click caused.
    usbSim->clearTranscript();
    QCOMPARE(clickInside(*v, tile), int(QDialog::Accepted));
    QCOMPARE(closer->pendingAnswers(), 0);

    if (viaUsb) {
        QCOMPARE(usbSim->writes.first(), QByteArray("1")); // the picker's home check
        QVERIFY(!usbSim->isOpen);
    } else {
        QVERIFY(usbSim->writes.isEmpty());
    }
    // An empty record means the device was told to delete it. Import and deletion must do that;
    // the prosthesis and USB shade-guide uses must not.
    const bool removed = (viaUsb ? usbSim->records[0] : wifiSim->devices.first().records[0]).isEmpty();
    if (shadeMode && viaUsb) {
        QCOMPARE(choiceTitles, (QStringList{"Vita 3D-Master", "Chromascop"}));
        image loader;
        loader.chargementTeintes(true);
        // The expected frame is rebuilt from the guide files, at the index that was clicked.
        // Comparing the whole list also proves that a single frame was sent.
        QCOMPARE(usbSim->frames, QList<QByteArray>{usb_device::shadeGuideFrame(loader.teintiers.at(1), true)});
        QCOMPARE(closer->last().title, QStringLiteral("Modification teintier"));
        QVERIFY(closer->last().text.contains("a été modifié avec succès.\nLes modifications seront effectives"));
        QVERIFY(storedNames().isEmpty());
        QVERIFY(!removed);
    } else if (deleteMode) {
        QVERIFY(removed);
        QVERIFY(storedNames().isEmpty());
    } else if (idFiche != 0) {
        QVERIFY(!removed);
        QVERIFY(storedNames().isEmpty());
        // The signal to reopen the record belongs to the Wi-Fi exchange; over USB the sign that
        // the prosthesis path ran is the last command, "A".
        QCOMPARE(reopen.count(), viaUsb ? 0 : 1);
        if (viaUsb)
            QCOMPARE(usbSim->writes.last(), QByteArray("A"));
    } else {
        // Import, and a Wi-Fi tile in shade-guide mode, which imports as well.
        QVERIFY(removed);
        // Exactly one row, and the patient's name shows which link it came over.
        QCOMPARE(storedNames(), QStringList{r.patient});
        QVERIFY(usbSim->frames.isEmpty());
    }
}

void TestViewerDevice::shadeGuideFailure()
{
    usbSim->newFormat = false;
    auto v = picker(0, false, true);
    v->offeredGuides << shade_guide();
    QStringList titles;
    closer->handleNext([this, &titles](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d->windowTitle() != "Choix du teintier")
            return false;
        auto* list = d->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i)
            titles << qobject_cast<QCommandLinkButton*>(list->itemWidget(list->item(i)))->text();
        qobject_cast<QCommandLinkButton*>(list->itemWidget(list->item(0)))->click();
        // Set between the choice and the confirmation, so the device was there when the picker
        // opened and the failure falls in the transfer itself.
        usbSim->unplugged = true; // the cable goes while the user chooses
        d->findChild<QPushButton*>("Configurer")->click();
        return true;
    });
    closer->acceptNext();
    // The picker closes with Accepted even though the transfer fails; the failure is reported by
    // the box alone.
    QCOMPARE(clickInside(*v, usbTile(*v)), int(QDialog::Accepted));
    // An old-format device gets the guides of the old folder.
    QCOMPARE(titles, QStringList{"Vita classical"});
    QCOMPARE(closer->last().title, QStringLiteral("Modification teintier"));
    QCOMPARE(closer->last().text, QStringLiteral("Une erreur s'est produite lors du transfert du teintier. Aucune "
                                                 "modification du Chromalyne™ n'a été effectuée."));
    QVERIFY(usbSim->frames.isEmpty());
}

void TestViewerDevice::reentryWhileTransferRuns_data()
{
    QTest::addColumn<bool>("viaUsb");
    QTest::newRow("USB") << true;
    QTest::newRow("Wi-Fi") << false;
}

void TestViewerDevice::reentryWhileTransferRuns()
{
    QFETCH(bool, viaUsb);
    usbSim->setRecord(1, SimRecord::synthetic(1));
    wifiSim->devices.first().records[0] = SimRecord::synthetic(1);
    auto v = picker(0, false, false);
    QTRY_VERIFY_WITH_TIMEOUT(wifiTile(*v), 10000);
    bool timerRunning = false;
    // A plain pointer for the handler below. It hides the picker() member function for the rest of
    // this test.
    viewer_device* picker = v.get();
    // Capturing by reference works because the handler runs inside clickInside(), while the locals
    // of this test are still alive.
    answerMemory([&, picker](memoryViewer* m, QList<QToolButton*>) {
        timerRunning = picker->rescan()->isActive();
        // Clicks that reach the hidden picker while the exchange runs start nothing.
        picker->getListeFicheUSB();
        picker->getListeFicheWifi();
        // Left out for USB, where this would be a first listing on the Wi-Fi link and not a second
        // one.
        if (!viaUsb) // nor does a second listing on the Wi-Fi link
            wifi->getListFiche(QStringLiteral("127.0.0.2;Cabinet$123"), 0, 4, 501, QStringLiteral("Cabinet Sud"), 101,
                               false);
        // Closes the memory view without taking a record, which ends the exchange and lets the
        // picker's exec() return.
        m->reject();
    });
    QCOMPARE(clickInside(*v, viaUsb ? usbTile(*v) : wifiTile(*v)), int(QDialog::Accepted));
    // The USB exchange blocks the rescan; the Wi-Fi one lets it run.
    QCOMPARE(timerRunning, !viaUsb);
    // One Wi-Fi command in all means the repeated requests sent nothing; in the USB case none may
    // go out.
    QCOMPARE(wifiSim->commands().size(), viaUsb ? 0 : 1);
    // Counts the writes that are exactly "2": one for the exchange started by the tile, and no
    // second from the extra call.
    QCOMPARE(usbSim->writes.count("2"), viaUsb ? 1 : 0);
}

QTEST_MAIN(TestViewerDevice)
#include "tst_viewerdevice.moc"
