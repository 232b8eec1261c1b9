#pragma once

#include "analysistypes.h"
#include "colortools.h"
#include "imageviewer.h"
#include "resultsnake.h"

#include <QAction>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class Hueward;
class SQL_tools;
class societe;
class utilisateur;
class image;
class printer;
class conjointe;
class adjointe;
class ToothSelectionWidget;
class Ui_fiche;
class QToolButton;
class QSqlRecord;

// The window of one case record. The main window creates it, loads a record into it
// (connect), decodes the measurement on the thread pool (constructData), fills it (buildFiche,
// resizeImages) and deletes it; the window only ever asks to be closed.
//
// The class is split over several files by topic: fiche.cpp (construction, lifetime, loading
// state), fiche_load.cpp (reading the record), fiche_display.cpp (decoding and the analysis
// view), fiche_fill.cpp (filling and sizing), fiche_patient.cpp, fiche_production.cpp,
// fiche_photos.cpp, fiche_order.cpp, fiche_lab.cpp, and the files of the tools, sending,
// printing and export parts.
//
// QObject::connect is always written qualified in these files: the record loader below hides it.
class fiche : public QWidget
{
    Q_OBJECT

    // First member: the working maps below refer into it.
    std::unique_ptr<DecodedMeasurement> m_decoded;

public:
    fiche(SQL_tools* sqlTools, utilisateur* user, ::societe* company, Hueward* mainWindow,
          printer* printService);
    ~fiche() override;

    // ---- The record (public: the main window and printing read them) ------------------
    Ui_fiche* ui = nullptr;
    SQL_tools* sqlTools = nullptr;
    utilisateur* user = nullptr;
    image* analyse = nullptr;
    quint32 idFiche = 0;
    QString nom, prenom;
    // The order forms (fixed, removable prosthesis), built on first use: a window shows at
    // most one of them.
    conjointe* conjointeForm();
    adjointe* adjointeForm();
    QDateTime date_creation, date_modif, dateDeliver;
    quint8 exigence = 0;
    quint32 idCloudUser1 = 0, idCloudUser2 = 0;
    quint8 dentProduction = 0;
    QList<int> dentsProduction;
    QString nom_societe1, nom_societe2;
    quint32 idCloudSociete2 = 0;
    quint32 idCloudFiche = 0;
    QString note_commande;
    quint16 sexe = 0;
    quint8 send = 0;
    float version = 0;
    QByteArray typeCommande;
    QByteArray contexte1, contexte2, contexte3, contexte4;
    QImage* imageDent = nullptr;
    QImage echelleTeinte, echelleTranslu;
    resultSnake* contour = nullptr;
    ::societe* societe = nullptr;
    QProgressBar* loadingBar = nullptr;
    bool isLoading = false;
    ImageViewer imageViewer;
    QList<bool> zonagesValides;
    quint8 avancement = 0;
    qint8 exigenceTrans = 0;
    QByteArray photo_dent, photo_prothese, carte_dent;
    QByteArray matriceAlpha;
    quint32 idUser = 0;
    quint8 dentReference = 0;
    quint32 idCloudSociete = 0;
    qint32 nbZones = 0;
    quint16 age = 0;
    QByteArray listeDents, typeContour;
    QString typeMoignon, couleurMoignon;
    ShadeMap400 carteTeinte;
    QImage* imageZonage = nullptr;
    QImage* previewTranslu = nullptr;
    QImage* previewCommande = nullptr;
    QImage commandeImage;
    QImage imageAffichee;
    QImage echelleTransparente;
    QImage* imageBayer = nullptr;
    // Working maps and planes of the decoded measurement (allocated once, reused).
    Mask400& maskDent;
    Mask400& zoneDetourage;
    Mask400& zoneGencive;
    SpectralPlanes& lambdas;
    SpectralPlanes& lambdasBrutes;
    Mask400 numeroZonesDent, numeroTeinteZoneDent;
    QMenu* exportMenu = nullptr;
    QAction* actionPdfSimple = nullptr;
    QAction* actionPdfDetaille = nullptr;
    QAction* actionExportFiche = nullptr;
    Hueward* mainWindow = nullptr;
    bool isOpened = false;
    bool visualisation = false;
    double contextQuotaKo = 10240;
    bool measuring = false;
    bool customCommand = false;
    QString numBonCommande;
    bool isIntensityLambdas = false;
    qint32 typeProthese = 0;
    QString shadeComment;
    ToothSelectionWidget* selectionDentReference = nullptr;
    ToothSelectionWidget* selectionDentsProduction = nullptr;
    qint32 teintierIndex = 0;
    QByteArray calibration;
    ColorTools colorTools;
    bool mesureEnPouces = false;
    qint32 vecteurGencive[6] = {0, 0, 0, 0, 0, 0};
    Map400& carteCoef;
    // The gum coefficients of the raw planes, derived on first use after each decoding.
    const Map400& carteCoefBrute();
    QGraphicsScene* scene = nullptr;
    QGraphicsLineItem* measureLine = nullptr;
    QGraphicsRectItem* ecartRect = nullptr;
    bool ecartRectDefined = false;
    qint32 ecartRectCoords[4] = {0, 0, 0, 0};

