/*
 * Draws a case as an A4 order and delivers it on a printer, as an archived PDF, as bytes for a
 * mail or as an exported file. The PDF methods prepare the target's format and file name, then
 * call printCommandeComplete, which opens the painter, draws the order, analysis and photo pages,
 * closes the painter and lets finishPdf complete the file. Positions are fixed device pixels, so
 * they hold only with the page setup made in begin. The texts come from one list read by index,
 * and a failed page ends the job with false.
 */
#include "printer.h"

#include "adjointe.h"
#include "conjointe.h"
#include "datastreamlists.h"
#include "fiche.h"
#include "fonts.h"
#include "image.h"
#include "orderlist.h"
#include "safepath.h"
#include "safepicture.h"
#include "sql_tools.h"
#include "toothselectionwidget.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextOption>

const char* const printer::kBackgroundResource = ":/BackGround/images/Background/PDF_Page.png";
const char* const printer::kMakerAddress = "www.chromalyne.com";

namespace {

// Scales up as well as down and keeps the proportions: a 400 by 200 picture asked to fit 500 by
// 500 becomes 500 by 250. A null picture stays null, which callers use to draw nothing.
QImage fit(const QImage& picture, int w, int h, Qt::TransformationMode mode)
{
    if (picture.isNull())
        return QImage();
    return picture.scaled(w, h, Qt::KeepAspectRatio, mode);
}

// The point is the top left corner of the scaled picture; a picture narrower or lower than its box
// is not centred in it.
void drawFitted(QPainter* painter, int x, int y, const QImage& picture, int w, int h,
                Qt::TransformationMode mode)
{
    const QImage scaled = fit(picture, w, h, mode);
    if (!scaled.isNull())
        painter->drawImage(QPoint(x, y), scaled);
}

const QImage& background()
{
    // Loaded at the first page and kept for the life of the process, since each page draws it
    // again.
    static const QImage page(QString::fromLatin1(printer::kBackgroundResource));
    return page;
}

// One folder name below the archive: the cleaned text in decomposed form, without control
// characters, leading dots or excess length, so that no name can climb out of its parent,
// hide itself or exceed what a file system takes.
QString archiveComponent(QString text, int maxChars)
{
    // May return an empty text, for instance for a name made of dots and spaces; archiveFilePath
    // then puts a fixed wording in its place.
    Tovik_Globals::removeUnwantedCharacters(text);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('_');
    // Decomposing comes before the length limit, so the limit counts the form that is really used:
    // an accented letter counts as two characters or more.
    text = text.trimmed().normalized(QString::NormalizationForm_D);
    while (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    text = text.trimmed();
    // The cut can fall just after a space, hence the second trim: folder names ending in a space
    // cause trouble on Windows.
    if (text.size() > maxChars)
        text = text.left(maxChars).trimmed();
    return text;
}

bool isInside(const QString& path, const QString& folder)
{
    // The added slash makes the test stop at a whole folder name: a file under "12" is inside
    // "12", one under "123" is not. cleanPath resolves ".." in the text first, so a path cannot
    // pass by its beginning alone.
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(root);
}

// Archive names go to the second: two records of the same patient archived within one second
// (an automatic export run) would share one. The archive is often the last copy of a shipped
// record, so a taken name gets a number instead of being replaced; the name is taken by
// creating the file exclusively, so that no other copy can take it meanwhile.
QString reserveArchiveFile(const QString& file)
{
    // completeBaseName removes the last suffix alone, so dots within a patient's name survive.
    const QFileInfo info(file);
    return SafePath::createFree(
        info.absolutePath(), info.completeBaseName(),
        [](int n) {
            // The plain name comes first and the next candidate is " (2).pdf", because n starts at
            // 0 and the first copy counts as number one.
            return n == 0 ? QStringLiteral(".pdf") : QStringLiteral(" (%1).pdf").arg(n + 1);
        },
        999);
}

} // namespace

// The object owns m_printer until the destructor. It starts in native format, and the PDF methods
// put it back there when they finish.
printer::printer()
{
    updateArchivePath();
    m_printer = new QPrinter(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setFullPage(true);
}

printer::~printer()
{
    delete m_printer;
}

QString printer::defaultArchivePath()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QDir::homePath() : docs.first())
           + QStringLiteral("/CHROMALYNE/Archives");
}

