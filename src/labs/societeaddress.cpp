/*
 * Lets the user pick a company's address in a modal dialog and stores it. An address is typed into
 * the country and street fields, or a place is chosen on the map; both go through one mapApi
 * object, whose signals enable the street field and the confirm button. Confirming asks the map
 * for validation, and its accepted signal closes the dialog. The record is then read from the
 * map's buffer, copied into the societe and saved, with the old values put back when saving fails.
 */
#include "societeaddress.h"

#include "mapapi.h"

#include <qmessageboxx.h>
#include <societe.h>

#include <QCommandLinkButton>
#include <QCompleter>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// Waits for the map's load report, at most timeoutMs; true when it came.
bool waitForMap(mapApi& map, int timeoutMs)
{
    // A report that came earlier would not end the loop below, and the wait would last until the
    // timeout.
    if (map.isMapLoaded())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&map, &mapApi::mapLoaded, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // The local loop keeps events running, so the page can go on loading while this function
    // waits; the first of the two signals ends it.
    loop.exec();
    return map.isMapLoaded();
}

// Keeps the address members of a societe so that a failed save can be undone.
struct AddressFields
{
    QString rawAdresseData, pays, ville, code_postal, adresse, idPlace;
    double lat = 0, lon = 0;

    static AddressFields of(const societe& s)
    {
        // The values follow the declaration order of the members. Swapping two texts would still
        // compile and restore them into the wrong fields.
        return {s.rawAdresseData, s.pays,    s.ville, s.code_postal,
                s.adresse,        s.idPlace, s.lat,   s.lon};
    }
    void applyTo(societe& s) const
    {
        s.rawAdresseData = rawAdresseData;
        s.pays = pays;
        s.ville = ville;
        s.code_postal = code_postal;
        s.adresse = adresse;
        s.idPlace = idPlace;
        s.lat = lat;
        s.lon = lon;
    }
};

} // namespace

