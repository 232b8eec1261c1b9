/*
 * Brings the main window up in one fixed sequence, takes it down again, and answers a few small
 * questions about the installation lock, the help addresses and tooth numbering. The constructor
 * prepares resources, folder and settings, starts the local database server, and only then builds
 * the objects that share one SQL_tools pointer. Signals are wired once these objects exist, and
 * the rest of the start is left to ShowSocieteWidget, which the event loop calls later. The
 * watcher works on its own thread with pointers to the same objects, so that thread must be joined
 * before they are deleted. The help functions read the settings object and therefore depend on the
 * constructor having created it.
 */
#include "hueward.h"

#include "hueward_form.h"

#include "datasettings.h"
#include "fiche.h"
#include "flowlayout.h"
#include "fonts.h"
#include "localdbserver.h"
#include "loghandler.h"
#include "messenger.h"
#include "mobileappserver.h"
#include "parametresdialog.h"
#include "printer.h"
#include "privatefiles.h"
#include "qmessageboxx.h"
#include "resources_init.h"
#include "settingshooks.h"
#include "societe.h"
#include "sql_tools.h"
#include "startup.h"
#include "tovik_globals.h"
#include "tovikgui_tools.h"
#include "usb_device.h"
#include "utilisateur.h"
#include "watchdog.h"
#include "wifi_device.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// Kept at global scope, outside the unnamed namespace below: Q_INIT_RESOURCE declares an external
// function, and inside a namespace that declaration would name a different symbol and fail to
// link.
static void initMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(comparator);
}

// Computed during static initialisation, before main, so no other static initialiser may rely on
// it. value(0, ...) falls back to the home folder when the platform reports no documents location.
// The text ends in "/", so a file name can be appended directly.
QString Hueward::DOCUMENTS_PATH =
    QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0, QDir::homePath())
    + QStringLiteral("/CHROMALYNE/");

const char* const Hueward::HELP_SITE_KEY = "Help/siteUrl";
const char* const Hueward::HELP_SITE_DEFAULT = "https://help.chromalyne.example/";
const char* const Hueward::ORGANISATION_DOMAIN_KEY = "Organisation/domain";
const char* const Hueward::ORGANISATION_DOMAIN_DEFAULT = "chromalyne.example";

namespace {

// How long the constructor waits for the database server: to start, then to accept a
// connection.
constexpr int SERVER_WAIT_MS = 30000;

} // namespace

