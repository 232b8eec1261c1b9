/*
 * Builds the comparator window: each measurement is loaded into a record with its own buffers and
 * scene, and the views, captions and sliders are generated from the list of records. The shade
 * guides are loaded before the records, because the loading calls receive them. An import or a
 * swap changes the list and then calls generateFileGui, which rebuilds the views and ends in
 * onRefreshGraphicsViews; a choice of guide or a mouse release on a view goes to calculateZones
 * instead. The records hold raw pointers, so each initFile needs exactly one deinitFile, after a
 * failed load or in the destructor.
 */
#include "comparatordialog.h"

#include "comparatorform.h"
#include "image.h"
#include "imageslider.h"
#include "sql_tools.h"
#include "tovik_globals.h"

#include <QAction>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

// Resources of a static library are registered by hand, outside any namespace.
static void initComparatorResources()
{
    Q_INIT_RESOURCE(comparator);
}

namespace {

// Side of the square picture in scene units, and length of each dimension of the record buffers:
// initFile and deinitFile must use the same value.
constexpr int kSide = 400;
constexpr int kViewSide = 300;

// Takes every item out of the layout and deletes it. The widgets go through deleteLater, because a
// swap button's own click can lead here and its signal must finish before the button dies.
void emptyLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Outside texts (patient and guide names) in menus: an ampersand is not a shortcut mark.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString toothText(quint32 dent)
{
    return dent == 0 ? QStringLiteral("-") : QString::number(dent);
}

} // namespace

ComparatorDialog::ComparatorDialog(societe* soc_, SQL_tools* tools_, const QList<uint>& ids,
                                   QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_ComparatorDialog)
    , tools(tools_)
    , soc(soc_)
    , imageAnalyse(nullptr)
    , selectedShadeGuide(-1)
    , shadeGuideTitleAction(nullptr)
    , zoneSizeOffset(0)
    , zoneHeightRatio(0.5f)
    , pageCount(0)
    , currentPage(0)
    , currentTab(0)
{
    // Registration comes first, so that paths into this resource resolve in the code that follows.
    initComparatorResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/comparator.png")));

    imageAnalyse = new image();
    imageAnalyse->chargementTeintes(true);

    // The zone type buttons keep their place in the layout while hidden, so the controls around
    // them do not jump.
    QSizePolicy keep = ui->qwZoneTypeWidget->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ui->qwZoneTypeWidget->setSizePolicy(keep);

    for (const uint id : ids) {
        FileInfoStruct file;
        initFile(file);
        // Appending copies the record with its pointers, so from then on the list's copy owns the
        // buffers and the local one must not be released. A record that fails to load, or has no
        // tools to load it, is released at once.
        if (tools && tools->loadFileDataComparator(id, file.data, imageAnalyse->teintiers))
            files.append(file);
        else
            deinitFile(file);
    }

    connect(ui->qtbImportTargetFile, &QToolButton::clicked, this,
            &ComparatorDialog::onLoadFromFile);
    for (QToolButton* b : {ui->qtbImageTool, ui->qtbSliderTool, ui->qtbOneZoneTool,
                           ui->qtbThreeZonesTool, ui->qtbOvalZoneType, ui->qtbRectZoneType})
        connect(b, &QToolButton::clicked, this, &ComparatorDialog::onRefreshGraphicsViews);
    connect(ui->qtbZoneSizePlus, &QToolButton::clicked, this,
            &ComparatorDialog::onIncreaseZoneSize);
    connect(ui->qtbZoneSizeMinus, &QToolButton::clicked, this,
            &ComparatorDialog::onDecreaseZoneSize);
    connect(ui->qtbPrintReport, &QToolButton::clicked, this, &ComparatorDialog::generatePdf);
    // The index is -1 when the tab widget becomes empty; skipping it keeps the last tab remembered
    // while the tables are rebuilt.
    connect(ui->qtwValueTables, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0)
            currentTab = index;
    });

    zoneSizeOffset = 0;
    zoneHeightRatio = 0.5f;
    // generateFileGui fetches these layouts from the two widgets and fills them, so they must
    // exist before it is called.
    new QHBoxLayout(ui->qwFileImages);
    // No margins around the sliders: the window, images and sliders, fits a screen 768 high.
    (new QHBoxLayout(ui->qwSliderToolPage))->setContentsMargins(0, 0, 0, 0);

    auto* menu = new QMenu(this);
    // The first entry is a disabled heading that shows the name of the current guide. It must
    // exist before selectShadeGuide, which writes its text.
    shadeGuideTitleAction = menu->addAction(QString());
    shadeGuideTitleAction->setEnabled(false);
    menu->addSeparator();
    for (int i = 0; i < imageAnalyse->teintiers.size(); ++i) {
        QAction* entry = menu->addAction(menuText(imageAnalyse->teintiers[i].name));
        entry->setCheckable(false);
        // The object name carries the guide's index to onChangeShadeGuide: the third guide is
        // "selectTeintier_2".
        entry->setObjectName(QStringLiteral("selectTeintier_") + QString::number(i));
        connect(entry, &QAction::triggered, this, &ComparatorDialog::onChangeShadeGuide);
    }
    if (!imageAnalyse->teintiers.isEmpty())
        selectShadeGuide(0);
    ui->qtbShadeGuideSelector->setMenu(menu);

    generateFileGui();
}

