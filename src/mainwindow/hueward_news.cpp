// What the service publishes for the users: cloud notices after login and in a list, the
// changelog of the software, and the offer of a newer version.
#include "hueward.h"

#include "hueward_form.h"

#include "messenger.h"
#include "qmessageboxx.h"
#include "safepath.h"
#include "sql_tools.h"
#include "storage_tools.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the notice dialogs, the notice list and the changelog. The borderless rule holds only
// while a button is not hovered. Hovering brings the border back and cuts the padding to 2px.
const char* const kDialogStyle = "QWidget {background: rgb(93,93,93);color: "
                                 "white;}QPushButton:!hover{ border:none; }QPushButton "
                                 "{padding-top: 5px; padding-bottom: 5px; padding-left: 10px; "
                                 "padding-right: 10px;}QPushButton:hover{padding:2px "
                                 "2px 2px 2px;}";
const char* const kWindowIcon = ":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png";

// Wording and picture for one kind of notice. The dialogs shown by checkCloudNotifications use the
// caption and the action; the list in onShowNotifications uses the caption and the icon, and gives
// its button a fixed text.
struct NoticeLook
{
    QString caption;
    QString action;
    QString icon;
};

// Maps the type sent by the cloud to its look. An empty or unknown type falls through to the
// general information look, so a new kind of notice still shows with usable texts.
NoticeLook noticeLook(const QString& type)
{
    if (type == QLatin1String("webinar"))
        return {Hueward::tr("Webinaire"), Hueward::tr("M'inscrire"),
                QStringLiteral(":/Icon/icon/notif_webinar.png")};
    if (type == QLatin1String("update"))
        return {Hueward::tr("Mise à jour"), Hueward::tr("Installer maintenant"),
                QStringLiteral(":/Icon/icon/notif_update.png")};
    return {Hueward::tr("Information"), Hueward::tr("En savoir plus"),
            QStringLiteral(":/Icon/icon/notif_info.png")};
}

