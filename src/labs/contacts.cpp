/*
 * Shows the user's labs in a list dialog and hands the chosen one on as text. A lab's row is a
 * marketItem whose nom carries the ids and the name; clicking, deleting and editing read them back
 * from there, so no separate table of ids has to match the rows. GetContacts rebuilds the rows
 * from the database and runs again after an addition or an edit. Adding and editing by hand share
 * runManualForm, which converts between the order of the form and that of the data layer.
 */
#include "contacts.h"

#include "labs_init.h"
#include "market.h"
#include "marketitem.h"

#include <qmessageboxx.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

constexpr Qt::WindowFlags WINDOW_FLAGS =
    Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// The pattern works as a maximum length: a text shorter than ".{30}" is a partial match, which the
// validator lets the user type, while a 31st character is refused. The label is only marked for
// translation here and translated when the form is built.
struct FormField
{
    const char* label;
    const char* pattern;
};

// In the order of the form; the data layer takes them as name, complement, postal code, city,
// telephone, mail, address.
const FormField FORM_FIELDS[] = {
    {QT_TRANSLATE_NOOP("Contacts", "Nom"), ".{30}"},
    {QT_TRANSLATE_NOOP("Contacts", "Complément nom"), ".{30}"},
    {QT_TRANSLATE_NOOP("Contacts", "Adresse"), ".{50}"},
    {QT_TRANSLATE_NOOP("Contacts", "Code Postal"), ".{30}"},
    {QT_TRANSLATE_NOOP("Contacts", "Ville"), ".{30}"},
    {QT_TRANSLATE_NOOP("Contacts", "Téléphone"), "[0-9,+]{20}"},
    {QT_TRANSLATE_NOOP("Contacts", "Adresse Email"), ".{50}"},
};
// Form position -> position in the data layer's list.
const int STORE_INDEX[] = {0, 1, 6, 2, 3, 4, 5};

} // namespace

// The object names are part of the wiring: connectSlotsByName at the end links "ajoutCloud" and
// "ajoutManuel" to the on_..._clicked slots of the dialog. Renaming a button or its slot alone
// breaks the link without a compile error.
void Ui_Contacts::setupUi(QDialog* Contacts)
{
    // Comes before the first icon, since the ":/" paths below are looked up in the Qt resources.
    chromalyneLabsInitResources();
    Contacts->setObjectName(QStringLiteral("Contacts"));
    Contacts->resize(597, 574);
    Contacts->setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93); color: white;}\n"
                                           "QPushButton:!hover{ border:none; }"));
    Contacts->setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
    verticalLayout = new QVBoxLayout(Contacts);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    listContact = new QListWidget(Contacts);
    listContact->setObjectName(QStringLiteral("listContact"));
    listContact->setStyleSheet(QStringLiteral("border: 1px solid rgb(255,255,255);"));
    verticalLayout->addWidget(listContact);
    widget = new QWidget(Contacts);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ajoutCloud = new QCommandLinkButton(widget);
    ajoutCloud->setObjectName(QStringLiteral("ajoutCloud"));
    ajoutCloud->setIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_cloud.png")));
    ajoutCloud->setIconSize(QSize(45, 40));
    ajoutManuel = new QCommandLinkButton(widget);
    ajoutManuel->setObjectName(QStringLiteral("ajoutManuel"));
    ajoutManuel->setIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")));
    ajoutManuel->setIconSize(QSize(40, 40));
    horizontalLayout->addWidget(ajoutCloud);
    horizontalLayout->addWidget(ajoutManuel);
    verticalLayout->addWidget(widget);
    // Needs both buttons to exist already, as it writes their texts.
    retranslateUi(Contacts);
    QMetaObject::connectSlotsByName(Contacts);
}

void Ui_Contacts::retranslateUi(QDialog* Contacts)
{
    Contacts->setWindowTitle(QCoreApplication::translate("Contacts", "Liste de contacts"));
    ajoutCloud->setText(QCoreApplication::translate("Contacts", "Communauté Chromalyne"));
    ajoutCloud->setDescription(QString());
    ajoutManuel->setText(QCoreApplication::translate("Contacts", "Ajout manuel"));
}