    // The folder of exported records and order PDFs ("<Documents>/CHROMALYNE/Import_Export").
    static QString Import_Export_PATH;

    // ---- Loading (fiche_load.cpp) -------------------------------------------------------
    // Reads the record idFiche into the window; false (with the error box where there is one)
    // when it cannot be opened.
    bool connect(uint idFiche);
    // False when a row of a spectral plane of the loaded measurement holds only zeros.
    bool checkLambdas();
    // The uncompressed carte_dent column of the record. Once decoded, the window keeps the
    // samples in its planes only and packs them again on demand (sending, a new decoding).
    QByteArray spectralData();
    // The lab order number and the shade comment of a VARCHAR1 text.
    static void parseVarchar1(const QString& text, QString* numBonCommande, QString* shadeComment);

    // ---- Decoding and the analysis view (fiche_display.cpp) ------------------------------
    // Runs on the thread pool; touches no widget.
    void constructData();
    void calcul_vecteur_gencive(quint8** mask);
    void calcul_Carte_Coef(quint8** mask, quint16** b1, quint16** b2, quint16** b5, quint16** b6,
                           int** out);
    // The display colour of the shade at view pixel (x, y) of the shade map.
    QColor getShadeColor(int x, int y) const;
    // The shade map of zone mode nbZones (0, 2, 5, 6) for printing, mirrored; the view stays.
    QImage calculateZonage(int nbZones);
    void buildTeintierMenu();
    // The decoded measurement (pictures, masks, planes, contour).
    DecodedMeasurement& decoded() { return *m_decoded; }
    // The translucency picture (contour in black, or the error picture), made again on first
    // use after each decoding: only its view and printing show it.
    const QImage& translucencyPicture();
    // The picture the analysis view shows now.
    QImage viewBackground() const;

    // ---- Filling (fiche_fill.cpp) ----------------------------------------------------------
    void buildFiche();
    // Who looks at the record (from the company's login and the cloud ids).
    bool isLabAccount() const;
    bool isPracticeAccount() const;
    bool isReceivingLab() const;
    bool isAcceptingLabUser() const;
    bool isSendingCompany() const;

    // ---- Production (fiche_production.cpp) -------------------------------------------------
    bool isUSTeethChart() const;

    // ---- Context photos (fiche_photos.cpp) -------------------------------------------------
    // The JPEG bytes of a picture chosen on disk, empty when none was taken.
    QByteArray loadCustomContextImage();
    void loadContextImages();
    double contextImageFreeSize() const;
    void updateContextProgressBar();
    // Limits of the photos.
    static constexpr double kContextQuotaKo = 10240;
    static constexpr qint64 kMaxImportFileBytes = 6291456;
    static constexpr qint64 kMaxImportJpegBytes = 5242880;

    // ---- Order preview (fiche_order.cpp) --------------------------------------------------
    QImage getCommandeImage();
    // Mirroring of the reference tooth's data onto the production tooth: 1, -1, 2 or -2.
    int inversionCode() const;
    bool isCustomCommand() const { return customCommand; }
    QString getNumBonCommande() const { return numBonCommande; }

    // ---- Lab choice (fiche_lab.cpp) ---------------------------------------------------------
    // False, the window left view-only, when the order could not be taken for the user.
    bool associateUser2ToFiche(uint idFiche, uint idCloudFiche, uint idCloudUser);
    // The rows (text, value) of the company information box; an empty text leaves its row empty.
    static QList<QPair<QString, QString>> companyInformationRows(const QSqlRecord& row,
                                                                 bool handEntered,
                                                                 bool practiceLayout);

    // ---- Analysis tools (fiche_tools.cpp) -------------------------------------------------
    // The target square of the shade-difference tool from its press and current points (view
    // pixels); empty when a point lies within 5 pixels of the view's edge.
    QRect getEcartTeinteRectangle() const;
    void calculateEcartTeinte();
    void resetToolEcartTeinte();
    // The style sheet of the colour-difference grade.
    static QString deltaEStyle(float deltaE);