ComparatorDialog::~ComparatorDialog()
{
    delete ui;
    delete imageAnalyse;
    for (FileInfoStruct& file : files)
        deinitFile(file);
}

// ---- Records ------------------------------------------------------------------------------

void ComparatorDialog::initFile(FileInfoStruct& file)
{
    Tovik_Globals::FileData& d = file.data;
    // Everything is allocated here, before loading, and the buffers start zeroed: two 400 x 400
    // int maps, a vector of 6 values, and 6 raw plus 6 normalised planes of 400 x 400. deinitFile
    // repeats these sizes.
    d.analyse = new image();
    d.carteCoefN = new int*[kSide];
    d.carteCoef = new int*[kSide];
    for (int x = 0; x < kSide; ++x) {
        d.carteCoefN[x] = new int[kSide]();
        d.carteCoef[x] = new int[kSide]();
    }
    d.vecteurGencive = new int[6]();
    for (int k = 0; k < 6; ++k) {
        auto* raw = new quint16*[kSide];
        auto* normalised = new quint16*[kSide];
        for (int x = 0; x < kSide; ++x) {
            raw[x] = new quint16[kSide]();
            normalised[x] = new quint16[kSide]();
        }
        d.lambdas.append(raw);
        d.lambdasN.append(normalised);
    }
    file.scene = new QGraphicsScene(this);
    QGraphicsScene* scene = file.scene;
    // The scene is captured so that mirrorZones knows which of the scenes has changed.
    connect(scene, &QGraphicsScene::changed, this, [this, scene]() { mirrorZones(scene); });
}

void ComparatorDialog::deinitFile(FileInfoStruct& file)
{
    Tovik_Globals::FileData& d = file.data;
    delete d.analyse;
    d.analyse = nullptr;
    // The loop works on copies of the two pointers, so the record's own fields are set to null
    // after it.
    for (int** map : {d.carteCoefN, d.carteCoef}) {
        if (!map)
            continue;
        for (int x = 0; x < kSide; ++x)
            delete[] map[x];
        delete[] map;
    }
    d.carteCoefN = nullptr;
    d.carteCoef = nullptr;
    delete[] d.vecteurGencive;
    d.vecteurGencive = nullptr;
    // Here the loop holds addresses of the lists, so clear() empties the record's own lists and no
    // freed plane stays reachable.
    for (QList<quint16**>* planes : {&d.lambdas, &d.lambdasN}) {
        for (quint16** plane : *planes) {
            for (int x = 0; x < kSide; ++x)
                delete[] plane[x];
            delete[] plane;
        }
        planes->clear();
    }
    // The window is the scene's parent, but a record released earlier, such as one that failed to
    // load, gives its scene back here and not only when the window closes.
    if (file.scene)
        file.scene->deleteLater();
    file.scene = nullptr;
}

// ---- Guides -------------------------------------------------------------------------------

void ComparatorDialog::onChangeShadeGuide()
{
    const QObject* entry = sender();
    if (!entry)
        return;
    bool ok = false;
    // Takes the part after the underscore: "selectTeintier_2" gives 2. A name without a number
    // leaves ok false and the guide unchanged.
    const int number = entry->objectName().section(QLatin1Char('_'), 1, 1).toInt(&ok);
    if (ok && number >= 0 && number < imageAnalyse->teintiers.size())
        selectShadeGuide(number);
}

void ComparatorDialog::selectShadeGuide(int index)
{
    if (index < 0 || index >= imageAnalyse->teintiers.size())
        return;
    selectedShadeGuide = index;
    shadeGuideTitleAction->setText(
        menuText(tr("Teintier : ") + imageAnalyse->teintiers[index].name));
    // The zone values depend on the chosen guide, so they are calculated again with it.
    calculateZones();
}

// ---- File views ---------------------------------------------------------------------------

