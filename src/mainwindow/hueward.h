#pragma once

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariantList>

#include <functional>

class Ui_Hueward;
class QSettings;
class QProgressBar;
class QVBoxLayout;
class QStandardItemModel;
class QProcess;
class QMenu;
class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class FlowLayout;
class LocalDbServer;
class SQL_tools;
class societe;
class utilisateur;
class fiche;
class printer;
class ParametresDialog;
class messenger;
class usb_device;
class wifi_device;
class watchDog;
class MobileAppServer;
class FicheButton;
class QSqlQuery;
class qmessageboxx;
class QDialog;

// The application's main window. The constructor prepares the installation, starts the local
// database server and every long-lived object; the second phase (ShowSocieteWidget, run by the
// event loop) loads the company and shows the user page; the close handling stops everything
// and ends the process. Every long-lived object and every case window reports here by signals.
class Hueward : public QMainWindow
{
    Q_OBJECT
public:
    explicit Hueward(QWidget* parent = nullptr);
    ~Hueward() override;

    // The first Documents location followed by "/CHROMALYNE/".
    static QString DOCUMENTS_PATH;
    // Settings of the window's own outside addresses.
    static const char* const HELP_SITE_KEY; // "Help/siteUrl", ends in "/"
    static const char* const HELP_SITE_DEFAULT;
    static const char* const ORGANISATION_DOMAIN_KEY;
    static const char* const ORGANISATION_DOMAIN_DEFAULT;
    static constexpr const char* VERSION_TEXT = "1.201";

    // -1 when the folder is missing, -2 when its "version" file cannot be read, else the file
    // read as a decimal number (0 when it is not one).
    static int checkInstalledDB(const QString& folder);
    // One running program per installation. The lock file lies beside the database folder
    // (".BDD.lock" in the documents folder by default), so it covers the folder whichever
    // settings name it.
    static QString installationLockFile();
    // Takes the installation's lock before anything else of the installation is touched; when
    // another running program holds it, tells the user in a box and returns false.
    static bool claimInstallation();
    // "?lang=es" for Spanish and Catalan, "" for French, "?lang=en" for every other language.
    static QString helpLanguageSuffix(const QString& localeName);
    // The overlay's place in a window of the given size.
    static QRect overlayGeometry(const QSize& window);

    int toothNumberToUSNumber(int fdi);
    // The user page rebuilt; the number of the company's users.
    int build_user_connection_list();
    void ShowPrincipalWidget();
    // A hidden case window wired to this window; the caller owns it.
    fiche* createNewFiche();
    void verifyUpdate();
    void checkCloudNotifications();

    // How the process ends once the close has run (non-zero after a fatal start-up error).
    int exitStatus() const { return m_exitStatus; }
    QString helpUrl(const QString& page) const;
    // The reason written to the cloud when an order is handed back for want of an answer.
    static QString rejectionReason();

    // ---- Members shared by the window's features ----------------------------------------
    QString bddFolder;
    bool showAutoExportResult = true;
    Ui_Hueward* ui = nullptr;
    int acceptanceDelay = 10;
    int acceptanceWarningDelay = 3;
    int maximumDelay = 30;
    int realisationWarningDelay = 15;
    int validationDelay = 10;
    int validationWarningDelay = 5;
    QThread watchDogThread;
    QDate cloudDate;
    QSettings* settings = nullptr;
    QProgressBar* loadingBar = nullptr;
    bool isLoading = false;
    uint pageSize = 200;
    QList<uint> downloadList;
    QVBoxLayout* userListLayout = nullptr;
    FlowLayout* ficheCoursLayout = nullptr;
    QStandardItemModel* archiveModel = nullptr;
    LocalDbServer* dbServer = nullptr;
    SQL_tools* sqlTools = nullptr;
    societe* company = nullptr;
    utilisateur* user = nullptr;
    QMap<uint, fiche*> openedFiches;
    uint lastOpenedFiche = 0;
    ParametresDialog* parametres = nullptr;
    // The print service is not part of this build yet: left null, every use is guarded.
    printer* printService = nullptr;
    messenger* messages = nullptr;
    usb_device* usbDevice = nullptr;
    wifi_device* wifiDevice = nullptr;
    watchDog* watcher = nullptr;
    MobileAppServer* photoServer = nullptr;
    uint maxUsers = 10;
    QList<FicheButton*> compareSelection;
    QMenu* helpMenu = nullptr;
    QList<QAction*> helpActions;
    // True while a page of the case list is being built (refreshes wait for it).
    bool listsBusy = false;
    // The case list's row pages read into the server's memory once the list is first built.
    QFuture<qint64> m_listWarmup;
    bool m_listWarmupStarted = false;

signals:
    void watchDogGo();

public slots:
    // Progress overlay and window enabling.
    void loadingStart();
    void loadingText(QString txt);
    void loadingInc(int inc);
    void loadingSet(int value);
    void loadingStop();
    void setUiActive();
    void setUiInactive();