// The stored folder is used only while it exists and can be written to. The setting itself is not
// changed, so a network folder that was absent is taken again at the next call once it is back.
void printer::updateArchivePath()
{
    QSettings settings;
    const QVariant stored = settings.value(QStringLiteral("archivePath"));
    const QString path = stored.toString();
    const QFileInfo info(path);
    if (stored.isValid() && !path.isEmpty() && info.isDir() && info.isWritable())
        m_archivePath = path;
    else
        m_archivePath = defaultArchivePath();
    // A failure is only logged here, since printArchive creates the whole path before it writes.
    if (!QFileInfo(m_archivePath).isDir() && !QDir().mkdir(m_archivePath))
        qWarning() << "printer : archive folder cannot be created:" << m_archivePath;
}

void printer::setOutputNativeFormat()
{
    m_printer->setOutputFormat(QPrinter::NativeFormat);
}

// Acts on m_printer alone. The PDF methods also set the format on their target, which may be a
// different printer.
void printer::setOutputPdfFormat()
{
    m_printer->setOutputFormat(QPrinter::PdfFormat);
}

// The size is given in pixels and not in points, to match the pixel positions used on the page.
QFont printer::pageFont(int weight)
{
    QFont font = Fonts::printFont(QApplication::font());
    font.setPixelSize(kPagePixelSize);
    font.setWeight(weight);
    return font;
}

