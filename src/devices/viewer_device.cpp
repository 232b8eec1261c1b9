/*
 * Shows a dialog with a tile for each device found and starts the exchange with the one clicked.
 * The constructor puts up a disabled placeholder, looks once for a USB device, then starts the
 * network scan, whose answers add tiles through deviceDiscoverResponse. A click closes the dialog
 * and hands the ids given at construction to the matching device object; for USB, a non-empty
 * offeredGuides leads to the choice of a shade guide instead. Both click handlers share the
 * running flag, which keeps a second operation from starting.
 */
#include "viewer_device.h"

#include "image.h"
#include "memoryviewer.h"
#include "qmessageboxx.h"
#include "usb_device.h"
#include "wifi_device.h"

#include <QCommandLinkButton>
#include <QDebug>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Under its 80-pixel icon a 100-pixel device tile has room for one line of 9 pt: the
// application's 12 pt name would be cut at the icon.
const char* const kDeviceTileStyle = "QToolButton {font-size: 9pt;}";

} // namespace

// Either device pointer may be null; its scan and its clicks then do nothing. The ids are kept to
// be passed on unchanged when a tile is clicked.
viewer_device::viewer_device(usb_device* u, wifi_device* w, uint fiche, uint user,
                             uint cloudSociete, QString societe, uint cloudUser, bool deletion,
                             bool usbOnly)
    : QDialog(nullptr)
    , idFiche(fiche)
    , idUser(user)
    , idCloudSociete(cloudSociete)
    , nomSociete(societe)
    , idCloudUser(cloudUser)
    , deleteMode(deletion)
    , usb(u)
    , wifi(w)
{
    initDeviceIcons();
    setObjectName(QStringLiteral("viewer_device"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumWidth(350);
    setWindowTitle(tr("Machine(s) Chromalyne™ disponible(s)"));
    setMinimumSize(450, 100);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/icon-hw-alone.png")));
    setLayout(&grid);

    // Connected before the scan starts, so that an answer coming at once still gets its tile.
    if (wifi)
        connect(wifi, &wifi_device::deviceDiscoverResponse, this,
                &viewer_device::deviceDiscoverResponse);
    rescanTimer = new QTimer(this);
    if (wifi)
        connect(rescanTimer, &QTimer::timeout, wifi, &wifi_device::updateScanDevices);
    rescanTimer->start(RESCAN_MS);

    auto* placeholder = new QToolButton;
    placeholder->setObjectName(QStringLiteral("default"));
    placeholder->setText(tr("Recherche d'appareil(s) Chromalyne™ …"));
    placeholder->setFixedSize(350, 100);
    placeholder->setEnabled(false);
    placeholder->setAutoRaise(true);
    placeholder->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Must be the first element, as removePlaceholder looks for it there.
    tiles << placeholder;
    grid.addWidget(placeholder, 0, 0);

    scanUSBDevices();
    if (!usbOnly && wifi)
        wifi->startScanDevices();

    setStyleSheet(QStringLiteral("background: rgb(93,93,93); color: white;"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
}

// Stops the rescans and cuts the discovery signal before the tiles go, so no answer can add one to
// a dialog being torn down. Deleting a tile also takes it out of its parent, so QDialog does not
// delete it again.
viewer_device::~viewer_device()
{
    rescanTimer->stop();
    delete rescanTimer;
    rescanTimer = nullptr;
    if (wifi) {
        disconnect(wifi, &wifi_device::deviceDiscoverResponse, this,
                   &viewer_device::deviceDiscoverResponse);
        wifi->stopScanDevices();
        wifi->knownDevices.clear();
    }
    qDeleteAll(tiles);
    tiles.clear();
}

// NUL bytes are dropped; a space and the characters from '0' to 'z' are accepted. One other byte
// rejects the whole name: "LAB 12" is kept, while "LAB-12" gives the general name, as does an
// empty answer.
QString viewer_device::usbTileName(const QByteArray& answer)
{
    bool valid = true;
    QString name;
    for (char c : answer.left(usb_device::NAME_LENGTH)) {
        const auto b = static_cast<unsigned char>(c);
        if (b != 0 && b != ' ' && (b < '0' || b > 'z'))
            valid = false;
        if (b != 0)
            name += QChar(b);
    }
    return valid && !name.isEmpty() ? name : tr("Chromalyne™ USB");
}

// Does nothing once the placeholder is gone, so each device found can call it. It has to run
// before place, or the placeholder would still count and push the first device to the second cell.
void viewer_device::removePlaceholder()
{
    if (!tiles.isEmpty() && tiles.first()->objectName() == QLatin1String("default")) {
        QToolButton* placeholder = tiles.takeFirst();
        grid.removeWidget(placeholder);
        delete placeholder;
    }
}

// Fills the grid row by row from the number of tiles already there: the tile with index COLUMNS
// opens row 1 at column 0. row and column must not be null.
void viewer_device::place(QToolButton* tile, int* row, int* column)
{
    const int index = tiles.size();
    *row = index / COLUMNS;
    *column = index % COLUMNS;
    tiles << tile;
    grid.addWidget(tile, *row, *column);
}

void viewer_device::scanUSBDevices()
{
    if (!usb)
        return;
    // Closing first makes open start a new connection. If that fails, the placeholder stays and
    // the network scan can still replace it.
    usb->close();
    if (!usb->open())
        return;
    const QString name = usbTileName(usb->readDeviceName());
    removePlaceholder();
    auto* tile = new QToolButton;
    tile->setText(name);
    tile->setFixedSize(175, 100);
    tile->setIcon(QIcon(QStringLiteral(":/Icon/icon/icon-hw-USB.png")));
    tile->setIconSize(QSize(80, 80));
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setStyleSheet(QLatin1String(kDeviceTileStyle));
    connect(tile, &QToolButton::clicked, this, &viewer_device::getListeFicheUSB);
    int row = 0, column = 0;
    place(tile, &row, &column);
}

void viewer_device::deviceDiscoverResponse(QString msg)
{
    removePlaceholder();
    auto* tile = new QToolButton;
    // The name is the second ';' field up to its '$': "a;LAB$1;b" gives LAB. Without a '$',
    // indexOf returns -1 and left then keeps the whole field; without a ';' the name is empty.
    const QString identifier = msg.split(QLatin1Char(';')).value(1);
    tile->setText(identifier.left(identifier.indexOf(QLatin1Char('$'))));
    // The full message is kept here because getListeFicheWifi passes it on to identify the device.
    tile->setObjectName(msg);
    tile->setFixedSize(175, 100);
    tile->setIcon(QIcon(QStringLiteral(":/Icon/icon/icon-hw-WIFI.png")));
    tile->setIconSize(QSize(80, 80));
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setStyleSheet(QLatin1String(kDeviceTileStyle));
    // The click leaves the tile checked, which is how getListeFicheWifi finds it. The USB tile is
    // not checkable and is skipped there.
    tile->setCheckable(true);
    connect(tile, &QToolButton::clicked, this, &viewer_device::getListeFicheWifi);
    int row = 0, column = 0;
    place(tile, &row, &column);
    setMinimumWidth(column == 0 ? 160 : 640);
    // Allows 110 pixels for each row of 100-pixel tiles: a tile in row 1 asks for 220.
    setMinimumHeight(110 * (row + 1));
}

void viewer_device::getListeFicheUSB()
{
    // One operation at a time: the dialog is closed but its tiles live on until it goes.
    if (running || !usb)
        return;
    running = true;
    rescanTimer->stop();
    accept();
    const bool home = usb->isChromalyneOnPrincipalScreen();
    // Closed whatever the answer, and opened again just when the device is on its home screen, so
    // the exchange starts on a new connection.
    usb->close();
    if (home && usb->open()) {
        if (offeredGuides.isEmpty()) {
            usb->getListeFicheSurEmbarque(idFiche, idUser, idCloudSociete, nomSociete, idCloudUser,
                                          deleteMode);
            usb->close();
        } else {
            chooseShadeGuide();
        }
    }
    running = false;
}

void viewer_device::chooseShadeGuide()
{
    QDialog choice;
    choice.setObjectName(QStringLiteral("choixTeintier"));
    choice.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/teintier.png")));
    choice.setWindowTitle(tr("Choix du teintier"));
    choice.resize(300, 600);
    choice.setFixedWidth(300);
    choice.setStyleSheet(QStringLiteral("background: rgb(93,93,93); color: white;"));
    auto* layout = new QVBoxLayout(&choice);
    auto* list = new QListWidget(&choice);
    layout->addWidget(list);

    // Asked before the guides are loaded, as the same flag selects both the guides to list and the
    // layout of the frame sent.
    const bool isNew = usb->checkIfNewQY();
    qDebug() << "isNewQY :" << (isNew ? "true" : "false");
    {
        // The guides of the device's format, whatever the caller offered.
        image loader;
        loader.chargementTeintes(isNew);
        offeredGuides = loader.teintiers;
    }
    QList<QCommandLinkButton*> buttons;
    for (const shade_guide& guide : qAsConst(offeredGuides)) {
        auto* b = new QCommandLinkButton(guide.name);
        b->setDescription(tr("Fabricant : ") + guide.secondHeader + "\n" + tr("Teintes : ")
                          + QString::number(guide.nbShades) + "\n" + tr("Version : ")
                          + guide.date.toString(QStringLiteral("yyyy-MM-dd")));
        b->setIcon(QIcon(QStringLiteral(":/Icon/icon/teintier.png")));
        b->setIconSize(QSize(30, 30));
        b->setCheckable(true);
        // Exclusive among buttons of the same parent, so at most one guide is checked.
        b->setAutoExclusive(true);
        b->resize(250, 110);
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(b->size());
        // The list takes ownership of the button, which therefore goes with the choice dialog.
        list->setItemWidget(item, b);
        buttons << b;
    }
    auto* configure = new QPushButton(tr("Configurer"), &choice);
    configure->setObjectName(QStringLiteral("Configurer"));
    configure->setIcon(QIcon(QStringLiteral(":/Icon/icon/icon-hw.png")));
    configure->setIconSize(QSize(40, 40));
    connect(configure, &QPushButton::clicked, &choice, &QDialog::accept);
    layout->addWidget(configure);

    if (choice.exec() == QDialog::Accepted) {
        // buttons was filled in the order of offeredGuides, so index i means the same guide in
        // both. With none checked, nothing is sent.
        for (int i = 0; i < buttons.size(); ++i) {
            if (!buttons[i]->isChecked())
                continue;
            const bool ok = usb->shadeGuideChange(offeredGuides.at(i), isNew);
            qmessageboxx box;
            box.setWindowTitle(tr("Modification teintier"));
            box.setText(
                ok ? tr("Le Chromalyne™ va s'éteindre automatiquement. Le teintier de référence du "
                        "Chromalyne™ a été modifié avec succès.")
                         + "\n"
                         + tr("Les modifications seront effectives à la prochaine mise sous "
                              "tension du "
                              "Chromalyne™.")
                   : tr("Une erreur s'est produite lors du transfert du teintier. Aucune "
                        "modification du "
                        "Chromalyne™ n'a été effectuée."));
            box.exec();
        }
    }
    // Also reached after a cancel, so the connection opened by getListeFicheUSB does not stay
    // open.
    usb->close();
}

void viewer_device::getListeFicheWifi()
{
    if (running || !wifi)
        return;
    running = true;
    // The rescan goes on during the transfer, as discovery answers may still come.
    const QList<QToolButton*> current = tiles;
    for (QToolButton* tile : current) {
        if (!tile->isCheckable() || !tile->isChecked())
            continue;
        accept();
        wifi->getListFiche(tile->objectName(), idFiche, idUser, idCloudSociete, nomSociete,
                           idCloudUser, deleteMode);
    }
    running = false;
}