    // User page.
    void addUser();
    void ShowUserSelectionWidget();
    void get_id_from_userbutton(uint id);
    void on_but_principal_quit_released();
    void on_butAjoutFiche_released();
    void ajoutFiche(uint idFiche);
    void on_parametreBut_released();
    void MessTransferError(QString mess);

    // Case lists.
    void build_fiche_list(QString filter);
    void build_fiche_cours_list(QString filter, int numPage);
    void on_searchCours_returnPressed();
    void on_searchtermine_returnPressed();
    void ShowContextMenu(QPoint pos);
    void onCompareButtonToggled(FicheButton* buttonChecked);
    void on_refreshFiches_clicked();
    void reloadFicheApresAjoutProthese(uint idFiche);
    void FicheUIsetIcon(uint IdFiche, QIcon mIcon);
    void ficheLoadingFinished(uint id, uint idCloudcollaborateur, int avancement);
    void ficheLoadingStart(uint id);
    void setIconFicheOnCloud(int nbFiches);
    void offshore_import();
    void offshore_export();
    void onCompareFilesClicked(bool checked);
    // The archive copy of the record, from its open window or a temporary one: the file
    // written for it, or an empty text when none was. A record is deleted, shipped or closed
    // only once this gave its file.
    QString ArchiveFiche(uint idFiche);
    // The same for a record that the deadline rules ship or close; its window is closed only
    // when the copy was written.
    QString ArchiveFicheTooOld(uint idFiche, int reason = 0);
    // "Erreur d'archivage": the record is kept because its archive copy could not be written.
    void showArchiveError();
    void buildArchiveListe(QString filter);
    void onShowNotifications();
    void onShowChangelogs();

    // ---- Opening cases, tile upkeep, incoming orders, cloud news (hueward_open.cpp,
    // hueward_tiles.cpp, hueward_order.cpp, hueward_news.cpp) ---------------------------
public:
    // The contour stored for a case whose previous opening never finished: 11, 49, 138 and
    // 641 as counters, then 765 (x, y) pairs, big-endian, 3068 bytes.
    static QByteArray defaultContour();
    // The text of the incoming-order box.
    struct OrderSummary
    {
        QString societe;
        QStringList praticien; // [name, first name] or empty
        bool showDetails = false;
        QDateTime dateDeliver;
        quint8 exigence = 0;
        QByteArray typeCommande;
        QList<int> teeth; // as shown (already converted to the US chart when it applies)
        QString numBonCommande;
    };
    static QString orderSummaryText(const OrderSummary& order);
    // The lab preferences that the incoming-order box reads.
    struct OrderPreferences
    {
        bool showDetails = false;
        bool autoExport = false;
        bool useName = false;
        QString exportFolder;
    };
    static OrderPreferences parseOrderPreferences(const QString& preferences);
    // The picture of a count on a badge: "1".."8", "9+" from nine on, nothing for 0 or less.
    static QString badgeText(int count);
    // The file of the logged user's notification state.
    QString notificationStateFile() const;
    // The software page of the update offer.
    QString softwarePageUrl() const;
    // The tiles of the current page that show the case (by their accessible name).
    FicheButton* ficheTile(uint idFiche) const;
    QList<FicheButton*> ficheTiles(uint idFiche) const;
    // Hook of the automatic export of an accepted order (set by the feature that writes it).
    std::function<bool(fiche*, uint, uint, const QString&, bool)> autoExportUnacceptedFiche =
        [this](fiche* f, uint idFiche, uint idCloudFiche, const QString& folder, bool useName) {
            return autoExportOrder(f, idFiche, idCloudFiche, folder, useName);
        };

