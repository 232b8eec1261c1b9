// The comparison report: one A4 page per pair of neighbouring files (and the first against the
// last for three files), each rendered from a tree of ordinary widgets.

#include "comparatordialog.h"

#include "colortools.h"
#include "comparatorlabsliders.h"
#include "decimaltext.h"
#include "fonts.h"
#include "image.h"
#include "imageslider.h"
#include "societe.h"
#include "tovik_globals.h"
#include "tovikgroupbox.h"

#include <QDate>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Horizontal centre of each tab of the bleaching-guide picture, lightest first.
constexpr int kTabCentres[15] = {66,  110, 153, 197, 240, 284, 328, 371,
                                 415, 459, 502, 545, 589, 633, 678};

// Pixel position of a shade in the unscaled guide picture, by its index in the guide: index 2
// gives 153. An index outside the 15 entries gives 0.
int tabCentre(int index)
{
    return index >= 0 && index < 15 ? kTabCentres[index] : 0;
}

// The aspect ratio is kept, so the result can be smaller than w x h in one direction.
QPixmap scaledPixmap(const QString& resource, int w, int h)
{
    return QPixmap(resource).scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Asks for the patient's name and the target file, then draws the pages one after the other with a
// single painter on one PDF writer. patientName, pageCount and currentPage are members because
// generateReportPage reads them for the page's text. Leaving either dialog ends the export before
// any file is touched.
void ComparatorDialog::generatePdf()
{
    // A page compares two files, so a single one gives no report.
    if (files.size() < 2)
        return;

    QInputDialog nameDialog(this);
    nameDialog.setWindowTitle(tr("Nom du patient"));
    nameDialog.setLabelText(tr("Entrez le nom du patient"));
    nameDialog.setTextValue(QString());
    // Wide enough for its title and a patient's full name (the dialog's own layout sets its
    // minimum from its children).
    if (auto* field = nameDialog.findChild<QLineEdit*>())
        field->setMinimumWidth(280);
    if (nameDialog.exec() != QDialog::Accepted)
        return;
    patientName = nameDialog.textValue();

    const int n = files.size();
    // Two files give one page. Three give the neighbours 1-2 and 2-3 plus the pair 1-3, so three
    // pages: the page count equals the file count from three on.
    pageCount = n >= 3 ? n : 1;
    currentPage = 1;

    QFileDialog saveDialog(
        this, tr("Export PDF"),
        QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0)
            + QStringLiteral("/CHROMALYNE/"),
        QStringLiteral("PDF files (*.pdf)"));
    saveDialog.setAcceptMode(QFileDialog::AcceptSave);
    // A bare name becomes a PDF file that the desktop knows how to open; the dialog then also
    // asks before it replaces an existing report of that name.
    saveDialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (saveDialog.exec() != QDialog::Accepted)
        return;
    QString path = saveDialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;
    // The dialog adds its default suffix only to a name that has none; a name such as "report.v2"
    // gets its ending here and becomes "report.v2.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");

    // Removing the old file first shows whether it can be replaced, before any page is built.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QMessageBox::critical(
            this, tr("Erreur"),
            tr("Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans "
               "un autre programme, ou vous ne disposez pas des droits suffisants."),
            QMessageBox::Ok);
        return;
    }

    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    // The page is laid out 800 units wide. Times 3 this makes 2400 dots, or 8 inches at 300 dpi,
    // which fits the 8.27 inches of an A4 sheet. The root width, the resolution and this factor
    // must change together.
    painter.scale(3, 3);
    for (int i = 1; i < n; ++i) {
        // The writer starts with its first page open, so a new one is needed only from the second
        // pair on.
        if (i > 1)
            writer.newPage();
        generateReportPage(files[i - 1], files[i], painter);
        ++currentPage;
    }
    // After the loop currentPage already holds the number of this last page: with three files it
    // went from 1 to 3.
    if (n >= 3) {
        writer.newPage();
        generateReportPage(files.first(), files.last(), painter);
    }
    // The PDF is completed only when painting ends, so reading the file again and opening it must
    // come after this.
    painter.end();
    // A failure here is only logged; the report is still opened.
    if (!Fonts::restoreEmojiText(path))
        qWarning() << "Comparator : emoji without their text in" << path;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Calculates the zone values of both files, builds the page as a tree of widgets that is never
