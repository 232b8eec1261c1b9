/*
 * Manages the four patient photos of a case, from import and display to removal. A slot number
 * from 1 to 4 ties together a byte array in memory, a button and a database entry; memory holds
 * the plain picture bytes, the database a compressed form. Photos come one at a time from a file
 * or as a set from the picker dialog. After a change the database, the button and the quota bar
 * are brought in line with the arrays.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "qmessageboxx.h"
#include "safepicture.h"
#include "sql_tools.h"
#include "viewer_img_ctx.h"

#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMenu>
#include <QPushButton>

namespace {

// Indexed by slot - 1, in the order of contextSlot and contextButton. The macro merely marks the
// texts for translation; tr() in showContextPhoto looks them up at display time.
const char* const kCaptions[4] = {
    QT_TRANSLATE_NOOP("fiche", "Visage"), QT_TRANSLATE_NOOP("fiche", "Sourire"),
    QT_TRANSLATE_NOOP("fiche", "Écarteur 1"), QT_TRANSLATE_NOOP("fiche", "Écarteur 2")};

// The stored form of a photo: qCompress level 9; no photo is the empty value (NULL).
QByteArray storedPhoto(const QByteArray& jpeg)
{
    // qCompress turns empty input into four zero bytes, not an empty array, so without this test
    // an empty slot would no longer be stored as the empty value.
    return jpeg.isEmpty() ? QByteArray() : qCompress(jpeg, 9);
}

void information(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text + QString(16, QLatin1Char(' ')));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

// Gives direct access to the member, so writing through the pointer changes the case itself.
// Outside 1 to 4 the result is null, and the callers here dereference it unchecked: they must pass
// a valid slot.
QByteArray* fiche::contextSlot(int slot)
{
    switch (slot) {
    case 1:
        return &contexte1;
    case 2:
        return &contexte2;
    case 3:
        return &contexte3;
    case 4:
        return &contexte4;
    default:
        return nullptr;
    }
}

// Must keep the same numbering as contextSlot, or a photo would appear on another photo's button.
QToolButton* fiche::contextButton(int slot) const
{
    switch (slot) {
    case 1:
        return ui->ContextBut_visage;
    case 2:
        return ui->contexteBut_sourire;
    case 3:
        return ui->contexteBut_ecart1;
    case 4:
        return ui->contexteBut_ecart2;
    default:
        return nullptr;
    }
}

// Result in Ko, counted on the uncompressed arrays: 512000 bytes in the slots take 500 Ko off the
// quota. It turns negative when the slots hold more than the quota, and openContextSlot then
// refuses further imports.
double fiche::contextImageFreeSize() const
{
    const double used =
        double(contexte1.size() + contexte2.size() + contexte3.size() + contexte4.size());
    return contextQuotaKo - used / 1024.0;
}

// The bar shows whole percents, cut and not rounded: if contextQuotaKo were 4096, 1048576 bytes
// would be 1024 Ko and show as 25.
void fiche::updateContextProgressBar()
{
    const double used =
        double(contexte1.size() + contexte2.size() + contexte3.size() + contexte4.size());
    // Above the range the bar keeps its value.
    ui->pbContextQuota->setValue(int(used / 1024.0 / contextQuotaKo * 100.0));
}

// Shows the photo of a slot on its button: as icon at the picture's own size or at the
// button's size; an empty slot shows the button's caption.
void fiche::showContextPhoto(int slot, bool pictureSize)
{
    QToolButton* b = contextButton(slot);
    const QByteArray* bytes = contextSlot(slot);
    if (bytes->isEmpty()) {
        b->setIcon(QIcon());
        b->setText(tr(kCaptions[slot - 1]));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return;
    }
    // A photo too large to decode shows an empty icon, as one that does not decode.
    const QImage picture = SafePicture::fromData(*bytes).image;
    b->setIcon(QIcon(QPixmap::fromImage(picture)));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(pictureSize ? picture.size() : b->size());
}

// Redraws from the arrays in memory without reading the database, so the slots must be filled
// beforehand.
void fiche::loadContextImages()
{
    for (int slot = 1; slot <= 4; ++slot)
        showContextPhoto(slot, false);
    updateContextProgressBar();
}

// Returns the chosen picture as JPEG bytes. An empty array stands for a cancelled choice as well
// as for a refused file; a refused file has already been explained to the user here, so the caller
// can simply stop.
QByteArray fiche::loadCustomContextImage()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Ouvrir fichier"), QString(),
                                                      tr("Images (*.png *.jpg)"));
    if (path.isEmpty())
        return QByteArray();
    // Sizes first, the file's and the picture's its header states; decoding last.
    QImageReader reader(path);
    const SafePicture::Header header = SafePicture::inspect(reader);
    if (header.verdict == SafePicture::Verdict::Unreadable) {
        information(tr("Information"), tr("Pas d'image valide selectionnée."));
        return QByteArray();
    }
    if (QFileInfo(path).size() > kMaxImportFileBytes
        || header.verdict == SafePicture::Verdict::TooLarge) {
        information(tr("Information"), tr("L'image selectionnée dépasse la taille limite."));
        return QByteArray();
    }
    const QImage picture = SafePicture::decode(reader, header).image;
    if (picture.isNull()) {
        information(tr("Information"), tr("Pas d'image valide selectionnée."));
        return QByteArray();
    }
    // Re-encoding gives PNG and JPG sources the same format in the slots. The encoded size can
    // differ from the file's, hence a second limit after the encoding.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    if (jpeg.size() > kMaxImportJpegBytes) {
        information(tr("Information"), tr("L'image selectionnée dépasse la taille limite."));
        return QByteArray();
    }
    return jpeg;
}

// One click has two meanings: a filled slot opens the viewer, an empty one starts an import. The
// filled branch returns in every case, so an existing photo is not replaced from here.
void fiche::openContextSlot(int slot)
{
    QByteArray* bytes = contextSlot(slot);
    if (!bytes->isEmpty()) {
        if (visualisation)
            return;
        if (imageViewer.loadFile(*bytes)) {
            imageViewer.show();
            imageViewer.scaleToWindow();
        }
        return;
    }
    // A new photo is accepted just while the case is at stage 0, not marked as sent and without a
    // cloud id.
    if (avancement != 0 || send != 0 || idCloudFiche != 0)
        return;
    const QByteArray jpeg = loadCustomContextImage();
    if (jpeg.isEmpty())
        return;
    // The integer division drops the started Ko: 2047 bytes count as 1.
    if (double(jpeg.size() / 1024) > contextImageFreeSize()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Attention"));
        box.setText(tr("La limite de %1Mo est atteinte. L'image ne peut être importée.")
                        .arg(QString::number(contextQuotaKo / 1024.0)));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    *bytes = jpeg;
    sqlTools->addContextImage(idFiche, storedPhoto(jpeg), slot);
    // The icon must have the picture's size before adjustSize, which fits the button to it;
    // resizeImages then works from the new button size.
    showContextPhoto(slot, true);
    ui->butDeleteContext->setVisible(true);
    contextButton(slot)->adjustSize();
    updateContextProgressBar();
    resizeImages();
}

void fiche::zoomContextImageVisage()
{
    openContextSlot(1);
}

void fiche::zoomContextImageSourire()
{
    openContextSlot(2);
}

void fiche::zoomContextImageEcarteur1()
{
    openContextSlot(3);
}

void fiche::zoomContextImageEcarteur2()
{
    openContextSlot(4);
}

// The slot is found by comparing sender() with the four buttons, so this has to run from a signal
// of one of them. Called directly it finds no slot and does nothing.
void fiche::showImageContextMenu(const QPoint&)
{
    int slot = 0;
    for (int s = 1; s <= 4; ++s)
        if (sender() == contextButton(s))
            slot = s;
    if (slot == 0)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("contextPhotoMenu"));
    QAction* open = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/oeil.png")), tr("Ouvrir"));
    QAction* remove =
        menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    remove->setEnabled(avancement == 0);
    // A dismissed menu returns null, which matches neither action.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == open) {
        openContextSlot(slot);
    } else if (chosen == remove) {
        contextSlot(slot)->clear();
        sqlTools->addContextImage(idFiche, QByteArray(), slot);
        // Redraws the four slots and the quota bar, so the emptied slot gets its caption back.
        loadContextImages();
    }
}

void fiche::deleteContext()
{
    if (contexte1.isEmpty() && contexte2.isEmpty() && contexte3.isEmpty() && contexte4.isEmpty())
        return;
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(tr("Vous êtes sur le point de supprimer les photos patient liées à cette fiche. Si "
                   "elles proviennent "
                   "de l'application mobile, elles seront irrécupérables."));
    box.addButton(tr("Annuler"), QMessageBox::RejectRole);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.exec();
    // Comparing with the Ok button makes closing the box by other means count as a refusal.
    if (box.clickedButton() != ok)
        return;
    // Memory and buttons are emptied first, then the database entries; the bar is computed from
    // the arrays, so it comes after the clearing.
    for (int slot = 1; slot <= 4; ++slot) {
        contextSlot(slot)->clear();
        showContextPhoto(slot, false);
    }
    for (int slot = 1; slot <= 4; ++slot)
        sqlTools->addContextImage(idFiche, QByteArray(), slot);
    ui->butDeleteContext->hide();
    updateContextProgressBar();
    resizeImages();
}

void fiche::openAppliDataFile()
{
    viewer_img_ctx picker(nullptr);
    // With the direct connection recieveImages runs inside the picker's emit, so the slots are
    // filled while the picker still exists and before exec() returns.
    QObject::connect(&picker, &viewer_img_ctx::sendImages, this, &fiche::recieveImages,
                     Qt::DirectConnection);
    if (picker.exec() != 0)
        ui->butDeleteContext->setVisible(true);
}

// Replaces the whole set. A list of two photos fills slots 1 and 2 and empties 3 and 4; entries
// after the fourth are ignored.
void fiche::recieveImages(QList<QByteArray> mListArray)
{
    for (int slot = 1; slot <= 4; ++slot) {
        const QByteArray entry = slot <= mListArray.size() ? mListArray.at(slot - 1) : QByteArray();
        *contextSlot(slot) = entry;
        // An empty photo of a set is stored as the compressed form of no bytes.
        sqlTools->addContextImage(idFiche, qCompress(entry, 9), slot);
        showContextPhoto(slot, true);
    }
    updateContextProgressBar();
    resizeImages();
}
