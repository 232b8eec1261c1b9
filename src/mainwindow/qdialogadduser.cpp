/*
 * Builds a modal form in code and keeps its result in plain members. Confirming copies the fields
 * into nom, prenom and titre and then accepts the dialog, so the caller must run exec, check for
 * Accepted and only then call getvalues. Until that confirmation the members stay empty, whatever
 * has been typed. An empty name keeps the dialog open with a message, and cancelling ends it as
 * rejected.
 */
#include "qdialogadduser.h"

#include "qmessageboxx.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

qDialogAddUser::qDialogAddUser()
{
    setObjectName(QStringLiteral("qDialogAddUser"));
    setWindowTitle(tr("Nouvel utilisateur"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));
    setMinimumWidth(350);
    // The white text set for labels would be unreadable in white fields, so the input widgets get
    // their own black text.
    setStyleSheet(
        QStringLiteral("QDialog, QLabel{background: rgb(93,93,93); color: white;}"
                       "QLineEdit, QTextEdit, QComboBox {background: white; color: black;}"));

    mainLayout = new QVBoxLayout(this);
    labelNom = new QLabel(tr("Nom"), this);
    labelNom->setAlignment(Qt::AlignCenter);
    // Created without a parent; addLayout below hands it to mainLayout, which then owns it. The
    // widgets placed in it belong to the dialog.
    nameRow = new QHBoxLayout();
    comboTitre = new QComboBox(this);
    comboTitre->setObjectName(QStringLiteral("comboTitre"));
    // The empty first entry means no title and is the default, so titre can be an empty text.
    comboTitre->addItems({QString(), QStringLiteral("Dr."), QStringLiteral("Pr."),
                          QStringLiteral("Mr."), QStringLiteral("Mrs."), QStringLiteral("Ms.")});
    comboTitre->setCurrentIndex(0);
    editNom = new QLineEdit(this);
    editNom->setObjectName(QStringLiteral("editNom"));
    editNom->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{2,50}")), editNom));
    editNom->setMaxLength(50);
    nameRow->addWidget(comboTitre);
    nameRow->addWidget(editNom);
    labelPrenom = new QLabel(tr("Prénom"), this);
    labelPrenom->setAlignment(Qt::AlignCenter);
    editPrenom = new QLineEdit(this);
    editPrenom->setObjectName(QStringLiteral("editPrenom"));
    editPrenom->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{50}")), editPrenom));
    editPrenom->setMaxLength(50);
    spareLabel = new QLabel();
    spareLabel->setParent(this);
    spareLabel->hide();

    buttonBar = new QWidget(this);
    buttonLayout = new QHBoxLayout(buttonBar);
    butOk = new QPushButton(QIcon(QStringLiteral(":/Icon/icon/validerPetit.png")), tr("Valider"),
                            buttonBar);
    butOk->setObjectName(QStringLiteral("butOk"));
    butOk->setIconSize(QSize(30, 30));
    butCancel =
        new QPushButton(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Annuler"), buttonBar);
    butCancel->setObjectName(QStringLiteral("butCancel"));
    butCancel->setIconSize(QSize(30, 30));
    buttonLayout->addWidget(butOk);
    buttonLayout->addWidget(butCancel);

    mainLayout->addWidget(labelNom);
    mainLayout->addLayout(nameRow);
    mainLayout->addWidget(labelPrenom);
    mainLayout->addWidget(editPrenom);
    mainLayout->addWidget(buttonBar);

    connect(butOk, &QPushButton::released, this, &qDialogAddUser::on_OK_release);
    connect(butCancel, &QPushButton::released, this, &qDialogAddUser::on_CANCEL_release);
    // Replaces the whole set of flags QDialog starts with, so a title bar button not listed here
    // is not requested. It is done before the dialog is shown, since changing the flags of a
    // visible window hides it.
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
}

// Nothing to free by hand: the widgets and layouts are children of the dialog and go with it.
qDialogAddUser::~qDialogAddUser() = default;

// The array must have room for five texts, as nothing here can check its size. addUser in Hueward
// passes them on by position, so the order must stay the same on both sides.
void qDialogAddUser::getvalues(QString* values) const
{
    values[0] = nom;
    values[1] = prenom;
    values[2] = titre;
    values[3] = extra1;
    values[4] = extra2;
}

// Only emptiness is tested, and a text of blanks passes because nothing is trimmed. On refusal the
// typed values stay in the fields for correction.
void qDialogAddUser::on_OK_release()
{
    if (editNom->text().isEmpty() || editPrenom->text().isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur de saisie"));
        box.setText(tr("Nom et prénom sont des champs obligatoires"));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    nom = editNom->text();
    prenom = editPrenom->text();
    titre = comboTitre->currentText();
    // Comes last because it ends exec, after which the caller reads the members.
    accept();
}

// Closing a visible QDialog rejects it, so exec returns Rejected, just as with the window's close
// button.
void qDialogAddUser::on_CANCEL_release()
{
    close();
}