void ComparatorDialog::generateFileGui()
{
    ui->qtbImportTargetFile->setEnabled(files.size() < MaxFiles);
    // The slider and zone tools compare files with each other, so they need at least two.
    const bool several = files.size() > 1;
    ui->qtbSliderTool->setEnabled(several);
    ui->qtbOneZoneTool->setEnabled(several);
    ui->qtbThreeZonesTool->setEnabled(several);

    QLayout* images = ui->qwFileImages->layout();
    QLayout* sliders = ui->qwSliderToolPage->layout();
    // Only the widgets are thrown away; the scenes belong to the records and are shown again by
    // the new views.
    emptyLayout(images);
    emptyLayout(sliders);

    for (int i = 0; i < files.size(); ++i) {
        FileInfoStruct& file = files[i];
        // The position follows the order in the list after each import or swap; the report numbers
        // its acquisitions from it.
        file.position = i;
        const Tovik_Globals::FileData& d = file.data;
        const QString date = d.date_creation.toString(Tovik_Globals::DATE_FORMAT);

        auto* view = new QGraphicsView();
        view->setFixedSize(kViewSide, kViewSide);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setScene(file.scene);
        view->setRenderHint(QPainter::Antialiasing);
        view->setSceneRect(0, 0, kSide, kSide);
        // 300 / 400 - 0.01 gives 0.74: the 400 scene units take 296 of the view's 300 pixels,
        // which leaves a little room at the edge.
        view->scale(double(view->width()) / kSide - 0.01, double(view->height()) / kSide - 0.01);
        // Mouse events arrive at the viewport and not at the view itself, so this is where the
        // filter has to sit.
        view->viewport()->installEventFilter(this);
        // A patient name is shown as typed, never as markup.
        view->setToolTip(Qt::convertFromPlainText(
            tr("Patient: %1 - Dent: %2 - Date: %3").arg(d.nom, toothText(d.dent), date),
            Qt::WhiteSpaceNoWrap));

        // From the second file on, a swap button and a slider tie each file to the one before it:
        // three files give the pairs 1-2 and 2-3.
        if (i > 0) {
            auto* swap = new QToolButton();
            swap->setIcon(QIcon(QStringLiteral(":/Icon/icon/swap.png")));
            swap->setIconSize(QSize(45, 45));
            swap->setStyleSheet(
                QStringLiteral("background-color: rgba(255, 255, 255, 0); border: 0px;"));
            swap->setObjectName(QStringLiteral("swapButton_%1").arg(i));
            // The index is captured by value and checked again at the click. The rebuild then
            // replaces all the buttons, this one included, with new ones for the new order.
            connect(swap, &QToolButton::clicked, this, [this, i]() {
                if (i < files.size()) {
                    files.swapItemsAt(i - 1, i);
                    generateFileGui();
                }
            });
            images->addWidget(swap);

            auto* slider = new ImageSlider();
            slider->setFixedSize(kViewSide, kViewSide);
            slider->setImages(files[i - 1].data.photo, d.photo);
            sliders->addWidget(slider);
            sliders->setAlignment(slider, Qt::AlignCenter);
        }

        auto* column = new QWidget();
        column->setObjectName(QStringLiteral("fileColumn_%1").arg(i));
        column->setStyleSheet(QStringLiteral(
            "QWidget{background: rgb(72,72,72); color: white;} QToolTip {background-color: "
            "rgb(72,72,72); color: white;}"));
        auto* box = new QVBoxLayout(column);
        box->setContentsMargins(0, 0, 0, 0);
        box->setAlignment(Qt::AlignCenter);
        box->addWidget(view);
        auto* caption = new QToolButton();
        caption->setObjectName(QStringLiteral("fileCaption_%1").arg(i));
        caption->setText(tr("Acquisition %1").arg(i + 1));
        caption->setFixedWidth(view->width());
        caption->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(caption);
        menu->setFixedWidth(view->width());
        // Disabled actions serve as plain lines of text in the caption's menu.
        menu->addAction(menuText(tr("Patient: %1").arg(d.nom)))->setEnabled(false);
        menu->addAction(tr("Dent: %1").arg(toothText(d.dent)))->setEnabled(false);
        menu->addAction(tr("Date: %1").arg(date))->setEnabled(false);
        caption->setMenu(menu);
        box->addWidget(caption);
        images->addWidget(column);
    }

    onRefreshGraphicsViews();
}

void ComparatorDialog::onLoadFromFile()
{
    // The import button is disabled at this limit too; the check keeps the slot itself within
    // MaxFiles.
    if (files.size() >= MaxFiles)
        return;
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("Chromalyne files (*.file-user-TOVIK)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // value(0) gives an empty string for an empty selection, where an index access would be
    // invalid.
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;

    FileInfoStruct file;
    initFile(file);
    if (tools && tools->loadFileDataComparatorImport(path, file.data, imageAnalyse->teintiers)) {
        files.append(file);
        generateFileGui();
        return;
    }
    QMessageBox::critical(this, tr("Erreur"), tr("Erreur de chargement du fichier"),
                          QMessageBox::Ok);
    // The record never reached the list, so the destructor would not find it and it is released
    // here.
    deinitFile(file);
}

// Receives the events of the view viewports. The values are calculated at the release of a button,
// once per gesture and not at each mouse move, and the event then goes on to the view.
bool ComparatorDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        calculateZones();
    return QWidget::eventFilter(watched, event);
}
