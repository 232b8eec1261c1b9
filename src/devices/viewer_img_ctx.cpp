/*
 * Fills a list with the entries of the mobile app's photo folder, previews the four pictures of a
 * clicked entry and, once confirmed, passes them on as JPEG bytes. A click runs loadContextImage,
 * which fills the four byte arrays and unlocks the add button; a double click or that button leads
 * to selectContextImage. That method asks for confirmation, loads the set again, removes its
 * folder, emits sendImages and accepts the dialog. The byte arrays carry the photos from loading
 * to hand-over, so loading has to come before removal.
 */
#include "viewer_img_ctx.h"

#include "mobileappserver.h"
#include "viewer_img_ctx_form.h"

#include "qmessageboxx.h"
#include "safepath.h"
#include "safepicture.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPushButton>

// Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initMobileAppResources()
{
    Q_INIT_RESOURCE(mobileapp);
}

namespace {

const char* const ICON = ":/Icon/icon/gsm.png";

// The folder of a listed set, when it is a real folder directly inside the photo library
// (never a link, never outside it).
QString setFolder(const QString& itemText, bool* isRealFolder)
{
    const QString base = MobileAppServer::DEFAULT_PATH();
    *isRealFolder = false;
    const auto joined = SafePath::join(base, itemText);
    if (!joined)
        return QString();
    const QFileInfo info(*joined);
    // isDir() follows links, so a link to a folder would pass it; the separate link test catches
    // it before canonicalFilePath() resolves the link away.
    if (info.isSymLink() || !info.isDir())
        return *joined;
    const QString realBase = QFileInfo(base).canonicalFilePath();
    // Comparing canonical paths admits direct children only: under /data/photos, "set_01" has the
    // parent /data/photos and passes, while "a/b" has /data/photos/a and does not.
    const QString realFolder = info.canonicalFilePath();
    *isRealFolder = !realBase.isEmpty() && QFileInfo(realFolder).path() == realBase;
    return *joined;
}

} // namespace

viewer_img_ctx::viewer_img_ctx(QWidget* parent) : QDialog(parent), ui(new Ui_viewer_img_ctx)
{
    initMobileAppResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowIcon(QIcon(QString::fromLatin1(ICON)));
    setWindowTitle(tr("Application photo"));
    setMaximumWidth(400);
    ui->listAppliData->setWordWrap(true);

    const QDir library(MobileAppServer::DEFAULT_PATH());
    const QFileInfoList entries = library.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.size() <= 5)
            continue;
        // The list owns the item and count() already includes it, so the second, fourth and later
        // even rows get the grey background.
        auto* item = new QListWidgetItem(name, ui->listAppliData);
        if (ui->listAppliData->count() % 2 == 0)
            item->setBackground(QColor(200, 200, 200));
    }
    if (ui->listAppliData->count() == 0) {
        // The message is an ordinary list item; disabling the list below keeps it from being
        // clicked and taken for a folder name.
        ui->listAppliData->addItem(
            tr("Aucune photo patient provenant de l'application mobile n'est disponible."));
        ui->widget->hide();
        ui->widget->resize(0, 0);
        ui->listAppliData->setEnabled(false);
    }

    connect(ui->listAppliData, &QListWidget::itemClicked, this, &viewer_img_ctx::loadContextImage);
    connect(ui->listAppliData, &QListWidget::itemDoubleClicked, this,
            &viewer_img_ctx::selectContextImage);
    connect(ui->pbAdd, &QPushButton::clicked, this, [this]() { addSelectedPhotoSet(); });
    // Replaces the whole flag set, so a hint that must survive has to be listed here.
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    ui->pbAdd->setStyleSheet(QStringLiteral("QPushButton:disabled {color: grey}"));
    ui->pbAdd->setEnabled(false);
}

viewer_img_ctx::~viewer_img_ctx()
{
    done(QDialog::Rejected);
    // Frees only the structure of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void viewer_img_ctx::loadContextImage(QListWidgetItem* myItem)
{
    if (!myItem)
        return;
    const QString folder = MobileAppServer::DEFAULT_PATH() + myItem->text();
    struct Slot
    {
        const char* file;
        QByteArray* bytes;
        QLabel* preview;
    };
    const Slot sets[] = {
        {"/VISAGE.jpg", &photoVisage, ui->imgVisage},
        {"/GROSPLAN.jpg", &photoGrosPlan, ui->imgSourir},
        {"/ECARTEUR.jpg", &photoEcarteur, ui->imeEcart1},
        {"/ECARTEUR2.jpg", &photoEcarteur2, ui->imgEcart2},
    };
    for (const Slot& slot : sets) {
        QImageReader reader(folder + QString::fromLatin1(slot.file));
        // Asks for the stored orientation to be applied to the pixels, so that the preview and the
        // re-encoded JPEG agree.
        reader.setAutoTransform(true);
        // Whatever lies in the folder is read; a picture too large counts as unreadable.
        const QImage picture = SafePicture::read(reader).image;
        if (picture.isNull()) {
            // Both are emptied so that a photo of the previously loaded set cannot stay behind
            // under this one.
            slot.bytes->clear();
            slot.preview->clear();
            continue;
        }
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        *slot.bytes = encoded;
        slot.preview->setPixmap(QPixmap::fromImage(picture).scaled(
            slot.preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    ui->pbAdd->setEnabled(true);
}

void viewer_img_ctx::selectContextImage(QListWidgetItem* myItem)
{
    if (!myItem)
        return;
    qmessageboxx box;
    box.setWindowIcon(QIcon(QString::fromLatin1(ICON)));
    box.setWindowTitle(tr("Validation"));
    box.setText(tr("Ces photos seront associées à la fiche en cours et supprimées définitivement "
                   "de la bibliothèque photos."));
    box.addButton(tr("Annuler"), QMessageBox::RejectRole);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.exec();
    // Closing the box by any other means than Ok leaves the folder and the dialog as they were.
    if (box.clickedButton() != ok)
        return;

    // The photos handed on are always those of the set being confirmed, whatever was
    // previewed last (the selection may have moved by keyboard since).
    loadContextImage(myItem);
    bool isRealFolder = false;
    const QString folder = setFolder(myItem->text(), &isRealFolder);
    // The photos are already in memory here, so a failed or partial removal is only logged and the
    // hand-over still takes place.
    if (isRealFolder && !QDir(folder).removeRecursively())
        qWarning().noquote() << "Photo folder not fully removed: " + folder;
    // The order is fixed and an unreadable photo stays as an empty array, so the position tells
    // the receiver which view it holds.
    emit sendImages({photoVisage, photoGrosPlan, photoEcarteur, photoEcarteur2});
    accept();
}

void viewer_img_ctx::addSelectedPhotoSet()
{
    const QList<QListWidgetItem*> selected = ui->listAppliData->selectedItems();
    if (!selected.isEmpty())
        selectContextImage(selected.first());
}