Contacts::Contacts(SQL_tools* sql, utilisateur* user, uint idCloudSociete, societe* soc,
                   QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_Contacts)
    , m_societe(soc)
    , m_sql(sql)
    , m_user(user)
    , m_idCloudSociete(idCloudSociete)
{
    ui->setupUi(this);
    ui->listContact->setSpacing(2);
    ui->listContact->setIconSize(QSize(40, 40));
    // Without this policy the list would not emit customContextMenuRequested, and the menu would
    // not open.
    ui->listContact->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->listContact, &QListWidget::customContextMenuRequested, this,
            &Contacts::showContextMenu);
    connect(ui->listContact, &QListWidget::itemClicked, this, &Contacts::sendContactInfo,
            Qt::UniqueConnection);
    // The first fill needs the widgets made by setupUi, so it cannot move above that call.
    GetContacts();
    setWindowFlags(WINDOW_FLAGS);
}

Contacts::~Contacts()
{
    ui->listContact->clear();
    // Frees only the struct of pointers; the widgets are children of the dialog, and Qt deletes
    // them with it.
    delete ui;
}

QString Contacts::payload(uint contactIdCloud, uint idContact, const QString& name)
{
    return QString::number(contactIdCloud) + QLatin1Char(';') + QString::number(idContact)
           + QLatin1Char(';') + name;
}

// "12;34;Labo;Nord" gives 12, 34 and "Labo;Nord". Missing parts keep their defaults, and a part
// that is not a number becomes 0.
Contacts::Pick Contacts::readPayload(const QString& text)
{
    Pick pick;
    const int first = text.indexOf(QLatin1Char(';'));
    const int second = first < 0 ? -1 : text.indexOf(QLatin1Char(';'), first + 1);
    // With no ";" at all, first is -1 and left(-1) returns the whole text, so "12" alone is read
    // as the cloud id.
    pick.contactIdCloud = text.left(first).toUInt();
    if (first >= 0)
        pick.idContact = text.mid(first + 1, second < 0 ? -1 : second - first - 1).toUInt();
    if (second >= 0)
        pick.name = text.mid(second + 1);
    return pick;
}

QString Contacts::rowText(const QSqlRecord& row)
{
    // A column beyond the end of the record gives an empty text, so a shorter row still produces
    // all its lines.
    auto v = [&row](int i) { return i < row.count() ? row.value(i).toString() : QString(); };
    const QString mail = v(8);
    QString text = QStringLiteral("\n") + v(3) + QStringLiteral("\n   ") + v(4)
                   + QStringLiteral("\n   ") + v(10) + QStringLiteral("\n   ") + v(5).toLower()
                   + QLatin1Char(' ') + v(6).toLower() + QStringLiteral("\n   ") + v(7).toLower()
                   + QStringLiteral("\n   ") + mail;
    // One more line break below the mail; without a mail the text already ends in an empty line.
    if (!mail.isEmpty())
        text += QLatin1Char('\n');
    return text;
}

// 0 stands for no user: a null pointer or an id of 0 or less ends up there, so no negative id is
// turned into a huge unsigned one.
uint Contacts::userId() const
{
    return m_user && m_user->idUtilisateur > 0 ? uint(m_user->idUtilisateur) : 0;
}

