/*
 * Builds the window of one case record, wires its controls to the slots that do the work, and
 * handles its loading display, view-only state and closing. The constructor leaves the record
 * empty; it prepares the form, the pictures, the analysis scene and the tooth charts that later
 * steps fill. Pictures, masks and spectral planes live in one decoded measurement, to which many
 * members merely point or refer. During long work, loadingStartFiche(), loadingIncFiche() and
 * loadingStopFiche() are called in that order and share isLoading, which makes unmatched calls
 * harmless to the cursor and the bar.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "image.h"
#include "labpreferences.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "toothselectionwidget.h"
#include "utilisateur.h"

#include <QApplication>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QString importExportPath()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QString() : docs.first())
           + QStringLiteral("/CHROMALYNE/Import_Export");
}

// Without a screen, 1920 x 1080 is assumed, which makes the constructor choose the plain form and
// the large tooth charts.
QSize primaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1920, 1080);
}

// A black 400 x 400 picture in the 32-bit format of the window's pictures, made once.
const QImage& blankPicture()
{
    static const QImage blank = [] {
        QImage p(Analysis::Size, Analysis::Size, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it must be filled before it is shared.
        p.fill(Qt::black);
        return p;
    }();
    return blank;
}

// Places the loading bar in the middle of a w x h window.
void placeBar(QProgressBar* bar, int w, int h)
{
    // A window of 1175 x 720 gets a bar of 391 x 36 at (392, 342), in integer division.
    bar->setGeometry(w / 2 - w / 6, h / 2 - h / 40, w / 3, h / 20);
}

} // namespace

// Computed during static initialisation, before the application object exists, so
// importExportPath() must not come to depend on that object.
QString fiche::Import_Export_PATH = importExportPath();

// The window has no parent, so its creator must delete it. The database tools and the company may
// be null: the tooth charts then use the non-US numbering and distances keep their default unit.
fiche::fiche(SQL_tools* sqlTools_, utilisateur* user_, ::societe* company, Hueward* mainWindow_,
             printer* printService)
    : QWidget(nullptr)
    , m_decoded(std::make_unique<DecodedMeasurement>())
    , maskDent(m_decoded->maskDent)
    , zoneDetourage(m_decoded->zoneDetourage)
    , zoneGencive(m_decoded->zoneGencive)
    , lambdas(m_decoded->planes)
    , lambdasBrutes(m_decoded->rawPlanes)
    , carteCoef(m_decoded->carteCoef)
{
    m_printService = printService;
    // 1. The form, on the window or, on small screens, inside a scroll area.
    ui = new Ui_fiche;
    const QSize screen = primaryScreenSize();
    // A screen 768 pixels high takes the form directly; one of 720 gets the scroll area, with the
    // form on an inner widget.
    if (screen.height() > 749) {
        ui->setupUi(this);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("ficheScrollArea"));
        // Lets the inner widget grow with the window; scroll bars appear once the window is
        // smaller than the form's minimum size.
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        ui->setupUi(content);
        content->setObjectName(QStringLiteral("fiche"));
        scroll->setWidget(content);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(scroll);
        setObjectName(QStringLiteral("fiche"));
        setWindowIcon(content->windowIcon());
        setMinimumSize(400, 300);
        resize(1175, 720);
        // The form joined its slots by name on the content widget, which has none.
        QMetaObject::connectSlotsByName(this);
    }

    // 3. What the window keeps of its creator.
    mainWindow = mainWindow_;
    // These pointers must be set before the tooth charts and the distance unit below, which read
    // the company's settings through them.
    sqlTools = sqlTools_;
    societe = company;
    user = user_;

    // 4. Helpers and pictures.
    loadingBar = new QProgressBar(this);
    loadingBar->setObjectName(QStringLiteral("loadingBar"));
    analyse = new image;
    // This pointer and imageBayer lead into m_decoded and must not be deleted. The zone picture
    // and the two previews are allocated here and freed by the destructor.
    imageDent = &m_decoded->displayPicture;
    imageBayer = &m_decoded->photo;
    // Until something draws into them, the pictures share one blank picture of every window:
    // the first write gives each its own pixels.
    *imageDent = blankPicture();
    imageZonage = new QImage(blankPicture());
    m_decoded->translucency = blankPicture();
    previewTranslu = new QImage; // made by each translucency preview, for its run
    previewCommande = new QImage(blankPicture());
    *imageBayer = blankPicture();

    // 5. The contour record (the maps and planes came with the decoded measurement).
    contour = &m_decoded->contour;

    // 6. Loading bar.
    loadingBar->setStyleSheet(
        QStringLiteral("QProgressBar::chunk{background-color:rgb(4,174,209)}"));
    // The bar is in no layout: it keeps this place until placeLoadingBar() is called for a new
    // window size.
    placeBar(loadingBar, width(), height());
    loadingBar->hide();
    isLoading = false;

    // 7-8. Export menu.
    exportMenu = new QMenu(ui->butSaveFiche);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    // The actions belong to the menu and the menu to its button, so they go with the form and need
    // no delete.
    actionPdfSimple = new QAction(tr("PDF simple"), exportMenu);
    actionPdfDetaille = new QAction(tr("PDF détaillé"), exportMenu);
    actionExportFiche = new QAction(tr("Exporter la fiche"), exportMenu);
    QObject::connect(actionExportFiche, &QAction::triggered, this, &fiche::saveFiche);
    QObject::connect(actionPdfSimple, &QAction::triggered,
                     [this, printService]() { exportPdf(printService, false); });
    QObject::connect(actionPdfDetaille, &QAction::triggered,
                     [this, printService]() { exportPdf(printService, true); });
    exportMenu->addAction(actionPdfSimple);
    exportMenu->addAction(actionPdfDetaille);
    exportMenu->addAction(actionExportFiche);
    ui->butSaveFiche->setMenu(exportMenu);

    // 9. Scene of the analysis view and its tool items.
    scene = new QGraphicsScene;
    {
        QPen pen(QColor(112, 179, 211, 255), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        // The line and the rectangle belong to the scene and last as long as it does. Their
        // coordinates of -1 are placeholders until a tool sets them.
        measureLine = scene->addLine(-1, -1, -1, -1, pen);
        QPen green(Qt::green, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        ecartRect = scene->addRect(-1, -1, -1, -1, green, Qt::NoBrush);
    }
    ui->imageCommande->setScene(scene);
    // A graphics view receives its mouse events on its viewport, so the filter is installed there.
    // The window also filters its own events, hence eventFilter() must tell the two apart by the
    // watched object.
    ui->imageCommande->viewport()->installEventFilter(this);
    installEventFilter(this);
    // Delivers mouse moves with no button pressed as well; the view passes the setting on to its
    // viewport.
    ui->imageCommande->setMouseTracking(true);

    // 10. Age field and tool pages.
    ui->comboAge->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{2}")), ui->comboAge));
    ui->swColorTools->setCurrentIndex(0);

    // 11. Tooth charts.
    const bool usChart = sqlTools && societe && sqlTools->isUSNumberChart(societe->idCloud);
    // One short side is enough for the small charts: 1920 x 1080 gets 534 x 219, while 1920 x 1000
    // gets 427 x 175.
    const bool small = screen.width() < 1920 || screen.height() < 1080;
    const int chartW = small ? 427 : 534;
    const int chartH = small ? 175 : 219;
    selectionDentReference = new ToothSelectionWidget(0, chartW, chartH, usChart, false);
    selectionDentsProduction = new ToothSelectionWidget(1, chartW, chartH, usChart, false);
    selectionDentReference->setObjectName(QStringLiteral("selectionDentReference"));
    selectionDentsProduction->setObjectName(QStringLiteral("selectionDentsProduction"));
    auto* refBox = new QVBoxLayout(ui->widReferenceToothSelect);
    refBox->setContentsMargins(0, 0, 0, 0);
    refBox->addWidget(selectionDentReference);
    auto* prodBox = new QVBoxLayout(ui->widProductionToothSelect);
    prodBox->setContentsMargins(0, 0, 0, 0);
    prodBox->addWidget(selectionDentsProduction);
    ui->tbDummy->hide();

    // 12. Connections.
    QObject::connect(selectionDentReference, &ToothSelectionWidget::toothClicked, this,
                     &fiche::updateToothNumbers);
    QObject::connect(selectionDentsProduction, &ToothSelectionWidget::toothClicked, this,
                     &fiche::updateToothNumbers);
    QObject::connect(ui->butCollaborateur, &QPushButton::released, this,
                     &fiche::chooseACollaborateur);
    QObject::connect(ui->butPatient, &QPushButton::released, this, &fiche::chanchePatientName);
    QObject::connect(ui->butVal, &QToolButton::clicked, this, &fiche::butValid);
    QObject::connect(ui->noteCommande, &QTextEdit::textChanged, this, &fiche::writeNoteCommande);
    QObject::connect(ui->butImage, &QToolButton::clicked, this, &fiche::classicToolSelected);
    // Slots run in the order they were connected, so the tool change comes first. The button's
    // checked state arrives as the drawBorder argument of setCommandeImage().
    QObject::connect(ui->butImage, &QToolButton::clicked, this, &fiche::setCommandeImage);
    const std::pair<QToolButton*, void (fiche::*)()> zoneButtons[] = {
        {ui->but1zone, &fiche::change1zone},
        {ui->but3zones, &fiche::change3zones},
        {ui->but9zones, &fiche::change9zones},
        {ui->butMultizone, &fiche::changeMultizone},
    };
    // For each zone button the common tool change runs before the slot that selects its number of
    // zones; swapping the two connections would swap the calls.
    for (const auto& z : zoneButtons) {
        QObject::connect(z.first, &QToolButton::clicked, this, &fiche::classicToolSelected);
        QObject::connect(z.first, &QToolButton::clicked, this, z.second);
    }
    QObject::connect(ui->butTranslu, &QToolButton::clicked, this, &fiche::setCommandeTranslucidite);
    QObject::connect(ui->butTranslu, &QToolButton::clicked, this, &fiche::toolChanged);
    QObject::connect(ui->ButqualtieA, &QToolButton::clicked, this,
                     &fiche::setCommandePreviewQualiteA);
    QObject::connect(ui->ButqualtieB, &QToolButton::clicked, this,
                     &fiche::setCommandePreviewQualiteB);
    QObject::connect(ui->ButqualtieC, &QToolButton::clicked, this,
                     &fiche::setCommandePreviewQualiteC);
    QObject::connect(ui->butTransText, &QPushButton::clicked, this,
                     &fiche::setCommandePreviewTransDefaut);
    QObject::connect(ui->butTransMoins, &QToolButton::clicked, this,
                     &fiche::setCommandePreviewTransMoins);
    QObject::connect(ui->butTransPlus, &QToolButton::clicked, this,
                     &fiche::setCommandePreviewTransPlus);
    QObject::connect(ui->toolBox, &QTabWidget::currentChanged, this, &fiche::resizeImages);
    QObject::connect(ui->comboSexe, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                     &fiche::changeSexe);
    QObject::connect(ui->comboAge, &QLineEdit::textChanged, this, &fiche::changeAge);
    QObject::connect(ui->ContextBut_visage, &QToolButton::clicked, this,
                     &fiche::zoomContextImageVisage);
    QObject::connect(ui->contexteBut_sourire, &QToolButton::clicked, this,
                     &fiche::zoomContextImageSourire);
    QObject::connect(ui->contexteBut_ecart1, &QToolButton::clicked, this,
                     &fiche::zoomContextImageEcarteur1);
    QObject::connect(ui->contexteBut_ecart2, &QToolButton::clicked, this,
                     &fiche::zoomContextImageEcarteur2);
    QObject::connect(ui->butAddContext, &QToolButton::clicked, this, &fiche::openAppliDataFile);
    QObject::connect(ui->butDeleteContext, &QToolButton::clicked, this, &fiche::deleteContext);
    QObject::connect(ui->rbAdjointe, &QRadioButton::clicked, this, &fiche::setCommande);
    QObject::connect(ui->rbConjointe, &QRadioButton::clicked, this, &fiche::setCommande);
    // The lambda lets the default isInit = false apply: a connection to the member itself would
    // not use default arguments.
    QObject::connect(ui->cbTranslu, &QToolButton::clicked, this,
                     [this](bool state) { setTrasnlu(state); });
    QObject::connect(ui->butContour, &QToolButton::clicked, this, &fiche::buildContour);
    QObject::connect(ui->butEcartsTeinte, &QToolButton::clicked, this, &fiche::ecartTeinteSelected);
    QObject::connect(ui->butAnalyseBlWh, &QToolButton::clicked, this, &fiche::analyseBlWhSelected);
    QObject::connect(ui->butMeasuring, &QToolButton::clicked, this, &fiche::measuringSelected);
    // Spin box and slider follow each other without looping, since setting an unchanged value
    // emits nothing. Typing 30 moves the slider to 30; the slider sets the box to 30 again, which
    // is silent, and the picture is adjusted once, from the slider's side.
    QObject::connect(ui->sbLuminosite, QOverload<int>::of(&QSpinBox::valueChanged),
                     ui->hsLuminosite, &QSlider::setValue);
    QObject::connect(ui->sbContraste, QOverload<int>::of(&QSpinBox::valueChanged), ui->hsContraste,
                     &QSlider::setValue);
    QObject::connect(ui->butImage, &QToolButton::toggled, this, [this](bool checked) {
        if (!checked)
            ui->swColorTools->setCurrentIndex(0);
    });
    QObject::connect(ui->hsLuminosite, &QSlider::valueChanged, this, [this](int value) {
        ui->sbLuminosite->setValue(value);
        setBrightnessContrast();
    });
    QObject::connect(ui->hsContraste, &QSlider::valueChanged, this, [this](int value) {
        ui->sbContraste->setValue(value);
        setBrightnessContrast();
    });
    // Both radios react to either direction; the one released reports first, so the headings
    // end as those of the radio just chosen.
    QObject::connect(ui->rbToolLab, &QRadioButton::toggled, this,
                     [this](bool) { shadeDifferenceSpaceChanged(false); });
    QObject::connect(ui->rbToolLch, &QRadioButton::toggled, this,
                     [this](bool) { shadeDifferenceSpaceChanged(true); });
    QObject::connect(ui->dialAvgMultizone, &QDial::valueChanged, this, &fiche::redrawAverageDial);
    // The label is the context object, so the connection ends with it. Leaving the multizone tool
    // clears the shade last shown, text and colour.
    QObject::connect(ui->butMultizone, &QToolButton::toggled, ui->labMultiZoneShadeClicked,
                     [this](bool checked) {
                         if (!checked) {
                             ui->labMultiZoneShadeClicked->setText(QString());
                             ui->labMultiZoneShadeClicked->setStyleSheet(QString());
                         }
                     });
    // A button checked from code emits toggled but not clicked, so this also starts the tool when
    // it is switched on without a click.
    QObject::connect(ui->butEcartsTeinte, &QToolButton::toggled, this, [this](bool checked) {
        if (checked)
            ecartTeinteSelected();
    });
    for (QToolButton* b : {ui->ContextBut_visage, ui->contexteBut_sourire, ui->contexteBut_ecart1,
                           ui->contexteBut_ecart2})
        QObject::connect(b, &QWidget::customContextMenuRequested, this,
                         &fiche::showImageContextMenu);
    QObject::connect(ui->tbShowShadeComment, &QToolButton::clicked, this, &fiche::showShadeCommand);
    ui->labAvgMultizone->hide();
    ui->dialAvgMultizone->hide();

    // 13. Tool items only while their tool is on.
    measureLine->setVisible(ui->butMeasuring->isChecked());
    ecartRect->setVisible(ui->butEcartsTeinte->isChecked());

    // 14. Distances in inches for companies that asked for it.
    if (sqlTools && societe) {
        // The heading and the flag change together: a label in inches over values in another unit
        // would mislead the reader.
        if (LabPreferences::has(sqlTools->getProsthesistPreferencesLocal(societe->idCloud),
                                QStringLiteral("prefMeasureUnit"), QStringLiteral("inch"))) {
            ui->qlDistanceLabel->setText(tr("Distance (in)"));
            mesureEnPouces = true;
        }
    }

    // 15. The delta-E gauge keeps its place while hidden.
    QSizePolicy keep = ui->labDeltaESlider->sizePolicy();
    // A hidden widget normally gives up its room, and the controls around the gauge would move
    // each time it appears. sizePolicy() returns a copy, so the changed policy is written back.
    keep.setRetainSizeWhenHidden(true);
    ui->labDeltaESlider->setSizePolicy(keep);
}

fiche::~fiche()
{
    // The scene has no parent and must be released here. Deletion waits for the event loop, by
    // which time the view that shows it has gone with the window.
    scene->deleteLater();
    // Set before the forms are deleted, so that a request arriving during the deletion does not
    // build a new one.
    m_orderFormsOpen = false;
    deleteOrderForms();
    // Frees the structure of pointers, not the widgets, which the base class deletes afterwards as
    // children of the window.
    delete ui;
    delete analyse;
    delete imageZonage;
    delete previewTranslu;
    delete previewCommande;
    // The maps, planes, contour and decoded pictures go with m_decoded.
}

// The main widget is hidden in both cases; hideUI = false also disables it. loadingStopFiche()
// needs the same value: a start with false and a stop with true would show the widget again but
// leave it disabled.
void fiche::loadingStartFiche(bool hideUI)
{
    if (isLoading)
        return;
    emit setUiInactive();
    ui->mainwidget->hide();
    // Lets the hiding take effect on screen before the caller's long work blocks the event loop.
    QCoreApplication::processEvents();
    if (!hideUI)
        ui->mainwidget->setEnabled(false);
    isLoading = true;
    loadingBar->setValue(0);
    loadingBar->raise();
    loadingBar->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    loadingBar->setFormat(tr("Chargement..."));
    loadingBar->setTextVisible(true);
    loadingBar->show();
    // Override cursors are stacked, so each needs one restore. The isLoading test at the top of
    // start and stop keeps them paired: a second start is ignored and the first stop ends the
    // loading.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void fiche::loadingIncFiche(int step)
{
    // Events are handled even when no loading runs, and isLoading is tested afterwards because one
    // of them may have ended it.
    QCoreApplication::processEvents();
    if (!isLoading)
        return;
    repaint();
    // The bar starts over when full, as callers need not know the total: at 100, a step of 5 shows
    // 5.
    if (loadingBar->value() >= 100)
        loadingBar->setValue(0);
    loadingBar->setValue(loadingBar->value() + step);
}

void fiche::loadingStopFiche(bool hideUI)
{
    if (!isLoading)
        return;
    emit setUiActive();
    ui->mainwidget->show();
    if (!hideUI)
        ui->mainwidget->setEnabled(true);
    // The form is drawn while the bar still covers it, so removing the bar uncovers a finished
    // page.
    QCoreApplication::processEvents();
    loadingBar->hide();
    isLoading = false;
    QApplication::restoreOverrideCursor();
    loadingBar->setFormat(QString());
}

void fiche::setVisualisation(bool on)
{
    visualisation = on;
    ui->butContour->setEnabled(!on);
    ui->butCollaborateur->setEnabled(!on);
    ui->butSaveFiche->setEnabled(!on);
    ui->butCollaborateur->setFlat(on);
    // A record whose send is 2 cannot be exported even outside view-only mode, though both PDF
    // actions stay available. The value is read at this moment, so a later change of send needs
    // another call.
    actionExportFiche->setEnabled(!on && send != 2);
}

void fiche::closeFiche()
{
    qInfo("fiche::closeFiche()");
    // The window does not delete itself. A member is read after this emission, so a directly
    // connected receiver must postpone the deletion, for example with deleteLater().
    emit ficheClose(idFiche);
    if (visualisation)
        hide();
}

void fiche::showErrorBox(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    // Blocks the caller until the box is closed, while other events of the program are still
    // handled.
    box.exec();
}

// Uses the current size, so it belongs after a resize, not before.
void fiche::placeLoadingBar()
{
    placeBar(loadingBar, width(), height());
}