// Page size, margins and resolution are set before the painter opens, because a printer does not
// take a new resolution reliably once painting has begun. Without kResolution the fixed positions
// of the drawing code would land elsewhere on the sheet.
bool printer::begin(QPainter* painter, QPrinter* target)
{
    target->setPageSize(QPageSize(QPageSize::A4));
    target->setFullPage(true);
    target->setResolution(kResolution);
    if (!painter->begin(target)) {
        qWarning() << "printer : the painter cannot open its device" << target->outputFileName();
        return false;
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    return true;
}

// ---- Page base ------------------------------------------------------------------------------

void printer::printBasePage(QPainter* m_painter, QPrinter* target, fiche* mFiche, bool sendName)
{
    // Needs a painter already active on the target, and leaves closing it to the caller.
    drawBasePage(m_painter, target, mFiche, sendName, mFiche->infoPrinterCommande());
}

// Draws what all pages share: background, addresses, dates, patient data and footer. The list is
// read with value(), so a missing entry gives an empty text instead of an access outside the list.
void printer::drawBasePage(QPainter* p, QPrinter* target, fiche* f, bool sendName,
                           const QStringList& info)
{
    const QRect paper = target->paperRect(QPrinter::DevicePixel).toRect();
    const int W = paper.width();
    const int H = paper.height();
    const QTextOption plain;
    QFont font = Fonts::printFont(p->font());
    font.setPixelSize(kPagePixelSize);
    p->setPen(QPen(Qt::black));

    // Stretched to the paper less 150 pixels each way and drawn first, as everything after it is
    // painted on top.
    p->drawImage(QRect(30, 30, W - 150, H - 150), background());

    font.setWeight(QFont::Bold);
    p->setFont(font);
    p->drawText(QRectF(175, 250, 1000, 250), info.value(3), plain);
    p->drawText(QRectF(1230, 250, 1000, 1000), info.value(9), plain);
    font.setWeight(QFont::Normal);
    p->setFont(font);
    p->drawText(QRectF(175, 300, 1000, 250), info.value(4), plain);
    p->drawText(QRectF(1230, 300, 1000, 250), info.value(10), plain);
    // The four texts are passed in one arg call, which replaces them in a single pass. With
    // chained calls a "%1" typed in an address would be taken for a placeholder.
    const QString block = QStringLiteral("%1\n%2 %3\n%4");
    p->drawText(QRectF(175, 500, 1000, 1000),
                block.arg(info.value(5), info.value(6), info.value(7), info.value(8)), plain);
    p->drawText(QRectF(1230, 500, 1000, 1000),
                block.arg(info.value(11), info.value(12), info.value(13), info.value(14)), plain);

    font.setWeight(QFont::Bold);
    p->setFont(font);
    p->drawText(QPoint(175, 940), tr("Date de livraison :"));
    font.setWeight(QFont::Normal);
    p->setFont(font);
    p->drawText(QPoint(600, 940),
                f->dateDeliver.toLocalTime().toString(Tovik_Globals::DATE_FORMAT));

    font.setWeight(QFont::Bold);
    p->setFont(font);
    // Entry 19 takes precedence as order number; the local case number is used when it is empty.
    const QString number = info.value(19).isEmpty() ? QString::number(f->idFiche) : info.value(19);
    p->drawText(QPoint(1230, 940), tr("Bon de commande N° ") + number);

    // This switch is the only thing that keeps the patient's name off the page; gender and age
    // below do not depend on it.
    if (sendName) {
        font.setWeight(QFont::Bold);
        p->setFont(font);
        p->drawText(QPoint(175, 1075), tr("Patient :"));
        font.setWeight(QFont::Normal);
        p->setFont(font);
        p->drawText(QRectF(600, 1033, 600, 50), QStringLiteral("%1 %2").arg(f->prenom, f->nom),
                    plain);
    }
    if (f->sexe != 0 && !info.value(1).isEmpty()) {
        font.setWeight(QFont::Bold);
        p->setFont(font);
        p->drawText(QPoint(175, 1125), tr("Genre :"));
        font.setWeight(QFont::Normal);
        p->setFont(font);
        p->drawText(QPoint(600, 1125), info.value(1));
    }
    if (info.value(2) != QLatin1String("0")) {
        font.setWeight(QFont::Bold);
        p->setFont(font);
        p->drawText(QPoint(175, 1175), tr("Âge :"));
        font.setWeight(QFont::Normal);
        p->setFont(font);
        p->drawText(QPoint(600, 1175), info.value(2));
    }
    if (!f->isCustomCommand() && f->dentProduction != 0) {
        font.setWeight(QFont::Bold);
        p->setFont(font);
        p->drawText(QPoint(1230, 1075), tr("Type de commande  :"));
        font.setWeight(QFont::Normal);
        p->setFont(font);
        p->drawText(QPoint(1325, 1125), f->typeCommandeString());
    }

    // The footer uses a copy of the font, so that the page font can be put back below.
    QFont footer = font;
    footer.setWeight(QFont::Normal);
    footer.setPixelSize(kFooterPixelSize);
    footer.setItalic(true);
    p->setFont(footer);
    p->setPen(QPen(Qt::gray));
    p->drawText(QRect(127, 3350, 2000, 60), Qt::AlignLeft | Qt::TextSingleLine,
                tr("Cette commande a été réalisée à l'aide du système Chromalyne™. Plus "
                   "d'informations sur ")
                    + QStringLiteral("'%1'.").arg(QLatin1String(kMakerAddress)));
    // Callers go on drawing with the painter as this method leaves it; drawAnalysis takes its font
    // from there. Without these two lines its texts would come out grey, small and italic.
    p->setPen(QPen(Qt::black));
    p->setFont(font);
}

// A fresh page is blank, so the common base is drawn again at once. On false the caller has to
// stop, or it would draw over the page before.
bool printer::newPage(QPainter* p, QPrinter* target, fiche* f, bool sendName,
                      const QStringList& info)
{
    if (!target->newPage()) {
        qWarning() << "printer : no new page on" << target->outputFileName();
        return false;
    }
    drawBasePage(p, target, f, sendName, info);
    return true;
}

// ---- Order pages ----------------------------------------------------------------------------

void printer::printBaseCommande(QPainter* m_painter, QPrinter* target, fiche* mFiche, bool sendName)
{
    drawCommande(m_painter, target, mFiche, sendName, mFiche->infoPrinterCommande());
}

namespace {

// The order form as the lab reads it: built off screen, filled from the stored list, grabbed.
QImage grabOrderForm(const QStringList& list, int code)
{
    // Codes 2 and 22 build the form of adjointe, and any other value, -1 for a missing list
    // included, that of conjointe. Codes 1 and 2 show the complete form, the others the minimum
    // one. It creates widgets and therefore has to run in the GUI thread.
    QWidget* form = nullptr;
    if (code == 2 || code == 22) {
        auto* removable = new adjointe(nullptr);
        removable->setStyleSheet(QString());
        QPalette palette = removable->palette();
        palette.setBrush(QPalette::All, QPalette::Window,
                         QBrush(Qt::transparent, Qt::SolidPattern));
        removable->setPalette(palette);
        removable->setAutoFillBackground(true);
        removable->fromStringList(list);
        if (code == 2)
            removable->setComplete();
        else
            removable->setMinimum();
        removable->setFixedSize(618, 520);
        removable->hideForPrint();
        form = removable;
    } else {
        auto* fixed = new conjointe(nullptr);
        fixed->setStyleSheet(QString());
        QPalette palette = fixed->palette();
        palette.setBrush(QPalette::All, QPalette::Window,
                         QBrush(Qt::transparent, Qt::SolidPattern));
        fixed->setPalette(palette);
        fixed->setAutoFillBackground(true);
        fixed->fromStringList(list);
        if (code == 1)
            fixed->setComplete();
        else
            fixed->setMinimum();
        fixed->setFixedSize(558, 520);
        fixed->hideForPrint();
        form = fixed;
    }
    // grab renders the form at its fixed size although it is never shown. The picture is
    // independent of the widget, which can then be deleted once control returns to the event loop.
    const QImage picture = form->grab().toImage();
    form->deleteLater();
    return picture;
}

} // namespace

// A standard order takes two pages, the form first and the analysis on the next. A custom order
// skips the form, and its analysis goes on the first page. False means that the second page could
// not be started.
bool printer::drawCommande(QPainter* p, QPrinter* target, fiche* f, bool sendName,
                           const QStringList& info)
{
    const QRect paper = target->paperRect(QPrinter::DevicePixel).toRect();
    const int W = paper.width();
    p->setFont(pageFont(QFont::Normal));
    drawBasePage(p, target, f, sendName, info);

    if (!f->isCustomCommand()) {
        const QImage preview = f->getCommandeImage();
        if (!preview.isNull()) {
            p->setFont(pageFont(QFont::Bold));
            p->drawText(QPoint(1525, 1300), info.value(0));
            drawFitted(p, 1425, 1300, preview, 500, 500, Qt::FastTransformation);
            if (f->analyse)
                drawFitted(p, 1900, 1400, f->analyse->generationEchelleTranslu(), 70, 250,
                           Qt::FastTransformation);
        }
        p->setFont(pageFont(QFont::Bold));

        QStringList list;
        // With no readable list the code stays at -1, and a first entry that is not a number gives
        // 0; both lead to the minimum form of conjointe.
        int code = -1;
        const QByteArray data = f->getTypeCommandeData();
        if (!data.isEmpty()) {
            // The order list may come from the cloud row: its count is not trusted.
            list = DataStreamLists::readStringList(data).value_or(QStringList());
            if (!list.isEmpty())
                code = list.first().toInt();
        }
        // Rendered even when there is no production to print, because the note below takes its
        // left edge from the form's width. A form of 618 by 520 becomes 1485 by 1250, so from 1800
        // it ends at 3050, where the note begins.
        const QImage formPicture =
            fit(grabOrderForm(list, code), 1750, 1250, Qt::FastTransformation);
        const int x = W / 2 - formPicture.width() / 2 - 50;

        if (f->dentProduction != 0) {
            p->drawImage(QPoint(x, 1800), formPicture);
            p->drawLine(x, 1800, x + formPicture.width(), 1800);
            ToothSelectionWidget chart(1, 600, 220, f->isUSTeethChart(), true, nullptr);
            chart.setStyleSheet(QStringLiteral("background: transparent;"));
            chart.setSelectedTeeth(f->dentsProduction);
            const QImage chartPicture = chart.grab().toImage();
            p->drawText(QPoint(x, 1300), tr("Dent(s) de production  :"));
            drawFitted(p, x, 1350, chartPicture, 900, 330, Qt::FastTransformation);
        }
        if (!f->note_commande.isEmpty()) {
            p->drawText(QRectF(x, 3050, 2000, 100), tr("Observations :"), QTextOption());
            QFont normal = p->font();
            normal.setWeight(QFont::Normal);
            p->setFont(normal);
            QTextOption wrap;
            // Breaks a long word without spaces inside the box instead of letting it run past the
            // right edge.
            wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            p->drawText(QRectF(x + 100, 3100, 1750, 150), f->note_commande, wrap);
        }
        if (!newPage(p, target, f, sendName, info))
            return false;
    }
    drawAnalysis(p, f, info);
    return true;
}

// Draws on the current page in three columns, at 300, 950 and 1600, and two rows, at 1500 and
// 2200. The two scales stand 80 pixels to the left of the pictures they belong to.
void printer::drawAnalysis(QPainter* p, fiche* f, const QStringList& info)
{
    const Qt::TransformationMode smooth = Qt::SmoothTransformation;
    drawFitted(p, 220, 1500, f->echelleTranslu, 500, 500, smooth);
    if (!f->translucencyPicture().isNull()) {
        // The converted picture is a separate copy in a format a painter can draw on, so the
        // case's own picture keeps no marks.
        QImage translu = f->translucencyPicture().convertToFormat(QImage::Format_ARGB32);
        {
            // The inner block ends this painter before the picture is read again for mirroring.
            QPainter marks(&translu);
            marks.setPen(QPen(Qt::black));
            if (f->contour) {
                // The stored count is limited to the size of the points array, so a larger value
                // cannot lead the loop past its end.
                const int n = qMin<int>(f->contour->nbPixels, resultSnake::maxPixels);
                for (int i = 0; i < n; ++i)
                    marks.drawPoint(f->contour->points[i].x, f->contour->points[i].y);
            }
            // Frames the picture along its outer pixels, 0 and 399. Contour and frame are drawn
            // before the mirroring, since the contour points use the unmirrored orientation.
            marks.drawLine(0, 0, 0, 399);
            marks.drawLine(0, 0, 399, 0);
            marks.drawLine(399, 399, 0, 399);
            marks.drawLine(399, 399, 399, 0);
        }
        drawFitted(p, 300, 1500, translu.mirrored(true, false), 500, 500, smooth);
    }
    if (f->imageDent && !f->imageDent->isNull())
        drawFitted(p, 950, 1500, f->imageDent->mirrored(true, false), 500, 500, smooth);
    drawFitted(p, 1600, 1500, f->calculateZonage(0), 500, 500, smooth);
    drawFitted(p, 300, 2200, f->calculateZonage(2), 500, 500, smooth);
    drawFitted(p, 950, 2200, f->calculateZonage(5), 500, 500, smooth);
    drawFitted(p, 1600, 2200, f->calculateZonage(6), 500, 500, smooth);
    drawFitted(p, 1520, 2200, f->echelleTeinte, 500, 500, smooth);
    p->drawText(QPoint(1525, 2750), info.value(0));

    const QString comment = f->getShadeComment();
    if (!comment.isEmpty()) {
        QFont font = p->font();
        font.setWeight(QFont::Bold);
        p->setFont(font);
        p->drawText(QPoint(300, 3000), tr("Commentaire :"));
        font.setWeight(QFont::Normal);
        p->setFont(font);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        p->drawText(QRectF(350, 3050, 1750, 200), comment, wrap);
    }
}

// The first two photos share a page and the other two a second one, which is added only if one of
// them exists. The first page is started in any case, so the caller checks beforehand that there
// is a photo at all.
bool printer::drawPhotoPages(QPainter* p, QPrinter* target, fiche* f, bool sendName,
                             const QStringList& info)
{
    const int W = target->paperRect(QPrinter::DevicePixel).toRect().width();
    // Photos are centred and at most 750 pixels high: from 1400 and 2400 they end by 2150 and
    // 3150, above the footer at 3350.
    auto photo = [&](const QByteArray& bytes, int y) {
        if (bytes.isEmpty())
            return;
        // Another company's photo may be printed without anyone looking (an automatic export):
        // a picture too large to decode draws nothing, as one that does not decode.
        const QImage scaled =
            fit(SafePicture::fromData(bytes).image, 2000, 750, Qt::FastTransformation);
        if (!scaled.isNull())
            p->drawImage(QPoint(W / 2 - scaled.width() / 2, y), scaled);
    };
    if (!newPage(p, target, f, sendName, info))
        return false;
    photo(f->contexte1, 1400);
    photo(f->contexte2, 2400);
    if (!f->contexte3.isEmpty() || !f->contexte4.isEmpty()) {
        if (!newPage(p, target, f, sendName, info))
            return false;
        photo(f->contexte3, 1400);
        photo(f->contexte4, 2400);
    }
    return true;
}

// Prints the order without photos; the last argument is ignored.
bool printer::printCommandeSimple(QPrinter* target, fiche* mFiche, bool sendName, bool)
{
    QPainter painter;
    if (!begin(&painter, target))
        return false;
    const bool drawn =
        drawCommande(&painter, target, mFiche, sendName, mFiche->infoPrinterCommande());
    // end() stands first in the condition so that the painter is closed even when drawing failed.
    // The PDF is complete on disk only after it, which is why finishPdf follows.
    const bool written = painter.end() && drawn;
    if (written)
        finishPdf(target);
    return written;
}

bool printer::printCommandeComplete(QPrinter* target, fiche* mFiche, bool sendName, bool sendPhotos)
{
    QPainter painter;
    if (!begin(&painter, target))
        return false;
    // Read once and handed to each page, so that all pages carry the same texts.
    const QStringList info = mFiche->infoPrinterCommande();
    bool drawn = drawCommande(&painter, target, mFiche, sendName, info);
    const bool anyPhoto = !mFiche->contexte1.isEmpty() || !mFiche->contexte2.isEmpty()
                          || !mFiche->contexte3.isEmpty() || !mFiche->contexte4.isEmpty();
    // Photo pages need the caller's consent and at least one photo; otherwise the order would end
    // with an empty page.
    if (drawn && sendPhotos && anyPhoto)
        drawn = drawPhotoPages(&painter, target, mFiche, sendName, info);
    const bool written = painter.end() && drawn;
    if (written)
        finishPdf(target);
    return written;
}

// Expects a closed painter. The tests run from left to right, so a job sent to paper never reaches
// the file step.
void printer::finishPdf(QPrinter* target)
{
    // The emoji a name or a note may hold get their text in the PDF; a PDF left without it is
    // still a complete order.
    if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty()
        && !Fonts::restoreEmojiText(target->outputFileName()))
        qWarning() << "printer : emoji without their text in" << target->outputFileName();
}