// Addresses from the cloud open in the browser only as web pages.
bool isWebLink(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Texts from the cloud go through here. QLabel guesses the format by default and would render text
// that looks like HTML; plain text shows it character for character.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Fills the dialog with one scroll area and hands back, through content, the still empty widget
// the caller lays its rows on. The dialog ends up owning all of it, so deleting the dialog is
// enough. The area resizes the content to its own width, which lets the word-wrapped labels break
// instead of running off sideways.
QScrollArea* centredScrollArea(QDialog* dialog, QWidget** content)
{
    auto* layout = new QVBoxLayout(dialog);
    auto* area = new QScrollArea(dialog);
    area->setWidgetResizable(true);
    area->setAlignment(Qt::AlignCenter);
    *content = new QWidget(area);
    area->setWidget(*content);
    layout->addWidget(area);
    return area;
}

QFrame* sunkenLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// One INI file per cloud user id, so users of the same installation keep separate dismissed and
// last-seen states. The folder is created on each call because QSettings has to be able to write
// there. It reads the current user, which must therefore be loaded.
QString Hueward::notificationStateFile() const
{
    const QString folder = bddFolder + QStringLiteral("/Notifications/");
    QDir().mkpath(folder);
    return QStringLiteral("%1/%2.ini").arg(folder).arg(user->idCloud);
}

void Hueward::openNotificationLink(const QUrl& url)
{
    if (isWebLink(url))
        QDesktopServices::openUrl(url);
}

// Works on the caller's list, which already holds the ids read from the file: setValue replaces
// the whole stored value, so writing the new id alone would bring back all earlier dismissed
// notices. The sync puts it on disk at once. Closing the dialog ends its exec() and lets
// checkCloudNotifications go on to the next notice.
void Hueward::dismissNotification(int idNotification, QVariantList* dismissed, QDialog* dialog)
{
    qDebug() << "Disabling notification" << idNotification << "for user" << user->idCloud;
    dismissed->append(idNotification);
    QSettings state(notificationStateFile(), QSettings::IniFormat);
    state.setValue(QStringLiteral("notifications"), *dismissed);
    state.sync();
    dialog->close();
}

// Shows the notices the user has not dismissed, one modal dialog after the other, then puts the
// number of new ones on the help button. The two tests are independent: a dismissed notice opens
// no dialog but still counts while it is newer than the last opening of the list. "Plus tard"
// stores nothing, so that notice comes back at the next check.
void Hueward::checkCloudNotifications()
{
    QVariantList dismissed;
    QDateTime lastSeen;
    {
        // The block closes this QSettings before any dialog opens, as dismissNotification opens
        // the same file to write it.
        QSettings state(notificationStateFile(), QSettings::IniFormat);
        dismissed = state.value(QStringLiteral("notifications")).toList();
        lastSeen = state.value(QStringLiteral("lastSeenNotification")).toDateTime();
    }
    const QList<SQL_tools::CloudNotification> notices = sqlTools->getCloudNotificationList();
    int count = 0;
    for (const SQL_tools::CloudNotification& notice : notices) {
        // A user who has never opened the list has no stored date, and then each notice counts as
        // new.
        const bool isNew = !lastSeen.isValid() || lastSeen < notice.creationDate;
        bool wasDismissed = false;
        // Ids read back from the INI file can come as strings, while those dismissed during this
        // loop are ints, so both forms are compared.
        for (const QVariant& id : qAsConst(dismissed))
            wasDismissed = wasDismissed || id == QVariant(notice.idNotification)
                           || id.toString() == QString::number(notice.idNotification);
        if (!wasDismissed) {
            const NoticeLook look = noticeLook(notice.type);
            auto* dialog = new QDialog(this);
            dialog->setObjectName(QStringLiteral("notificationDialog"));
            dialog->setWindowTitle(look.caption);
            dialog->setWindowIcon(QIcon(QLatin1String(kWindowIcon)));
            dialog->setStyleSheet(QLatin1String(kDialogStyle));
            auto* layout = new QVBoxLayout(dialog);
            layout->addWidget(
                plainLabel(notice.creationDate.toString(Tovik_Globals::DATE_FORMAT), dialog));
            QLabel* message = plainLabel(notice.message, dialog);
            message->setWordWrap(true);
            layout->addWidget(message);
            auto* row = new QHBoxLayout();
            auto* never = new QPushButton(tr("Ne plus afficher"), dialog);
            auto* action = new QPushButton(look.action, dialog);
            auto* later = new QPushButton(tr("Plus tard"), dialog);
            action->setEnabled(isWebLink(notice.url));
            row->addWidget(never);
            row->addWidget(action);
            row->addWidget(later);
            layout->addLayout(row);
            const int id = notice.idNotification;
            const QUrl url = notice.url;
            // The list is captured by reference, so that an id dismissed in one dialog is already
            // known to the next ones. The reference stays valid because exec() below returns
            // before this function does.
            connect(never, &QPushButton::clicked, dialog, [this, id, &dismissed, dialog] {
                dismissNotification(id, &dismissed, dialog);
            });
            // Following the link leaves the dialog open: the user still chooses between hiding the
            // notice for good and seeing it later.
            connect(action, &QPushButton::clicked, dialog,
                    [this, url] { openNotificationLink(url); });
            connect(later, &QPushButton::clicked, dialog, &QDialog::close);
            QCoreApplication::processEvents();
            dialog->exec();
            delete dialog;
        }
        if (isNew)
            ++count;
    }
    // Also called with 0, which removes a badge left from before.
    setIconNotificationOnCloud(count);
}

// Lists the notices, dismissed ones included, and marks them as seen. The date is stored before
// the list is fetched, so a notice created while the dialog is open still counts as new at the
// next check. The badge is cleared once the dialog closes.
void Hueward::onShowNotifications()
{
    qDebug() << "Show notification list";
    {
        QSettings state(notificationStateFile(), QSettings::IniFormat);
        state.setValue(QStringLiteral("lastSeenNotification"), QDateTime::currentDateTimeUtc());
        state.sync();
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("notificationList"));
    dialog->setWindowTitle(tr("Notifications Chromalyne"));
    dialog->setWindowIcon(QIcon(QLatin1String(kWindowIcon)));
    dialog->setStyleSheet(QLatin1String(kDialogStyle));
    dialog->setFixedSize(500, 300);
    QWidget* content = nullptr;
    centredScrollArea(dialog, &content);
    auto* grid = new QGridLayout(content);

    const QList<SQL_tools::CloudNotification> notices = sqlTools->getCloudNotificationList();
    qDebug() << "Notifications:" << notices.size();
    int r = 0;
    // A notice takes four rows: icon and caption, date, message, button. The separator takes the
    // fifth, so the first notice fills rows 0 to 3, the line is on row 4 and the second notice
    // starts at row 5. The last one gets no line.
    for (int k = 0; k < notices.size(); ++k) {
        const SQL_tools::CloudNotification& notice = notices.at(k);
        const NoticeLook look = noticeLook(notice.type);
        auto* icon = new QLabel(content);
        icon->setFixedSize(25, 25);
        icon->setPixmap(
            QPixmap(look.icon).scaled(icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        grid->addWidget(icon, r, 0);
        grid->addWidget(plainLabel(look.caption, content), r, 1);
        grid->addWidget(
            plainLabel(notice.creationDate.toString(Tovik_Globals::DATE_FORMAT), content), r + 1, 0,
            1, 2);
        QLabel* message = plainLabel(notice.message, content);
        message->setWordWrap(true);
        grid->addWidget(message, r + 2, 0, 1, 2);
        auto* more = new QPushButton(tr("En savoir plus"), content);
        more->setEnabled(isWebLink(notice.url));
        const QUrl url = notice.url;
        connect(more, &QPushButton::clicked, dialog, [this, url] { openNotificationLink(url); });
        grid->addWidget(more, r + 3, 0, 1, 2);
        if (k + 1 < notices.size()) {
            grid->addWidget(sunkenLine(content), r + 4, 0, 1, 3);
            r += 5;
        }
    }
    dialog->exec();
    delete dialog;
    setIconNotificationOnCloud(0);
}

// Starts from the plain icon file each time, so badges never pile up and 0 gives the bare icon.
// This picture and the "badge" property also replace the dot set by verifyUpdate.
void Hueward::setIconNotificationOnCloud(int nbNotification)
{
    QPixmap picture(QStringLiteral(":/Icon/icon/help.png"));
    if (nbNotification > 0) {
        // The painter lives only in this block: it must have finished before the pixmap is copied
        // into the icon.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::red));
        painter.setBrush(QBrush(Qt::red));
        painter.drawEllipse(QRect(0, 0, 30, 30));
        painter.setPen(QPen(Qt::white));
        QFont font = painter.font();
        font.setPointSize(20);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 30, 30), Qt::AlignCenter, badgeText(nbNotification));
    }
    ui->qtbHelp->setIcon(QIcon(picture));
    ui->qtbHelp->setProperty("badge", badgeText(nbNotification));
}

void Hueward::onShowChangelogs()
{
    qDebug() << "Show changelog list";
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("changelogList"));
    dialog->setWindowTitle(tr("Mises à jour Chromalyne"));
    dialog->setFixedSize(750, 450);
    dialog->setWindowIcon(QIcon(QLatin1String(kWindowIcon)));
    dialog->setStyleSheet(QLatin1String(kDialogStyle));
    QWidget* content = nullptr;
    centredScrollArea(dialog, &content);
    auto* column = new QVBoxLayout(content);
    const QList<SQL_tools::CloudChangelogEntry> entries = sqlTools->getCloudChangelogList();
    qDebug() << "Changelogs:" << entries.size();
    for (int k = 0; k < entries.size(); ++k) {
        // Six significant digits hide float rounding: 2.2999999 shows as 2.3. Trailing zeros go
        // too, so 2.10 shows as 2.1.
        QLabel* version =
            plainLabel(QString::number(double(entries.at(k).version), 'g', 6), content);
        version->setObjectName(QStringLiteral("changelogVersion"));
        column->addWidget(version);
        QLabel* text = plainLabel(entries.at(k).content, content);
        text->setWordWrap(true);
        column->addWidget(text);
        if (k + 1 < entries.size())
            column->addWidget(sunkenLine(content));
    }
    dialog->exec();
    delete dialog;
    setIconNotificationOnCloud(0);
}