// shown, and renders that tree through the painter at the start of the current page. The first
// file is green and on the left, the second red and on the right, throughout the page.
void ComparatorDialog::generateReportPage(const FileInfoStruct& file1, const FileInfoStruct& file2,
                                          QPainter& painter)
{
    const QVector<QGraphicsItem*> items1 = zoneItems(file1);
    const QVector<QGraphicsItem*> items2 = zoneItems(file2);
    // Zones are paired by their rank in the two scenes, so both need the same number and at least
    // one; otherwise nothing is drawn. Leaving here, before the widget tree exists, leaves nothing
    // to release.
    if (items1.size() != items2.size() || items1.isEmpty())
        return;
    const QVector<ComparatorZoneValues> zones1 = calculateZonesValues(file1.data, items1);
    const QVector<ComparatorZoneValues> zones2 = calculateZonesValues(file2.data, items2);

    shade_guide guide;
    if (selectedShadeGuide >= 0 && selectedShadeGuide < imageAnalyse->teintiers.size())
        guide = imageAnalyse->teintiers[selectedShadeGuide];
    // The guide's name alone decides: it selects the report title and whether the section with the
    // guide picture appears.
    const bool bleaching = guide.name.contains(QStringLiteral("Bleachedguide"), Qt::CaseSensitive);

    // One zone covers the whole tooth and three split it from the neck to the edge; any other
    // count leaves the text empty.
    const QString zoneText = zones1.size() == 1   ? tr("Global")
                             : zones1.size() == 3 ? tr("Cervical - Milieu - Incisal")
                                                  : QString();
    // Positions count from 0, the page from 1, so the numbers match the "Acquisition" captions in
    // the window.
    const QString number1 = QString::number(file1.position + 1);
    const QString number2 = QString::number(file2.position + 1);

    // Builds the picture path from the zone and a colour: "Zone 2" with "Green" gives
    // ":/Icon/icon/zone2Green.png". The names are compared in their translated form, so the zones
    // must be named with the same texts; an unknown name gives a label without a picture.
    const auto zoneIcon = [](const QString& zoneName, const char* colour) {
        QString stem;
        if (zoneName == tr("Global"))
            stem = QStringLiteral("zoneGlobal");
        else if (zoneName == tr("Zone 1"))
            stem = QStringLiteral("zone1");
        else if (zoneName == tr("Zone 2"))
            stem = QStringLiteral("zone2");
        else if (zoneName == tr("Zone 3"))
            stem = QStringLiteral("zone3");
        auto* label = new QLabel();
        if (!stem.isEmpty())
            label->setPixmap(scaledPixmap(QStringLiteral(":/Icon/icon/") + stem
                                              + QLatin1String(colour) + QStringLiteral(".png"),
                                          25, 25));
        return label;
    };
    // For texts from outside, such as names and addresses: a QLabel would otherwise guess the
    // format and could read them as markup.
    const auto plain = [](const QString& text) {
        auto* label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        return label;
    };

    auto* root = new QWidget();
    root->setFixedWidth(800);
    root->setStyleSheet(QStringLiteral("QWidget {   background: white;}"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setSpacing(16);
    rootLayout->setAlignment(Qt::AlignCenter);

    // 1. Header band.
    auto* header = new QWidget();
    header->setStyleSheet(
        QStringLiteral("background: rgb(0, 175, 209); color: white; font-size: 18px;"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(2, 2, 2, 2);
    auto* title = new QLabel(bleaching ? tr("Rapport d’éclaircissement")
                                       : tr("Rapport comparateur de teinte"));
    title->setStyleSheet(QStringLiteral("QLabel {margin-left: 16px;}"));
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    auto* logo = new QLabel();
    logo->setPixmap(
        QPixmap::fromImage(QImage(QStringLiteral(":/BackGround/images/Background/qy_logo.png"))
                               .scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    headerLayout->addWidget(logo);
    rootLayout->addWidget(header);

    // 2. Company and patient.
    auto* info = new QWidget();
    info->setObjectName(QStringLiteral("qwInfoWidget"));
    info->setStyleSheet(
        QStringLiteral("#qwInfoWidget {border: 1px solid rgb(0, 175, 209);} QWidget "
                       "{background: transparent;} QLabel {margin-left: 12px;}"));
    auto* infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    auto* company = new QVBoxLayout();
    company->setContentsMargins(4, 4, 4, 4);
    // Without a company object its column stays empty and the patient's data is still printed.
    if (soc) {
        company->addWidget(plain(soc->nom));
        company->addWidget(
            plain(QStringList{soc->adresse, soc->code_postal, soc->ville}.join(QLatin1Char(' '))));
        company->addWidget(plain(soc->pays));
    }
    auto* patient = new QVBoxLayout();
    patient->setContentsMargins(4, 4, 4, 4);
    patient->addWidget(plain(patientName));
    patient->addWidget(
        plain(tr("Date: ") + QDate::currentDate().toString(Tovik_Globals::DATE_FORMAT)));
    patient->addWidget(plain(tr("Page: %1/%2").arg(currentPage).arg(pageCount)));
    infoLayout->addLayout(company);
    infoLayout->addLayout(patient);
    rootLayout->addWidget(info);

    // 3. Photos.
    auto* photos = new QHBoxLayout();
    photos->setContentsMargins(0, 0, 0, 0);
    const FileInfoStruct* pair[2] = {&file1, &file2};
    for (int f = 0; f < 2; ++f) {
        const Tovik_Globals::FileData& d = pair[f]->data;
        auto* box =
            new TovikGroupBox(tr("Acquisition %1\nDate: %2")
                                  .arg(pair[f]->position + 1)
                                  .arg(d.date_creation.toString(Tovik_Globals::DATE_FORMAT)),
                              new QHBoxLayout());
        auto* photo = new QLabel();
        photo->setMargin(8);
        photo->setAlignment(Qt::AlignCenter);
        photo->setPixmap(QPixmap::fromImage(
            d.photo.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        box->addWidget(photo);
        // Each photo carries its file's colour in the outer top corner, green for the first and
        // red for the second, as the zone icons and pointers do further down.
        photo->setStyleSheet(
            f == 0 ? QStringLiteral(
                "background: url(:/Icon/icon/zoneCornerGreen.png) no-repeat top left;")
                   : QStringLiteral(
                       "background: url(:/Icon/icon/zoneCornerRed.png) no-repeat top right;"));
        photos->addWidget(box);
    }
    rootLayout->addLayout(photos);

    // 4. Bleaching guide with a pointer above the best shade of each file.
    if (bleaching) {
        QImage picture(QStringLiteral(":/Icon/icon/zoneBleachedGuide.png"));
        // The pointers stand for one zone only: the middle one of three (index 1) or the single
        // one (index 0). With any other count the index is -1 and the guide picture stays
        // unmarked.
        const int zoneIndex = zones1.size() == 3 ? 1 : zones1.size() == 1 ? 0 : -1;
        // Looks a shade up by its exact name and gives -1 when the guide has none such; if a name
        // occurs twice, the last one counts.
        const auto shadeIndex = [&guide](const QString& name) {
            int found = -1;
            for (int i = 0; i < guide.shades.size(); ++i)
                if (guide.shades[i].name == name)
                    found = i;
            return found;
        };
        if (zoneIndex >= 0 && zoneIndex < zones2.size() && !picture.isNull()) {
            const int index1 = shadeIndex(zones1[zoneIndex].shadeName);
            const int index2 = shadeIndex(zones2[zoneIndex].shadeName);
            // The pointers are drawn only if both shades are in the guide, so the picture never
            // shows one file without the other.
            if (index1 >= 0 && index2 >= 0) {
                QPainter p(&picture);
                QFont font = p.font();
                font.setPointSize(16);
                p.setFont(font);
                // Centres a text 75 wide and a pointer 20 wide below it on x: for x = 153 the text
                // starts at 116 and the pointer at 143.
                const auto mark = [&p](int x, const QString& text, const QString& icon) {
                    p.drawText(QRect(x - 37, 10, 75, 50), Qt::AlignCenter, text);
                    const QPixmap pointer =
                        QPixmap(icon).scaled(20, 45, Qt::KeepAspectRatio, Qt::FastTransformation);
                    p.drawPixmap(QRect(x - 10, 60, 20, 35), pointer);
                };
                // Two marks on the same tab would cover each other, so equal shades share one
                // two-coloured pointer with a text such as "1 - 2".
                if (index1 == index2) {
                    mark(tabCentre(index1), QStringLiteral("%1 - %2").arg(number1, number2),
                         QStringLiteral(":/Icon/icon/zonePointerDownGreenRed.png"));
                } else {
                    mark(tabCentre(index1), number1,
                         QStringLiteral(":/Icon/icon/zonePointerDownGreen.png"));
                    mark(tabCentre(index2), number2,
                         QStringLiteral(":/Icon/icon/zonePointerDownRed.png"));
                }
                p.end();
            }
        }
        auto* box = new TovikGroupBox(tr("VITA Bleachedguide 3D-MASTER®"), new QVBoxLayout());
        auto* label = new QLabel();
        label->setAlignment(Qt::AlignCenter);
        // Scaled only after the marks are drawn, because the tab centres are pixels of the picture
        // in its original size.
        label->setPixmap(QPixmap::fromImage(
            picture.scaled(500, 168, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        box->addWidget(label);
        rootLayout->addWidget(box);
    }

    // 5. Best shades of both files around a slider between their photos.
    auto* comparison =
        new TovikGroupBox(tr("Rapport comparatif (%1)").arg(zoneText), new QVBoxLayout());
    auto* guideLine = new QWidget();
    auto* guideLayout = new QHBoxLayout(guideLine);
    auto* guideIcon = new QLabel();
    guideIcon->setFixedSize(35, 25);
    guideIcon->setAlignment(Qt::AlignCenter);
    guideIcon->setPixmap(scaledPixmap(QStringLiteral(":/Icon/icon/teintier2.png"), 25, 25));
    guideLayout->addWidget(guideIcon);
    guideLayout->addWidget(plain(guide.name));
    comparison->addWidget(guideLine);

    auto* sliderRow = new QWidget();
    auto* sliderLayout = new QHBoxLayout(sliderRow);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    auto* grid1 = new QGridLayout();
    grid1->setAlignment(Qt::AlignCenter);
    auto* grid2 = new QGridLayout();
    grid2->setAlignment(Qt::AlignCenter);
    // One row per zone, with the icons on the outside and the shade names next to the slider. Both
    // icons take the name from the first file, as zones of the same rank form a pair.
    for (int i = 0; i < zones1.size(); ++i) {
        grid1->addWidget(zoneIcon(zones1[i].zoneName, "Green"), i, 0);
        grid1->addWidget(plain(zones1[i].shadeName), i, 1);
        grid2->addWidget(plain(zones2.value(i).shadeName), i, 0);
        grid2->addWidget(zoneIcon(zones1[i].zoneName, "Red"), i, 1);
    }
    auto* slider = new ImageSlider();
    slider->setMargin(8);
    slider->setFixedSize(200, 200);
    slider->setImages(file1.data.photo, file2.data.photo);
    sliderLayout->addLayout(grid1);
    sliderLayout->addWidget(slider);
    sliderLayout->addLayout(grid2);
    comparison->addWidget(sliderRow);
    rootLayout->addWidget(comparison);

    // 6. Colour difference and scales per zone.
    auto* analysisLayout = new QHBoxLayout();
    analysisLayout->setContentsMargins(8, 8, 8, 8);
    auto* analysis = new TovikGroupBox(tr("Rapport d'analyses colorimétriques (%1)").arg(zoneText),
                                       analysisLayout);
    analysisLayout->addStretch();
    ColorTools colours;
    for (int i = 0; i < zones1.size(); ++i) {
        const ComparatorZoneValues& z1 = zones1[i];
        // value(i) gives default values where an index access would be invalid, should the second
        // list be shorter.
        const ComparatorZoneValues z2 = zones2.value(i);
        const float dE = colours.deltaE(z2.L, z2.a, z2.b, z1.L, z1.a, z1.b);
        auto* column = new QWidget();
        auto* columnLayout = new QVBoxLayout(column);
        auto* deltaLine = new QWidget();
        auto* deltaLayout = new QHBoxLayout(deltaLine);
        deltaLayout->setContentsMargins(0, 0, 0, 0);
        deltaLayout->addWidget(zoneIcon(z1.zoneName, "Blue"));
        deltaLayout->addWidget(
            new QLabel(QStringLiteral("ΔE= %1").arg(DecimalText::oneDecimal(double(dE)))));
        deltaLayout->addStretch();
        // As wide as the sliders below it, so the line and the scales align.
        deltaLine->setFixedWidth(ComparatorLabSliders::Width);
        columnLayout->addWidget(deltaLine);
        auto* sliders = new ComparatorLabSliders();
        // The differences are second file minus first: L going from 70 to 73 shows +3, so a
        // positive value means the second file is lighter. The a and b values follow the same
        // direction.
        sliders->setValues(number1, number2, z2.L - z1.L, z2.a - z1.a, z2.b - z1.b);
        columnLayout->addWidget(sliders);
        analysis->addWidget(column);
    }
    analysisLayout->addStretch();
    rootLayout->addWidget(analysis);

    // Drawn into a PDF: letters without ligatures, so that its text reads as written. The style
    // sheets give every widget a font of its own, so each one gets the print font's hints.
    root->ensurePolished();
    root->setFont(Fonts::printFont(root->font()));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Polishing applies the style sheet to the widget's font first; read before that, the font
        // would miss sizes such as the header's 18 px.
        w->ensurePolished();
        w->setFont(Fonts::printFont(w->font()));
    }
    // The root is never shown, so no show event lays it out. This call does, and it comes after
    // the fonts because they change the sizes the layout asks for.
    root->adjustSize();
    // Drawing the children paints the whole tree at once, each widget with its own painting code,
    // the image sliders included.
    root->render(&painter, QPoint(0, 0), QRegion(),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The root has no parent, so it has to be released here, and all the page's widgets go with
    // it.
    root->deleteLater();
}