void Contacts::showMessage(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    // Plain text, so a "<" in the message is shown as it is and not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Contacts::GetContacts()
{
    QListWidget* list = ui->listContact;
    // Deletes the old items, so a row pointer obtained before a refresh must not be used after it.
    list->clear();
    // A failed update is only logged; the list is then filled from what the database holds.
    const bool refreshed = m_sql->updateAllContacts(userId());
    qDebug().noquote() << QStringLiteral("updateAllContacts :")
                              + (refreshed ? QStringLiteral("true") : QStringLiteral("false"));
    QSqlQuery query = m_sql->getContacts(userId());
    // size() is -1 when the query is not active or the driver cannot report a count, so the
    // placeholder appears only for a reported 0.
    if (query.isActive() && query.size() == 0) {
        list->addItem(new QListWidgetItem(tr("Liste de laboratoires vide.")));
        // Disabled so that the placeholder cannot be clicked; the branch below enables the list
        // again once there are labs.
        list->setEnabled(false);
        return;
    }
    list->setEnabled(true);
    while (query.next()) {
        const uint idContact = query.value(0).toUInt();
        const uint idCloud = query.value(2).toUInt();
        const QString name = query.value(3).toString();
        auto* item = new marketItem(rowText(query.record()));
        // A cloud id of 0 marks a lab entered by hand. The same test decides later how a contact
        // is deleted and whether it can be edited.
        item->setData(Qt::DecorationRole,
                      QIcon(idCloud != 0 ? QStringLiteral(":/Icon/icon/cloud.png")
                                         : QStringLiteral(":/Icon/icon/mail.png")));
        item->setData(Qt::TextAlignmentRole, int(Qt::AlignTop));
        item->nom = payload(idCloud, idContact, name);
        list->addItem(item);
    }
}

void Contacts::sendContactInfo(QListWidgetItem* tmpItem)
{
    // The placeholder is a plain QListWidgetItem and fails this cast, so it is not sent as a pick.
    auto* item = dynamic_cast<marketItem*>(tmpItem);
    if (!item)
        return;
    // Copied before the signal goes out, because a receiver that refreshes the list would delete
    // the item.
    const QString text = item->nom;
    const Pick pick = readPayload(text);
    qDebug().noquote() << QString::number(pick.contactIdCloud) + QStringLiteral("  ")
                              + QString::number(pick.idContact) + QStringLiteral("   ") + pick.name;
    emit contactClicked(text);
    accept();
}

void Contacts::showContextMenu(const QPoint& pos)
{
    Q_UNUSED(pos);
    QMenu menu;
    QAction* remove =
        menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    QAction* modify =
        menu.addAction(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")), tr("Modifier"));
    // Blocks until the menu closes and gives null when it is dismissed without a choice.
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    QListWidget* list = ui->listContact;
    if (list->selectedItems().isEmpty())
        return;
    // The action applies to the list's current row, not to one looked up from pos.
    auto* item = dynamic_cast<marketItem*>(list->currentItem());
    if (!item)
        return;
    const Pick pick = readPayload(item->nom);
    const uint idCloud = pick.contactIdCloud;
    const uint idContact = pick.idContact;
    const QString inUse = tr("Impossible de supprimer ce contact car il est associé à une ou "
                             "plusieurs de vos fiches en cours.");
    if (chosen == remove) {
        if (idCloud != 0) {
            // True is the refusal here: the contact is still used by a case and its row stays.
            if (m_sql->deleteContactCloud(idContact, userId(), idCloud)) {
                showMessage(tr("Erreur"), inUse);
                return;
            }
        } else {
            // Three outcomes: 1 means still in use, -1 means failed, and any other value lets the
            // row go.
            const int result = m_sql->deleteContact(idContact, userId());
            if (result == 1) {
                showMessage(tr("Erreur"), inUse);
                return;
            }
            if (result == -1) {
                // The row is still there: keep it.
                showMessage(tr("Erreur"), tr("La suppression de ce contact a échoué."));
                return;
            }
        }
        // Deleting the item also takes it out of the QListWidget, so the list needs no reload.
        delete item;
    } else if (chosen == modify) {
        if (idCloud != 0)
            showMessage(tr("Erreur"), tr("Impossible de modifier un contact cloud."));
        else
            editManualContact(idContact);
    }
}

void Contacts::on_ajoutCloud_clicked()
{
    if (!m_sql->checkInternetConnection()) {
        showMessage(tr("Erreur de connexion"),
                    tr("Connexion au service cloud impossible. Veuillez vérifier le bon "
                       "fonctionnement de votre connexion internet."));
        return;
    }
    // A missing company object is treated like an empty address, which also protects the use of
    // login below.
    if (!m_societe || m_societe->rawAdresseData.isEmpty()) {
        showMessage(tr("Recherche sur le Cloud impossible"),
                    tr("Impossible d'effectuer une recherche sur le Cloud car aucune adresse "
                       "postale n'a été renseignée "
                       "sur le logiciel. Veuillez vous rendre dans les paramètres, onglet société, "
                       "pour renseigner une adresse."));
        return;
    }
    const QStringList collaborators = m_sql->getCollaboratorList(m_societe->login);
    market window(m_sql, m_societe, m_user, collaborators, nullptr);
    // The search window lives on this method's stack, so the local loop must hold the method here
    // until market::quit arrives. Labs picked meanwhile refresh the list through GetContacts while
    // the window stays open.
    QEventLoop loop;
    connect(&window, &market::selectCloudCol, this, &Contacts::GetContacts, Qt::DirectConnection);
    connect(&window, &market::quit, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    // Cuts the link first, so nothing emitted while the window is destroyed can reach GetContacts.
    window.disconnect(this);
}

bool Contacts::runManualForm(const QString& title, const QString& button, QStringList* values)
{
    QDialog form;
    form.setObjectName(QStringLiteral("manualContactForm"));
    form.setWindowFlags(WINDOW_FLAGS);
    form.setMinimumWidth(400);
    form.setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);color: "
                                      "white;}QLineEdit{color: black; background: white;}"));
    form.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")));
    form.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&form);
    QList<QLineEdit*> edits;
    for (int i = 0; i < 7; ++i) {
        auto* label =
            new QLabel(QCoreApplication::translate("Contacts", FORM_FIELDS[i].label), &form);
        label->setTextFormat(Qt::PlainText);
        auto* edit = new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("field%1").arg(i));
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString::fromLatin1(FORM_FIELDS[i].pattern)), edit));
        // The prefill goes through STORE_INDEX: form row 2, the address, shows values[6]. A list
        // that is too short gives empty fields, so adding can start from an empty one.
        edit->setText(values->value(STORE_INDEX[i]));
        layout->addWidget(label);
        layout->addWidget(edit);
        edits << edit;
    }
    auto* ok = new QPushButton(button, &form);
    ok->setObjectName(QStringLiteral("formButton"));
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    // On a cancel, values keeps what the caller passed in.
    if (form.exec() != QDialog::Accepted)
        return false;
    // Filled with seven empty texts first, because the loop below assigns out of order: row 2
    // writes index 6 before index 2 exists otherwise.
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out << QString();
    for (int i = 0; i < 7; ++i)
        out[STORE_INDEX[i]] = edits.at(i)->text();
    *values = out;
    return true;
}