// The page name is appended as is, so a site address in the settings has to end with a slash.
QString Hueward::softwarePageUrl() const
{
    return settings->value(QLatin1String(HELP_SITE_KEY), QLatin1String(HELP_SITE_DEFAULT))
               .toString()
           + QStringLiteral("le-logiciel-chromalyne-2/");
}

void Hueward::openSoftwarePage()
{
    QDesktopServices::openUrl(QUrl(softwarePageUrl()));
}

// Handles the answer in stages. Without a row it changes nothing. With one or more it adds a
// message, a menu entry and a red dot. The box that offers the download needs more: a newest
// version above the installed one, and a critical release somewhere in the answer.
void Hueward::verifyUpdate()
{
    const SqlColumnMap answer = sqlTools->getSoftwareUpdateInfo();
    const QVariantList ids = answer.value(QStringLiteral("idVersion"));
    if (ids.isEmpty()) {
        qDebug() << "No updates avalaibles for software";
        return;
    }
    const QVariantList critical = answer.value(QStringLiteral("critical"));
    // Looks at all rows but the last, which newestCritical covers. With critical values 0, 1, 0
    // the newest release is not critical, yet the box appears because the user would be skipping
    // one that is.
    bool earlierCritical = false;
    for (int i = 0; i + 1 < critical.size(); ++i)
        earlierCritical = earlierCritical || critical.at(i).toInt() == 1;
    // The columns run in parallel and the last row is taken as the newest. In a shorter column,
    // value(last) yields an empty text or 0 instead of failing.
    const int last = ids.size() - 1;
    const QString newest = answer.value(QStringLiteral("numero_version")).value(last).toString();
    const QUrl helpPage(answer.value(QStringLiteral("url_site_aide")).value(last).toString());
    const QString fileName = answer.value(QStringLiteral("nom_fichier")).value(last).toString();
    const int newestCritical = critical.value(last).toInt();

    const QString helpSite =
        settings->value(QLatin1String(HELP_SITE_KEY), QLatin1String(HELP_SITE_DEFAULT)).toString();
    const QString notice = tr("Une nouvelle version du logiciel CHROMALYNE™ est disponible. "
                              "Veuillez visiter notre site "
                              "internet ")
                           + helpSite + tr(" pour plus d'informations.");
    messages->addMessage(notice, 2);

    auto* download = new QAction(tr("Télécharger la nouvelle version"), this);
    download->setObjectName(QStringLiteral("downloadNewVersion"));
    connect(download, &QAction::triggered, this, &Hueward::openSoftwarePage);
    // The help button must already have its menu here. Each call that finds a row adds one more
    // entry.
    ui->qtbHelp->menu()->addAction(download);

    QPixmap picture(QStringLiteral(":/Icon/icon/help.png"));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::red));
        painter.setBrush(QBrush(Qt::red));
        painter.drawEllipse(QRect(55, 5, 15, 15));
    }
    ui->qtbHelp->setIcon(QIcon(picture));
    ui->qtbHelp->setProperty("badge", QStringLiteral("dot"));

    // Versions compare as decimal numbers: 2.10 reads as 2.1 and ranks below 2.9. Text that is not
    // a number reads as 0, so an unreadable newest version ends here, while a missing installed
    // one lets any positive version through.
    if (newest.toFloat() <= settings->value(QStringLiteral("Version")).toString().toFloat())
        return;
    messages->addMessage(notice, 2);
    if (!earlierCritical && newestCritical == 0)
        return;

    qmessageboxx box;
    box.setObjectName(QStringLiteral("criticalUpdateBox"));
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/sauver.png")));
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(tr("Une nouvelle version du CHROMALYNE™ est disponible."));
    box.setText(tr("Une nouvelle version du CHROMALYNE™ (%1) est disponible. Il est fortement "
                   "conseillé d'installer la "
                   "nouvelle version afin d'utiliser la solution de manière optimale.")
                    .arg(newest));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setButtonText(QMessageBox::Cancel, tr("Annuler"));
    // With Cancel as the default, pressing Enter does not start a download.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Ok)
        return;

    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Sélectionner un dossier pour télécharger la mise à jour."), QString(),
        QFileDialog::ShowDirsOnly);
    // Nothing is fetched without a folder, nor for a name that is not one plain file name.
    if (folder.isEmpty())
        return;
    if (!SafePath::isSafeName(fileName)) {
        qWarning() << "Update package name refused:" << fileName;
        return;
    }
    if (!sqlTools->storage() || !sqlTools->storage()->getUpdateSoftFromStore(fileName, folder))
        return;
    // Reached only once the package has been fetched. The help page is optional; the folder opens
    // in either case, so that the user can find the package and start it.
    if (isWebLink(helpPage))
        QDesktopServices::openUrl(helpPage);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
