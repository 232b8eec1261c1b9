/*
 * Wires a ParametresDialog to a simulated USB device and checks two things: the firmware label
 * that initialize() fills, and the picker request that each of two buttons raises. The DbFixture
 * lives for the whole run, while init() builds the world, the device and the dialog anew for each
 * row and cleanup() takes them down. Picker tests either put a lambda into
 * SettingsHooks::runDevicePicker, which captures the request without a window, or leave the hook
 * null, in which case a viewer_device opens and a ModalCloser has to end it.
 */
#include "settingsworld.h"

#include <image.h>
#include <modalcloser.h>
#include <parametresdialog.h>
#include <parametresdialog_form.h>
#include <resources_init.h>
#include <settingshooks.h>
#include <simusbdevice.h>
#include <usb_device.h>
#include <viewer_device.h>

#include <QtTest>

#include <memory>
#include <optional>

// The tab "Appareil": the firmware line read from a simulated USB device, and the device picker
// opened in deletion mode or in shade-guide mode.
class TestDeviceTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serialRule_data();
    void serialRule();
    void firmwareLine_data();
    void firmwareLine();
    void firmwareLineWithoutDevice();
    void memoryPicker();
    void shadeGuidePicker();
    void pickerOfTheDevicesArea_data();
    void pickerOfTheDevicesArea();

private:
    // Declared from provider to user: members are destroyed in reverse order, so the dialog goes
    // before the objects whose raw pointers it was given.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SettingsWorld> world;
    std::unique_ptr<SimUsbDevice> sim;
    std::unique_ptr<usb_device> usb;
    std::unique_ptr<ParametresDialog> dialog;
};

void TestDeviceTab::initTestCase()
{
    chromalyneInitResources();
    fx = std::make_unique<DbFixture>();
    // A failed check in initTestCase() makes Qt Test skip the test functions, so none runs on a
    // fixture that did not come up.
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    world = std::make_unique<SettingsWorld>(*fx);
}

void TestDeviceTab::init()
{
    QVERIFY2(world->build(SettingsWorld::Practice), qPrintable(world->why()));
    sim = std::make_unique<SimUsbDevice>();
    // Gets only raw pointers, so sim has to exist first and to outlive the usb_device.
    usb = std::make_unique<usb_device>(world->sql.get(), sim.get());
    dialog = std::make_unique<ParametresDialog>(world->user.get(), world->company.get(), world->sql.get(), usb.get(),
                                                nullptr, nullptr);
}

void TestDeviceTab::cleanup()
{
    // The hook outlives a test, while the lambdas stored in it capture locals by reference; a
    // later click would call into a dead stack frame. Null is also the state that
    // pickerOfTheDevicesArea() starts from.
    SettingsHooks::runDevicePicker = nullptr;
    dialog.reset();
    usb.reset();
    sim.reset();
    world->release();
}

// The rows fit this rule: take the last eight characters, split them at underscores, and show the
// serial number from March 2018 on. "FW 3.1 2018_2_7" gives "2018_2_7", year 2018 and month 2, so
// false; "2018_3_1" gives true.
void TestDeviceTab::serialRule_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("serial");
    QTest::newRow("2018, February") << "FW 3.1 2018_2_7" << false;
    QTest::newRow("2018, March") << "FW 3.1 2018_3_1" << true;
    QTest::newRow("2019, January") << "FW 3.2 2019_1_0" << true;
    QTest::newRow("2017, December") << "FW 2.9 2017_12_" << false;
    QTest::newRow("two-digit month") << "2018_10" << true;
    // The last eight characters are "_2019_01", whose first part is empty.
    QTest::newRow("begins with a separator: year 0") << "FW 3.2 _2019_01" << false;
    QTest::newRow("shorter than eight, used whole") << "2019_1" << true;
    QTest::newRow("one part only") << "FW 3.2.1 20190101" << false;
    QTest::newRow("unreadable year") << "FW 3.2 20x9_1_0" << false;
    // Month 0 does no harm here, because the year alone is already past 2018.
    QTest::newRow("unreadable month reads 0") << "FW 3.2 2019_x_0" << true;
    QTest::newRow("empty") << "" << false;
}

void TestDeviceTab::serialRule()
{
    QFETCH(QString, version);
    QFETCH(bool, serial);
    QCOMPARE(ParametresDialog::firmwareShowsSerial(version), serial);
}