// The order of the steps matters: settings needs the application names, everything reached through
// ui needs setupUi, and the connections need both ends to exist. The call blocks while the
// database server starts.
Hueward::Hueward(QWidget* parent) : QMainWindow(parent), ui(new Ui_Hueward)
{
    // 1 and 2: members above; hidden until the second phase.
    chromalyneInitResources();
    // Runs before the splash picture is loaded and before setupUi, because a ":/" path resolves
    // only once its resource is registered.
    initMainWindowResources();
    // The settings and first-start dialogs reach the company address dialog of the lab area.
    SettingsHooks::setSocieteAddress = &TovikGUI_Tools::setSocieteAddress;
    hide();
    setAcceptDrops(true);

    // 3: the splash screen covers the installation and the wait for the server.
    QPixmap splashPicture(QStringLiteral(":/BackGround/images/Background/KVX_logo_trans2.png"));
    // Only the width decides whether to scale, but the result fits the whole screen with its
    // proportions kept: a 3000x1000 picture on a 1920x1080 screen becomes 1920x640. Without a
    // primary screen the picture keeps its own size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        if (splashPicture.width() > screen->size().width())
            splashPicture =
                splashPicture.scaled(screen->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QSplashScreen splash(splashPicture);
    splash.setObjectName(QStringLiteral("splash"));
    splash.show();

    // 4 and 5: the documents folder is its user's alone, also as an older installation left it.
    if (!QDir(DOCUMENTS_PATH).exists())
        QDir().mkdir(DOCUMENTS_PATH);
    PrivateFiles::restrictTree(DOCUMENTS_PATH);
    qDebug().noquote() << "Compilation time:" << QStringLiteral(__DATE__ " " __TIME__);
    qDebug().noquote() << "Internal version:" << Tovik_Globals::INTERNAL_VERSION;
    qDebug().noquote() << "Additional informations:" << Tovik_Globals::OS_NAME;

    // 6 and 7
    QCoreApplication::setOrganizationName(QStringLiteral("Tovik"));
    QCoreApplication::setApplicationName(QStringLiteral("CHROMALYNE"));
    // A default-constructed QSettings finds its storage from the organisation and application
    // names, so both are set first. The domain has to follow, since its value is itself read from
    // these settings.
    settings = new QSettings();
    QCoreApplication::setOrganizationDomain(settings
                                                ->value(QLatin1String(ORGANISATION_DOMAIN_KEY),
                                                        QLatin1String(ORGANISATION_DOMAIN_DEFAULT))
                                                .toString());

    // 8: the version at every start, the installation date and folder only once.
    settings->setValue(QStringLiteral("Version"),
                       QString::number(Tovik_Globals::COMMERCIAL_VERSION, 'g', 6));
    // An empty text counts as missing, so a cleared date or folder is written again at the next
    // start, with that day's date and the program folder of that moment.
    if (settings->value(QStringLiteral("DateInstall")).toString().isEmpty())
        settings->setValue(QStringLiteral("DateInstall"),
                           QDate::currentDate().toString(Tovik_Globals::DATE_FORMAT));
    if (settings->value(QStringLiteral("InstallPath")).toString().isEmpty())
        settings->setValue(QStringLiteral("InstallPath"), QCoreApplication::applicationDirPath());
    // Written out now, because the event loop that would otherwise flush the settings is not
    // running yet and the wait for the server comes next.
    settings->sync();
    for (const char* key : {"InstallPath", "Version", "DateInstall"})
        qDebug().noquote() << "Register : " + settings->value(QLatin1String(key)).toString();

    // 9 and 10
    startDatabaseServer();

    // 11 and 12
    Fonts::registerApplicationFonts();
    // Only the Disabled group changes, so enabled widgets keep their colours. The alpha of 0 makes
    // the Light brush paint nothing.
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::Disabled, QPalette::Text, QBrush(QColor(128, 128, 128, 255)));
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(QColor(0, 0, 0, 0)));
    QApplication::setPalette(palette);

    // 13
    ui->setupUi(this);

    // 14: the long-lived objects, in this order.
    messages = new messenger(this);
    // Created first because most of the objects below are given this pointer and keep working
    // through it. The destructor deletes it after them for the same reason.
    sqlTools = new SQL_tools();
    company = new societe(sqlTools);
    user = new utilisateur(sqlTools);
    printService = new printer();
    usbDevice = new usb_device(sqlTools, static_cast<QObject*>(nullptr));
    wifiDevice = new wifi_device(sqlTools);
    parametres = new ParametresDialog(user, company, sqlTools, usbDevice, wifiDevice, messages);
    watcher = new watchDog(sqlTools, user, company);
    loadingBar = new QProgressBar(this);
    loadingBar->setObjectName(QStringLiteral("loadingBar"));
    photoServer = new MobileAppServer(nullptr);
    // Passing the widget installs the layout on it, so the form itself must not already give this
    // widget a layout.
    userListLayout = new QVBoxLayout(ui->scrollAreaWidgetContents);
    ficheCoursLayout = new FlowLayout(ui->scrollAreaWidgetContentscours, -1, -1, -1);
    archiveModel = nullptr;

    // 15
    loadingBar->setStyleSheet(QStringLiteral(
        "QProgressBar::chunk{background-color:rgb(4,174,209)}QProgressBar{color: black;}"));

    // 16: the watcher runs its loop on a thread of its own.
    watchDogThread.setObjectName(QStringLiteral("watchDog"));
    // The move comes before the emit below: the automatic connection then sees a receiver on
    // another thread and queues the call, so go() runs there and does not block this constructor.
    // A call posted before the thread's event loop is up waits for it. An object with a parent
    // cannot be moved, so the watcher must stay without one.
    watcher->moveToThread(&watchDogThread);
    // The thread's end disposes of the watcher, which is why the destructor never deletes it.
    connect(&watchDogThread, &QThread::finished, watcher, &QObject::deleteLater);
    connect(this, &Hueward::watchDogGo, watcher, &watchDog::go);
    watchDogThread.start();
    emit watchDogGo();

    // 17 and 18
    isLoading = false;
    pageSize = 200;
    loadingBar->hide();
    ui->principalWidget->hide();
    ui->UserWidget->hide();

    // 19
    connect(ui->butAddUser, &QPushButton::clicked, this, &Hueward::addUser);
    // A direct connection runs the slot inside the emit, on the emitting thread, so the loader
    // goes on only after the slot has returned.
    connect(user, &utilisateur::loadingStart, this, &Hueward::loadingStart, Qt::DirectConnection);
    connect(user, &utilisateur::loadingInc, this, &Hueward::loadingInc, Qt::DirectConnection);
    connect(user, &utilisateur::loadingStop, this, &Hueward::loadingStop, Qt::DirectConnection);
    connect(company, &societe::loadingStart, this, &Hueward::loadingStart, Qt::DirectConnection);
    connect(company, &societe::loadingInc, this, &Hueward::loadingInc, Qt::DirectConnection);
    connect(company, &societe::loadingStop, this, &Hueward::loadingStop, Qt::DirectConnection);
    // Queued even when emitted on the interface thread: the slot runs later, from the event loop,
    // and never in the middle of the database code that emitted the signal.
    connect(sqlTools, &SQL_tools::ficheloadingStart, this, &Hueward::ficheLoadingStart,
            Qt::QueuedConnection);
    connect(sqlTools, &SQL_tools::ficheloadingStop, this, &Hueward::ficheLoadingFinished,
            Qt::QueuedConnection);
    // Signals emitted on the watcher's thread arrive through the interface thread's event loop, so
    // these slots may touch widgets.
    connect(watcher, &watchDog::setIconFicheOnCloud, this, &Hueward::setIconFicheOnCloud);
    connect(watcher, &watchDog::FicheUIsetIcon, this, &Hueward::FicheUIsetIcon);
    connect(parametres, &ParametresDialog::loadingStart, this, &Hueward::loadingStart);
    connect(parametres, &ParametresDialog::loadingInc, this, &Hueward::loadingInc);
    connect(parametres, &ParametresDialog::loadingStop, this, &Hueward::loadingStop);
    connect(parametres, &ParametresDialog::buildFicheList, this, &Hueward::build_fiche_list);
    connect(parametres, &ParametresDialog::goToUserPage, this, &Hueward::ShowUserSelectionWidget,
            Qt::DirectConnection);
    connect(usbDevice, &usb_device::loadingStart, this, &Hueward::loadingStart);
    connect(usbDevice, &usb_device::loadingInc, this, &Hueward::loadingInc);
    connect(usbDevice, &usb_device::loadingSet, this, &Hueward::loadingSet);
    connect(usbDevice, &usb_device::loadingText, this, &Hueward::loadingText);
    connect(usbDevice, &usb_device::loadingStop, this, &Hueward::loadingStop);
    connect(usbDevice, &usb_device::build_fiche_list, this, &Hueward::build_fiche_list,
            Qt::DirectConnection);
    connect(usbDevice, &usb_device::setUiActive, this, &Hueward::setUiActive);
    connect(usbDevice, &usb_device::setUiInactive, this, &Hueward::setUiInactive);
    connect(usbDevice, &usb_device::reloadFicheApresAjoutProthese, this,
            &Hueward::reloadFicheApresAjoutProthese);
    connect(wifiDevice, &wifi_device::loadingStart, this, &Hueward::loadingStart);
    connect(wifiDevice, &wifi_device::loadingInc, this, &Hueward::loadingInc);
    connect(wifiDevice, &wifi_device::loadingSet, this, &Hueward::loadingSet);
    connect(wifiDevice, &wifi_device::loadingText, this, &Hueward::loadingText);
    connect(wifiDevice, &wifi_device::loadingStop, this, &Hueward::loadingStop);
    connect(wifiDevice, &wifi_device::build_fiche_list, this, &Hueward::build_fiche_list,
            Qt::DirectConnection);
    connect(wifiDevice, &wifi_device::setUiActive, this, &Hueward::setUiActive);
    connect(wifiDevice, &wifi_device::setUiInactive, this, &Hueward::setUiInactive);
    connect(wifiDevice, &wifi_device::reloadFicheApresAjoutProthese, this,
            &Hueward::reloadFicheApresAjoutProthese);
    connect(wifiDevice, &wifi_device::MessTransferError, this, &Hueward::MessTransferError);
    connect(sqlTools, &SQL_tools::archiveFiche, this, &Hueward::archiveRequested,
            Qt::DirectConnection);
    // The text being typed is itself the filter, so the list is rebuilt at each edit, also when
    // the field is emptied.
    connect(ui->searchtermine, &QLineEdit::textChanged, this, &Hueward::buildArchiveListe);
    connect(parametres, &ParametresDialog::archiveDirChanged, this, &Hueward::buildArchiveListe);
    connect(ui->offshore_import, &QPushButton::clicked, this, &Hueward::offshore_import);
    connect(ui->offshore_export, &QPushButton::clicked, this, &Hueward::offshore_export);
    connect(ui->qpbCompareFiles, &QPushButton::clicked, this, &Hueward::onCompareFilesClicked);

    // 20 to 23
    installEventFilter(this);
    splash.hide();
    // The layout makes the message widget a descendant of principalWidget, so it goes with the
    // window's children and needs no delete in the destructor.
    ui->principalWidget->layout()->addWidget(messages);
    // Needs the settings, for the version and the help address, and the form, for the help button.
    buildHelpMenu();

    // 24 and 25: nothing is mapped before the second phase.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    // A zero timer fires only once the event loop runs, so the second phase starts on a fully
    // constructed window.
    QTimer::singleShot(0, this, &Hueward::ShowSocieteWidget);
}