    // ---- Printing, sending and exports (fiche_print.cpp, fiche_export.cpp, fiche_send.cpp) ----
    // The 20 header texts of a printed order, built afresh at every call.
    QStringList infoPrinterCommande();
    // typeProthese: 0 fixed, 1 removable prosthesis.
    int typeCommandeCode() const { return typeProthese; }
    QString typeCommandeString() const;
    QByteArray getTypeCommandeData() const { return typeCommande; }
    QString getShadeComment() const { return shadeComment; }
    // The print service this window was given (may be null in a window built without one).
    printer* printService() const { return m_printService; }
    // What a lab's preference string asks of an order ("key:value;..." items).
    struct SendRequirements
    {
        QStringList needed;
        QStringList recommended;
        bool builtInForm = true; // false: the lab works on its own order form
        bool labNotice = false;  // the lab wants a notice mail
    };
    static SendRequirements labRequirements(const QString& preferences, quint16 age, quint16 sexe,
                                            bool withoutPhoto);
    // The order PDF of the print channel: "<Import_Export>/<nom>_<prenom>_<date>.pdf".
    QString printSendFilePath() const;
    // ---- end of printing, sending and exports ----

    // ---- Progress states, synchronisation, shade guides -----------------------------------
    // (fiche_state.cpp, fiche_sync.cpp, fiche_shadeguides.cpp)
    // The step of a record past sending, from butValid: ships (1), closes (2), archives (4),
    // or closes the window (3 and above). False for a record in preparation.
    bool runProgressStep();
    void shipOrder();
    void closeOrder();
    void archiveOrder();
    // The archive folder as the print service resolves it.
    static QString archiveFolder();
    // The cloud synchronisation of the user's list; inTransfer: records that background jobs
    // are sending or downloading. Returns the number of cloud records too new for this version.
    uint getFicheToUpdate(QList<uint> inTransfer);
    uint getNumberOfFicheToUpdate(QList<QList<uint>>* ficheToUpdate, QList<uint>* ficheReturned,
                                  QList<uint>* cloudFicheNotOnLocal,
                                  QList<uint>* cloudFicheBehindLocal);
    static void showRejectionDialog(uint idFiche, const QString& nom, const QString& prenom,
                                    const QString& nomSociete2, const QString& reason);
    // Writes the cloud's newer or missing guides into the loaded shade folder; returns
    // created << 32 | rewritten.
    quint64 updateShadeGuides(QList<QStringList> guides);

private:
    bool confirmArchiving();
    bool checkCloudReachable();
    // Has the main window write the record's archive copy; true once the file it reports for
    // this record exists and is not empty.
    bool archiveBeforeLeaving();
    void showArchiveError();
    // The untaken copies of an order received by the company that is no longer this user's
    // to take: archived, then removed; kept for the next synchronisation while a window
    // holds them or a transfer runs on them, or when no archive copy was written.
    void leaveIncomingCopies(uint idCloudFiche, const QList<uint>& inTransfer);
    bool isRecordHeld(uint idFiche, const QList<uint>& inTransfer);

public:
    // ---- (end of progress states) ---------------------------------------------------------

    // ---- Lifetime (fiche.cpp) ---------------------------------------------------------------
    void loadingStartFiche(bool hideUI);
    void loadingIncFiche(int step);
    void loadingStopFiche(bool hideUI);
    void setVisualisation(bool on);
    void closeFiche();

signals:
    void setUiActive();
    void setUiInactive();
    void FicheUIunselectAll();
    void FicheUIdelete(uint);
    void FicheUIsetAvancement(uint IdFiche, int m_avancement);
    void FicheUIsetAvancementShunt(uint IdFiche, int m_avancement);
    void askPrintForMail(QByteArray*, fiche*, bool, bool);
    void ficheStringChanged(uint);
    void ficheStringChanged(QString);
    void loadingStartPrincipal();
    void loadingIncPrincipal(int);
    void loadingTextPrincipal(QString);
    void loadingStopPrincipal();
    void reloadFiche(uint);
    void reloadCurrentFiche(uint);
    void contactChanged();
    void ficheClose(uint);
    void ficheCloseUpdate(uint);
    void disableFiche(uint);
    // Asks whether a window of the main window shows the record or a transfer runs on it;
    // the receiver sets *held (connected directly: read right after the emission).
    void recordHeld(uint idFiche, bool* held);
    // Also connected by the main window.
    void demandeAjoutProthese(uint);
    void build_fiche_list(QString);
    void sigGet_id_from_userbutton();
    void buildArchiveListe();

public slots:
    void resizeImages();

    // Analysis view (fiche_display.cpp)
    void classicToolSelected();
    void setCommandeImage(bool drawBorder);
    void setCommandeZonage();
    void change1zone();
    void change3zones();
    void change9zones();
    void changeMultizone();
    void setCommandeTranslucidite();
    void toolChanged();
    void changePoudre();
    void multizoneShadeSelect(int x, int y);

    // Patient (fiche_patient.cpp)
    void chanchePatientName();
    void changeSexe(int index);
    void changeAge(QString text);