// ---- Copies ---------------------------------------------------------------------------------

QString printer::archiveFilePath(fiche* f, const QDateTime& when)
{
    // Builds the path without creating anything: archive, cloud number of the user, person, month,
    // then the file. An empty result means that a part was refused. A case without a user goes
    // under 0.
    const QString base =
        m_archivePath + QLatin1Char('/') + QString::number(f->user ? f->user->idCloud : 0);
    const QString login = f->sqlTools ? f->sqlTools->getId() : QString();
    // For a login beginning with 1 the folder is named after the client's company and dentist, for
    // others after the patient.
    const bool lab = login.startsWith(QLatin1Char('1'));

    QString nom = f->nom;
    QString prenom = f->prenom;
    Tovik_Globals::removeUnwantedCharacters(nom);
    Tovik_Globals::removeUnwantedCharacters(prenom);

    QString person;
    if (lab) {
        QString company = f->nom_societe1;
        Tovik_Globals::removeUnwantedCharacters(company);
        QString dentist =
            f->sqlTools ? f->sqlTools->getUserNameForPrinter(f->idCloudUser1) : QString();
        Tovik_Globals::removeUnwantedCharacters(dentist);
        person = company + QLatin1Char(' ') + dentist;
    } else {
        person = prenom + QLatin1Char(' ') + nom;
    }
    person = archiveComponent(person, kMaxPersonFolderChars);
    // Two empty names leave just the joining space, which archiveComponent trims away, so the
    // fallback is reached.
    if (person.isEmpty())
        person = lab ? tr("Utilisateur inconnu") : tr("Patient inconnu");

    // Each name gets half of the limit, so a very long family name cannot push out the first name.
    // The time is written with dashes because Windows does not allow colons in file names.
    const int half = kMaxPersonFolderChars / 2;
    QString stem = when.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QLatin1Char(' ')
                   + nom.left(half) + QLatin1Char('_') + prenom.left(half);
    for (QChar& c : stem)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    // Names of any script: cut to the file system's limit on whole characters.
    const QString fileName = SafePath::fittedName(stem, QStringLiteral(".pdf"));
    const auto personFolder = SafePath::join(base, SafePath::fittedName(person));
    if (!personFolder)
        return QString();
    const auto monthFolder =
        SafePath::join(*personFolder, when.toString(QStringLiteral("yyyy-MM")));
    if (!monthFolder)
        return QString();
    const auto file = SafePath::join(*monthFolder, fileName);
    // A last check on the finished path, in addition to the one made at each join.
    if (!file || !isInside(*file, base))
        return QString();
    return *file;
}

