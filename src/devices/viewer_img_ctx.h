#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

class QListWidgetItem;
class Ui_viewer_img_ctx;

// "Application photo": picks one photo set received from the mobile app and hands its four
// photos (face, smile, two retractor views) to the case record; the chosen set's folder is
// removed from the photo library.
class viewer_img_ctx : public QDialog
{
    Q_OBJECT
public:
    explicit viewer_img_ctx(QWidget* parent = nullptr);
    ~viewer_img_ctx() override;

    Ui_viewer_img_ctx* form() const { return ui; }

signals:
    void sendImages(QList<QByteArray> images);

public slots:
    void loadContextImage(QListWidgetItem* myItem);
    void selectContextImage(QListWidgetItem* myItem);
    void addSelectedPhotoSet();

private:
    Ui_viewer_img_ctx* ui;
    QByteArray photoVisage;
    QByteArray photoGrosPlan;
    QByteArray photoEcarteur;
    QByteArray photoEcarteur2;
};
