#pragma once

#include "shade_guide.h"

#include <QDialog>
#include <QGridLayout>
#include <QList>
#include <QString>
#include <QVector>

class QTimer;
class QToolButton;
class usb_device;
class wifi_device;

// The modal device picker: a tile for the device on USB (if any) and one for each device that
// answers Wi-Fi discovery; a click closes the dialog and runs the whole operation on that
// device inside the click (import, prosthesis acquisition, deletion, or the shade-guide change
// when `offeredGuides` is filled).
class viewer_device : public QDialog
{
    Q_OBJECT
public:
    static constexpr int RESCAN_MS = 3000;
    static constexpr int COLUMNS = 4;

    viewer_device(usb_device* usb, wifi_device* wifi, uint idFiche, uint idUser,
                  uint idCloudSociete, QString nomSociete, uint idCloudUser, bool deleteMode,
                  bool usbOnly);
    ~viewer_device() override;

    // Non-empty: shade-guide mode (the caller fills it before exec()).
    QVector<shade_guide> offeredGuides;

    const QList<QToolButton*>& deviceTiles() const { return tiles; }
    QTimer* rescan() const { return rescanTimer; }
    // The name the USB tile shows for the device's 25-byte name answer.
    static QString usbTileName(const QByteArray& answer);

public slots:
    void deviceDiscoverResponse(QString msg);
    void scanUSBDevices();
    void getListeFicheUSB();
    void getListeFicheWifi();

private:
    void removePlaceholder();
    void place(QToolButton* tile, int* row, int* column);
    void chooseShadeGuide();

    uint idFiche;
    uint idUser;
    uint idCloudSociete;
    QString nomSociete;
    uint idCloudUser;
    bool deleteMode;
    QTimer* rescanTimer = nullptr;
    usb_device* usb;
    wifi_device* wifi;
    QGridLayout grid;
    QList<QToolButton*> tiles;
    bool running = false;
};