void TestDeviceTab::firmwareLine_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("homeScreen");
    QTest::addColumn<QString>("line");
    // The device answers a version of 31 characters.
    QTest::newRow("newer firmware: serial number")
        << QByteArray("CHROMALYNE FIRMWARE V3 2019_1_0") << true
        << "Version logiciel machine : CHROMALYNE FIRMWARE V3 2019_1_0 - QY2400012345A";
    QTest::newRow("February 2018: no serial number") << QByteArray("CHROMALYNE FIRMWARE V2 2018_2_0") << true
                                                     << "Version logiciel machine : CHROMALYNE FIRMWARE V2 2018_2_0";
    // Same version as in the first row, so the home screen flag alone makes the label empty.
    QTest::newRow("not on its home screen") << QByteArray("CHROMALYNE FIRMWARE V3 2019_1_0") << false << "";
}

void TestDeviceTab::firmwareLine()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, homeScreen);
    QFETCH(QString, line);
    sim->version = version;
    sim->onHomeScreen = homeScreen;
    dialog->initialize();
    QCOMPARE(dialog->form()->labelVersionEmbarque->text(), line);
    // The device must be closed again after the reading, and must have received the byte '1' in
    // each row, even where the label stays empty.
    QVERIFY(!sim->isOpen);
    QVERIFY(sim->commandBytes().contains('1'));
}

void TestDeviceTab::firmwareLineWithoutDevice()
{
    sim->openFails = true;
    dialog->initialize();
    QCOMPARE(dialog->form()->labelVersionEmbarque->text(), QString());
    // A null usb_device is a different case from one that exists but fails to open; both leave the
    // label empty.
    ParametresDialog none(world->user.get(), world->company.get(), world->sql.get(), nullptr, nullptr, nullptr);
    none.initialize();
    QCOMPARE(none.form()->labelVersionEmbarque->text(), QString());
}

void TestDeviceTab::memoryPicker()
{
    // An empty optional tells "hook not called" from a request with default fields. QVERIFY
    // returns on failure, so the lines below it may dereference.
    std::optional<SettingsHooks::DevicePickerRequest> seen;
    SettingsHooks::runDevicePicker = [&](const SettingsHooks::DevicePickerRequest& r) { seen = r; };
    dialog->form()->supbutmemoireAppareil->click();
    QVERIFY(seen);
    QCOMPARE(seen->usb, usb.get());
    QCOMPARE(seen->idFiche, 0u);
    QCOMPARE(seen->idUser, world->userId);
    QCOMPARE(seen->idCloudSociete, world->cloudCompany);
    QCOMPARE(seen->nomSociete, world->company->nom);
    QCOMPARE(seen->idCloudUser, world->cloudUser);
    QVERIFY(seen->deleteMode);
    QVERIFY(!seen->usbOnly);
    QVERIFY(seen->guides.isEmpty());
}

void TestDeviceTab::shadeGuidePicker()
{
    std::optional<SettingsHooks::DevicePickerRequest> seen;
    SettingsHooks::runDevicePicker = [&](const SettingsHooks::DevicePickerRequest& r) { seen = r; };
    dialog->form()->butteintier->click();
    QVERIFY(seen);
    QVERIFY(!seen->deleteMode);
    QVERIFY(seen->usbOnly);
    QCOMPARE(seen->idFiche, 0u);
    QCOMPARE(seen->idUser, world->userId);
    // The guides of the new format beside the program, as the analysis loads them.
    image reference;
    reference.chargementTeintes(true);
    // Also guards the loop: QCOMPARE returns on unequal sizes, so at(i) stays inside both lists.
    QCOMPARE(seen->guides.size(), reference.teintiers.size());
    for (int i = 0; i < seen->guides.size(); ++i)
        QCOMPARE(seen->guides.at(i).name, reference.teintiers.at(i).name);
}

// Without a replacement the dialog opens the devices area's picker itself.
void TestDeviceTab::pickerOfTheDevicesArea_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("device memory") << "supbutmemoireAppareil";
    QTest::newRow("shade guide of the device") << "butteintier";
}

void TestDeviceTab::pickerOfTheDevicesArea()
{
    QFETCH(QString, button);
    QString seen;
    // Differs from an empty list, so a window of another class cannot pass for the 0 guides
    // expected from the memory button.
    int guides = -1;
    ModalCloser closer;
    // Registered before the click, because the window opens while click() is still running;
    // reject() then ends it and lets click() return.
    closer.handleNext([&](QWidget* w) {
        auto* picker = qobject_cast<viewer_device*>(w);
        seen = w->metaObject()->className();
        if (picker)
            guides = picker->offeredGuides.size();
        static_cast<QDialog*>(w)->reject();
        return true;
    });
    dialog->findChild<QCommandLinkButton*>(button)->click();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(seen, QStringLiteral("viewer_device"));
    image reference;
    reference.chargementTeintes(true);
    QCOMPARE(guides, button == "butteintier" ? reference.teintiers.size() : 0);
}

QTEST_MAIN(TestDeviceTab)
#include "tst_devicetab.moc"