Hueward::~Hueward()
{
    // The close handling normally ran already; otherwise (a window that never closed) the
    // watcher is still stopped and joined before the objects it reads go.
    if (watchDogThread.isRunning()) {
        // The flag comes before quit(): quit() only ends the thread's event loop, which gets
        // control back once the watcher's own loop has returned. Without the flag, wait() could
        // block for good.
        if (watcher)
            watcher->running.store(false);
        watchDogThread.quit();
        watchDogThread.wait();
    }
    // The deletes run from users to used: case windows first, then the settings dialog before the
    // devices, company and user it was given, with the database objects last. m_shutDown keeps the
    // objects from being deleted twice after a normal close.
    if (!m_shutDown) {
        qDeleteAll(openedFiches);
        openedFiches.clear();
        delete photoServer;
        delete parametres;
        delete usbDevice;
        delete wifiDevice;
        delete company;
        delete user;
        // Frees only the structure of pointers; the widgets belong to the window and are destroyed
        // by its base class.
        delete ui;
        delete settings;
        // The background read of list pages must end before the database objects go. A warm-up
        // that never started counts as finished, so this returns at once.
        m_listWarmup.waitForFinished();
        delete sqlTools;
        delete dbServer;
    }
}

int Hueward::checkInstalledDB(const QString& folder)
{
    return LocalDbServer::checkInstalledDB(folder);
}