// Gives QDialog::Accepted only after a successful save. Cancelling, a null soc and a failed save
// give 0, the value of QDialog::Rejected.
int TovikGUI_Tools::setSocieteAddress(societe* soc)
{
    if (!soc)
        return 0;

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("setSocieteAddress"));
    dialog.setWindowTitle(tr("Renseigner son adresse"));
    dialog.setWindowIcon(
        QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    dialog.setStyleSheet(QStringLiteral(
        "QWidget{background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, "
        "QComboBox {background: white;color: black;}QPushButton:!hover{ border:none; }"));
    dialog.setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(&dialog);

    auto* box = new QWidget(&dialog);
    box->setObjectName(QStringLiteral("boxRecherche"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    box->setStyleSheet(QStringLiteral(" QWidget#boxRecherche { border-style: outset; "
                                      "border-width:8px; border-color:  rgb(4,174,209);}"));
    auto* boxLayout = new QVBoxLayout(box);
    auto* searchGroup = new QGroupBox(tr("Recherche d'adresse"), box);
    auto* searchLayout = new QHBoxLayout(searchGroup);
    auto* paysEdit = new QLineEdit(searchGroup);
    paysEdit->setObjectName(QStringLiteral("editPays"));
    paysEdit->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* rueEdit = new QLineEdit(searchGroup);
    rueEdit->setObjectName(QStringLiteral("editRue"));
    // Closed until a country suggestion is picked or sendActivateAdresse allows it.
    rueEdit->setEnabled(false);
    rueEdit->setPlaceholderText(tr("Taper l'adresse complète..."));
    searchLayout->addWidget(new QLabel(tr("Pays :"), searchGroup));
    searchLayout->addWidget(paysEdit);
    searchLayout->addWidget(new QLabel(tr("Adresse :"), searchGroup));
    searchLayout->addWidget(rueEdit);
    auto* mapGroup = new QGroupBox(tr("Recherche carte"), box);
    auto* mapLayout = new QHBoxLayout(mapGroup);
    auto* selectionEdit = new QLineEdit(mapGroup);
    selectionEdit->setObjectName(QStringLiteral("editSelection"));
    selectionEdit->setReadOnly(true);
    mapLayout->addWidget(new QLabel(tr("Sélection :"), mapGroup));
    mapLayout->addWidget(selectionEdit);
    boxLayout->addWidget(searchGroup);
    boxLayout->addWidget(mapGroup);

    auto* confirm = new QCommandLinkButton(tr("Valider l'adresse"), &dialog);
    confirm->setObjectName(QStringLiteral("butValider"));
    confirm->setEnabled(false);
    confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    // Built after the widgets it is wired to and destroyed before them, with its web view.
    mapApi map(soc);
    map.setClickToFind(true);
    paysEdit->setCompleter(map.getPaysCompleter());
    rueEdit->setCompleter(map.getRueCompleter());
    // The view joins the dialog before its page loads (see market.cpp).
    QWebEngineView* view = map.getWebView();
    view->setMinimumSize(600, 400); // room to find and click a street
    layout->addWidget(box);
    layout->addWidget(view);
    layout->addWidget(confirm);
    map.drawMap();

    // Typing a country drops what was chosen before: sendActivateAdresse(false) disables the
    // street field through the connection below, and both other fields are emptied. clear() emits
    // no textEdited, so it starts no street lookup.
    QObject::connect(paysEdit, &QLineEdit::textEdited, &map,
                     [&map, rueEdit, selectionEdit](const QString& text) {
                         map.pays_geoloc(text);
                         map.slt_adresseNOk();
                         emit map.sendActivateAdresse(false);
                         rueEdit->clear();
                         selectionEdit->clear();
                     });
    QObject::connect(map.getPaysCompleter(), QOverload<const QString&>::of(&QCompleter::activated),
                     rueEdit, [rueEdit]() { rueEdit->setEnabled(true); });
    QObject::connect(rueEdit, &QLineEdit::textEdited, &map, [&map](const QString& text) {
        map.rue_geoloc(text);
        map.slt_adresseNOk();
        map.setDebugMode(0);
    });
    QObject::connect(&map, &mapApi::sendActivateAdresse, rueEdit, &QWidget::setEnabled);
    QObject::connect(&map, &mapApi::sig_activateAdresse, confirm, &QWidget::setEnabled);
    QObject::connect(&map, &mapApi::setTextToEdit, selectionEdit,
                     [rueEdit, selectionEdit](const QString& text) {
                         rueEdit->clear();
                         selectionEdit->setText(text);
                     });
    // A place chosen on the map replaces the typed search, so the country is cleared and the
    // street field disabled. An empty text is ignored: it comes from the country handler above,
    // and clearing paysEdit then would delete what the user is typing.
    QObject::connect(selectionEdit, &QLineEdit::textChanged, paysEdit,
                     [rueEdit, paysEdit](const QString& text) {
                         if (text.isEmpty())
                             return;
                         rueEdit->setEnabled(false);
                         paysEdit->clear();
                     });
    // The button does not close the dialog itself; without the map's accepted signal it stays
    // open.
    QObject::connect(confirm, &QCommandLinkButton::clicked, &map, &mapApi::askValidation);
    QObject::connect(&map, &mapApi::accepted, &dialog, &QDialog::accept);

    // Start view: the stored address, once the map can show it.
    if (!soc->rawAdresseData.isEmpty()) {
        // A stored address counts as street-level when its raw data contain "route" or
        // "street_address"; otherwise only town and country label the marker, as in "Lyon France".
        const bool street = soc->rawAdresseData.contains(QLatin1String("route"))
                            || soc->rawAdresseData.contains(QLatin1String("street_address"));
        if (street) {
            paysEdit->setPlaceholderText(soc->pays);
            rueEdit->setPlaceholderText(soc->adresse + QStringLiteral(", ") + soc->ville);
        }
        // This wait happens before exec() shows the dialog, so a slow map delays the opening by up
        // to MAP_LOAD_WAIT_MS.
        if (waitForMap(map, SocieteAddress::MAP_LOAD_WAIT_MS))
            map.addSelectionMapMarker(QPointF(soc->lat, soc->lon),
                                      street ? soc->adresse
                                             : soc->ville + QLatin1Char(' ') + soc->pays);
        else
            qDebug() << "Address dialog: the map did not load, opening without the start marker";
    }

    const int result = dialog.exec();
    if (result != QDialog::Accepted)
        return result;

    const QStringList record = map.extractDataFromBuffer();
    const AddressFields before = AddressFields::of(*soc);
    // value() returns an empty text for an index the record lacks, where operator[] would be out
    // of range.
    soc->rawAdresseData = record.value(0);
    soc->pays = record.value(1);
    soc->ville = record.value(2);
    soc->code_postal = record.value(3);
    soc->adresse = record.value(4);
    bool ok = false;
    soc->lat = record.value(5).toDouble(&ok);
    if (!ok)
        soc->lat = 0;
    soc->lon = record.value(6).toDouble(&ok);
    if (!ok)
        soc->lon = 0;
    soc->idPlace = record.value(7);
    if (!soc->updateSocieteAdresseData(record)) {
        // The members already hold the new address here; they go back so that the object does not
        // show an address that was not saved.
        before.applyTo(*soc);
        qmessageboxx message;
        message.setWindowTitle(tr("Erreur"));
        message.setText(tr("L'enregistrement de l'adresse a échoué. Veuillez réessayer."));
        message.exec();
        return 0;
    }
    return result;
}