    // Production (fiche_production.cpp)
    void updateToothNumbers(int tooth, uchar toothType);
    void writeNoteCommande();
    void showShadeCommand();
    void changeDateDeliver(QDate deliverDate);

    // Context photos (fiche_photos.cpp)
    void zoomContextImageVisage();
    void zoomContextImageSourire();
    void zoomContextImageEcarteur1();
    void zoomContextImageEcarteur2();
    void openAppliDataFile();
    void deleteContext();
    void showImageContextMenu(const QPoint& pos);
    void recieveImages(QList<QByteArray> mListArray);

    // Order form and previews (fiche_order.cpp)
    void setCommande();
    void setCommandeConjointe();
    void setCommandeAdjointe();
    void CommandeChange(QByteArray order);
    void setCommandePreviewQualiteA();
    void setCommandePreviewQualiteB();
    void setCommandePreviewQualiteC();
    void setCommandePreviewTransDefaut();
    void setCommandePreviewTransMoins();
    void setCommandePreviewTransPlus();
    void setTrasnlu(bool state, bool isInit = false);
    void setCommandePreviewTrans(int value);

    // Lab choice (fiche_lab.cpp)
    void chooseACollaborateur();
    void setCollaborateur(QString contact);
    void updateButCollaboOnContactUpdat();

    // Tools, sending and export (their own files)
    void butValid();
    void buildContour();
    void ecartTeinteSelected();
    void analyseBlWhSelected();
    void measuringSelected();
    void saveFiche();
    void setBrightnessContrast();
    void on_tbEcartTeinteInfo_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Analysis view helpers (fiche_display.cpp)
    void showLegend(const QImage& legend);
    void setSceneBackground(const QImage& picture);
    void applyToolItemRule();
    const class shade_guide* selectedGuide() const;
    // Draws the shade map of `mode` into output (from a colour-corrected camera picture) and
    // returns it mirrored, as the view and printing show it.
    QImage drawZoneMap(int mode, QImage* output);

    // Filling helpers (fiche_fill.cpp)
    void setOrderControlsEnabled(bool on);
    void applyProgressState();
    void showReferenceToothMessage();
    // Restores the order form from typeCommande (fiche_order.cpp).
    void restoreOrderForm();

    // Context photo helpers (fiche_photos.cpp)
    QByteArray* contextSlot(int slot);
    QToolButton* contextButton(int slot) const;
    void openContextSlot(int slot);
    void showContextPhoto(int slot, bool pictureSize);

    // Tool helpers (fiche_tools.cpp)
    void handleViewPointer(class QMouseEvent* event);
    void showMeasuredDistance();
    QList<class QLabel*> comparisonWidgets() const;
    const ShadeMap400* ecartShadeMap();

    // Lab choice helpers (fiche_lab.cpp)
    void showCompanyInformation();

    // Order form and preview helpers (fiche_order.cpp)
    void showOrderForm(QWidget* shown, QWidget* other);
    void buildTranslucencyMap(int value);
    void buildPreview();
    void showPreview();
    // The computing part of a translucency preview (pool-safe) and what follows it on the
    // interface thread.
    void buildTranslucencyPreview(int value);
    void finishTranslucencyPreview(int value);
    bool previewTeethGiven();
    // Checks the requirement button of the stored level only.
    void showRequirement();
    void setRequirement(int level);

    // New forms are built connected to CommandeChange unless `connected` is false.
    conjointe* buildConjointeForm(bool connected);
    adjointe* buildAdjointeForm(bool connected);
    void deleteOrderForms();
    conjointe* m_conjointeForm = nullptr;
    adjointe* m_adjointeForm = nullptr;
    // False once the window is being destroyed: no form is built any more.
    bool m_orderFormsOpen = true;
    bool m_translucencyPending = false;
    void placeLoadingBar();
    void shadeDifferenceSpaceChanged(bool lch);
    void redrawAverageDial(int value);

    void showErrorBox(const QString& title, const QString& text);
    void exportPdf(printer* printService, bool detailed);

    // The measurement columns as stored, for the decoding.
    MeasurementColumns m_columns;
    // carte_dent was released after the decoding: the raw planes hold its exact samples.
    bool m_planesHeld = false;
    // The 4 x 4-block shade map of the shade-difference tool and the guide it was made for.
    std::unique_ptr<ShadeMap400> m_ecartMap;
    int m_ecartMapGuide = -1;
    printer* m_printService = nullptr; // printing, sending and exports
    // Sending (fiche_send.cpp)
    void sendOrder();
    void sendByCloud(const struct SendChoice& choice);
    void sendByPrint(const struct SendChoice& choice);
    void sendByMail(const struct SendChoice& choice);
    // A refused send: the box, the main window enabled again and this window shown again.
    void refuseSend(const QString& title, const QString& text, bool unselect);
    int m_moyennage = 4;
};