QString Hueward::installationLockFile()
{
    // The folder must come without a trailing "/": fileName() would then be empty and the lock
    // file would land inside the database folder instead of beside it.
    const QFileInfo folder(DataSettings::bddFolder());
    return folder.absolutePath() + QStringLiteral("/.") + folder.fileName()
           + QStringLiteral(".lock");
}

bool Hueward::claimInstallation()
{
    // Only HeldByOther refuses the start; any other result lets the program go on. The box below
    // needs a running QApplication, but no main window.
    if (Startup::lockInstallation(installationLockFile()) != Startup::InstallationLock::HeldByOther)
        return true;
    qCInfo(lcTerminal) << "CHROMALYNE is already running on this installation";
    qmessageboxx box;
    box.setObjectName(QStringLiteral("alreadyRunning"));
    box.setWindowTitle(tr("CHROMALYNE"));
    box.setText(tr("CHROMALYNE est déjà ouvert.\nUtilisez la fenêtre du logiciel déjà ouverte."));
    box.exec();
    return false;
}

// Installation comes before the start, because the server runs on the installed tree. The outcome
// is only logged: the constructor continues either way, and later steps must cope with a server
// that is not ready.
void Hueward::startDatabaseServer()
{
    dbServer = new LocalDbServer(nullptr);
    bddFolder = dbServer->folder();
    // Extracts "BDD.zip" only when no installed tree of version 1 or more is there.
    dbServer->installIfNeeded();
    // Ready only once the server this window started answers; whatever else listens on the
    // port is never taken for it.
    const bool ready = dbServer->start(SERVER_WAIT_MS);
    qDebug().noquote() << "Database server ready:" << ready;
}