    // ---- Cloud refresh and automatic export of orders (hueward_refresh.cpp) -----------
    // The lab preferences that the refresh reads.
    struct RefreshPreferences
    {
        bool autoAccept = false;
        bool autoExport = false;
        bool useName = false;
        QString folder;
    };
    static RefreshPreferences parseRefreshPreferences(const QString& preferences);
    // How many names autoExportZipPath tries before it gives up.
    static constexpr int kZipNameTries = 100;
    // A new, empty file for the zip of an exported order, created exclusively in the folder: the
    // plain name, else with the cloud id added, else with a counter after it ("(2)", "(3)"...),
    // the names' texts cleaned and cut to the file-name limit. Empty when none could be created.
    static QString autoExportZipPath(const QString& folder, QString practice, QString patient,
                                     QString number, uint idCloudFiche);
    // Accepts, exports and ships one order waiting in the lab's list; true when it was shipped.
    bool autoExportOrder(fiche* window, uint idFiche, uint idCloudFiche, QString folder,
                         bool useName);
    // ---- end of the refresh block -------------------------------------------------------

public slots:
    void get_id_from_fichebutton(uint idFiche);
    void reloadcurrentFiche(uint idFiche);
    void FicheUIdelete(uint IdFiche);
    void FicheUIfocus(uint IdFiche);
    void FicheUIsetAvancement(uint IdFiche, int avancement);
    void FicheUIsetAvancementShunt(uint IdFiche, int avancement);
    void FicheChangeText(uint IdFiche, QString nom, QString prenom, QString collaborateur,
                         QDateTime date);
    void FicheUIunselectAll();
    void FicheUIdownloadingON(uint IdFiche);
    void FicheUIdownloadingOFF(uint IdFiche);
    void askPrintForMail(QByteArray* pdf, fiche* mfiche, bool sendName, bool sendPhotos);
    void ficheStringChanged(QString idFiche);
    void ficheStringChanged(uint idFiche);
    void contactChanged();
    void ficheClose(uint idFiche);
    void ficheCloseUpdate(uint idFiche);
    void disableFiche(uint idFiche);
    // *held set when a window shows the record or a transfer runs on it.
    void recordHeld(uint idFiche, bool* held);
    void setIconNotificationOnCloud(int nbNotification);
    void openSoftwarePage();

private:
    void decodeOnPool(fiche* f);
    void decideIncomingOrder(uint idFiche, fiche* f, const QString& markerPath);
    void viewOrderReadOnly(fiche* f);
    void acceptIncomingOrder(fiche* f, const OrderPreferences& prefs);
    void rejectIncomingOrder(fiche* f, qmessageboxx* box);
    void dismissNotification(int idNotification, QVariantList* dismissed, QDialog* dialog);
    void openNotificationLink(const QUrl& url);
    // ---- end of the opening, tile, order and news block -------------------------------

    // ---- Record files, context menu, comparison and archive tab (hueward_files.cpp,
    // hueward_contextmenu.cpp, hueward_archive.cpp) --------------------------------------
public:
    // The list's context menu actions enabled for a record: Ouvrir, Supprimer, Exporter,
    // Archiver, in that order.
    static QList<bool> contextMenuEnabling(int avancement, int send, uint idCloudFiche);
    // The month folder's text in the archive tree: "03 - <short month>" for 1..12.
    static QString archiveMonthText(const QString& folder);
    // The logged user's part of the archive folder (no trailing "/").
    QString archiveRoot() const;
    // Imports the record files in the given order, with progress, one report of the failures
    // and a rebuild of the lists; the number of files refused.
    int importFicheFiles(const QStringList& paths);

public slots:
    void openArchive(QModelIndex mIntex);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    fiche* archiveWindow(uint idFiche, bool* temporary);
    // Receives SQL_tools::archiveFiche on the emitter's thread: the archive is written on the
    // interface thread before the emitter goes on (it deletes the record's row next).
    void archiveRequested(uint idFiche);
    // ---- end of the record files, context menu, comparison and archive block ----------

private slots:
    void ShowSocieteWidget();
    void on_PageficheCours_currentIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Hooks of the order deadlines, run on the tiles of orders in states 1 and 2 as the page
    // is built, and the summary of what they changed, once the page is complete.
    void checkDeadlinesSent(FicheButton* tile, const QSqlQuery& row);
    void checkDeadlinesShipped(FicheButton* tile, const QSqlQuery& row);
    void showDeadlineSummary();
    // The box that asks the lab user to accept or reject an order waiting too long; false
    // when the tile was deleted (the order was rejected).
    bool askIncomingOrder(FicheButton* tile, uint idFiche, uint idCloudFiche, uint send,
                          uint idCloudUser2);
    bool isTooNew(double version) const;
    QString incomingOrderText(fiche* order);
    // Whether the cloud answers, asked once per page build and only when an automatic
    // change needs it.
    bool cloudReachableForBuild();
    bool archivedForDeadline(FicheButton* tile, uint idFiche);

    // Automatic changes of the page being built: case id -> 0 rejected, 1 validated,
    // 2 archived.
    QMap<uint, int> m_autoChanges;
    int m_cloudReachable = -1;
    bool m_rebuildPending = false;
    QString m_pendingFilter;

    void startDatabaseServer();
    void buildHelpMenu();
    void placeOverlay();
    void clearFicheCoursList();

    int m_exitStatus = 0;
    bool m_shutDown = false;
};