QString printer::Archive(fiche* mFiche)
{
    return printArchive(m_printer, mFiche);
}

// Returns the path of the written copy, or an empty text on failure. The name is reserved as a
// file before printing, and the printer then writes over it.
QString printer::printArchive(QPrinter* target, fiche* mFiche)
{
    setOutputPdfFormat();
    target->setOutputFormat(QPrinter::PdfFormat);
    const QString planned = archiveFilePath(mFiche, QDateTime::currentDateTime());
    QString file;
    if (!planned.isEmpty() && QDir().mkpath(QFileInfo(planned).absolutePath()))
        file = reserveArchiveFile(planned);
    bool ok = !file.isEmpty();
    if (ok) {
        target->setOutputFileName(file);
        // A successful print is not enough: the reserved file already exists, so its size shows
        // whether anything was written to it.
        ok = printCommandeComplete(target, mFiche, true, true) && QFileInfo(file).size() > 0;
        if (!ok)
            QFile::remove(file); // the name taken for this copy only
    }
    // The last archive file changes on success only, so after a failure it still names the
    // previous copy.
    if (ok)
        m_lastArchiveFile = file;
    else
        qWarning() << "printer : archive copy of case" << mFiche->idFiche << "not written";
    // Puts m_printer back to native format. A different target keeps the PDF format set above.
    setOutputNativeFormat();
    return ok ? file : QString();
}