QString Hueward::helpLanguageSuffix(const QString& localeName)
{
    // Keeps the part before the first underscore, or the whole name when there is none: "fr_CA"
    // gives "fr" and no suffix, "ca_ES" gives "ca" and the Spanish pages, "de_DE" falls through to
    // English.
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("fr"))
        return QString();
    if (language == QLatin1String("es") || language == QLatin1String("ca"))
        return QStringLiteral("?lang=es");
    return QStringLiteral("?lang=en");
}

QString Hueward::helpUrl(const QString& page) const
{
    // The parts are joined as they are, so page must not start with "/" and should carry no query
    // of its own: "faq/" on a German system ends in "faq/?lang=en".
    return settings->value(QLatin1String(HELP_SITE_KEY), QLatin1String(HELP_SITE_DEFAULT))
               .toString()
           + page + helpLanguageSuffix(QLocale::system().name());
}

void Hueward::buildHelpMenu()
{
    helpMenu = new QMenu();
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    auto* faq = new QAction(tr("FAQ"), this);
    auto* tutorials = new QAction(tr("Tutoriels"), this);
    // The stored text has up to six significant digits and is shown with three decimals, so "1.2"
    // appears as 1.200. A value that is not a number appears as 0.000.
    auto* version = new QAction(
        tr("Version logicielle : ")
            + QString::number(settings->value(QStringLiteral("Version")).toDouble(), 'f', 3),
        this);
    auto* notifications = new QAction(tr("Notifications"), this);
    // Both addresses are built once and copied into the lambdas, so a changed help setting or
    // system language shows only when the menu is built again.
    const QString faqUrl = helpUrl(QStringLiteral("faq/"));
    const QString tutorialsUrl = helpUrl(QStringLiteral("tutoriels/"));
    connect(faq, &QAction::triggered, [faqUrl] { QDesktopServices::openUrl(QUrl(faqUrl)); });
    connect(tutorials, &QAction::triggered,
            [tutorialsUrl] { QDesktopServices::openUrl(QUrl(tutorialsUrl)); });
    connect(version, &QAction::triggered, this, &Hueward::onShowChangelogs);
    connect(notifications, &QAction::triggered, this, &Hueward::onShowNotifications);
    helpActions = {faq, tutorials, version, notifications};
    helpMenu->addActions(helpActions);
    // The button does not take ownership of the menu, so the helpMenu member remains the pointer
    // to it. The actions belong to the window.
    ui->qtbHelp->setMenu(helpMenu);
}

int Hueward::toothNumberToUSNumber(int fdi)
{
    // The chart is looked up at each call, so a change of the company's cloud id takes effect at
    // once. Where the US chart applies, FDI 11 is tooth 8; elsewhere the number is returned
    // unchanged.
    if (sqlTools->isUSNumberChart(company->idCloud))
        return TovikGUI_Tools::toothNumberToUSNumber(fdi);
    return fdi;
}