void Contacts::on_ajoutManuel_clicked()
{
    QStringList values;
    if (!runManualForm(tr("Ajouter un laboratoire"), tr("Ajouter"), &values))
        return;
    // The name is the only required field; without it the action ends before anything is written.
    if (values.value(0).isEmpty()) {
        showMessage(tr("Saisie incorrecte"), tr("Le champ \"nom\" est obligatoire."));
        return;
    }
    m_sql->addContactManuel(userId(), values);
    GetContacts();
}

void Contacts::editManualContact(uint idContact)
{
    QSqlQuery q = m_sql->getContactWithIdContact(idContact);
    QStringList values;
    // True only if the query is already positioned on a record, as next() is not called here.
    // Otherwise values stays empty and the form opens blank.
    if (q.isValid()) {
        // These columns must follow the data layer's order, address last, since runManualForm
        // reads them by position through STORE_INDEX.
        for (const char* column : {"contactName", "contactCplName", "contactZip", "contactCity",
                                   "contactPhone", "email", "adresse"})
            values << q.value(QLatin1String(column)).toString();
    }
    if (!runManualForm(tr("Modifier un laboratoire"), tr("Modifier"), &values))
        return;
    if (values.value(0).isEmpty()) {
        showMessage(tr("Saisie incorrecte"), tr("Le champ \"nom\" est obligatoire."));
        return;
    }
    m_sql->updateContactManuel(idContact, values);
    // Sent after the update, so a receiver that reads the contact again does so once the write has
    // been requested.
    emit contactUpdated();
    GetContacts();
}