bool printer::printArchiveForMail(QPrinter* target, fiche* mFiche, QByteArray* pdf, bool sendName,
                                  bool sendPhotos)
{
    setOutputPdfFormat();
    target->setOutputFormat(QPrinter::PdfFormat);
    // The temporary file is removed when this object goes out of scope, so its content has to be
    // read before the method returns.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/chromalyne-order-XXXXXX.pdf"));
    bool ok = file.open();
    if (ok) {
        // Closing keeps the file and its unique name, which the printer then opens by itself; the
        // second open below reads the result.
        file.close();
        target->setOutputFileName(file.fileName());
        ok = printCommandeComplete(target, mFiche, sendName, sendPhotos);
    }
    if (ok && file.open()) {
        const QByteArray bytes = file.readAll();
        file.close();
        ok = !bytes.isEmpty();
        // The caller's array is written on success only. A null pointer is accepted and leaves
        // just the result to report.
        if (ok && pdf)
            *pdf = bytes;
    } else {
        ok = false;
    }
    if (!ok)
        qWarning() << "printer : mail copy of case" << mFiche->idFiche << "not written";
    setOutputNativeFormat();
    return ok;
}

bool printer::printArchiveForExport(QPrinter* target, fiche* mFiche, QString filePath,
                                    bool sendName)
{
    setOutputPdfFormat();
    target->setOutputFormat(QPrinter::PdfFormat);
    QFile file(filePath);
    // Tests that the path can be written before any page is drawn. Opening it this way creates the
    // file or empties an existing one, so unlike the archive an export replaces what was there.
    bool ok = file.open(QIODevice::WriteOnly);
    file.close();
    if (ok) {
        target->setOutputFileName(filePath);
        // Photos are always requested here, while the name follows the caller's choice.
        ok = printCommandeComplete(target, mFiche, sendName, true);
    }
    if (!ok)
        qWarning() << "printer : export copy of case" << mFiche->idFiche << "not written";
    setOutputNativeFormat();
    return ok;
}
