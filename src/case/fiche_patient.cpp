/*
 * Edits the patient data of a case: name, sex and age. The name goes through a modal dialog and is
 * written to the database before the button text changes and ficheStringChanged tells listeners.
 * Sex and age have no dialog: their two handlers share one packed number, so either of them
 * rewrites both values from the members.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "sql_tools.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

void fiche::chanchePatientName()
{
    emit setUiInactive();
    QDialog dialog(nullptr, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("patientNameDialog"));
    dialog.setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);color: "
                                        "white;}QLineEdit{background: white; color: black;}"));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
    dialog.setWindowTitle(tr("Patient"));
    dialog.setMinimumWidth(400);
    auto* grid = new QGridLayout(&dialog);
    auto* firstNameLabel = new QLabel(tr("Prénom du patient :"), &dialog);
    auto* firstName = new QLineEdit(&dialog);
    firstName->setObjectName(QStringLiteral("patientFirstName"));
    auto* surnameLabel = new QLabel(tr("Nom du patient :"), &dialog);
    auto* surname = new QLineEdit(&dialog);
    surname->setObjectName(QStringLiteral("patientSurname"));
    auto* validate = new QPushButton(tr("Valider"), &dialog);
    validate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(firstNameLabel, 0, 0);
    grid->addWidget(firstName, 1, 0);
    grid->addWidget(surnameLabel, 2, 0);
    grid->addWidget(surname, 3, 0);
    grid->addWidget(validate, 4, 0, 1, 2);
    // The validator matches the whole text, so 1 to 24 characters count as an unfinished match and
    // can be typed, while a 26th is refused. The text is read without asking whether it is
    // acceptable, so short names pass.
    const QRegularExpression upTo25(QStringLiteral(".{25}"));
    firstName->setValidator(new QRegularExpressionValidator(upTo25, firstName));
    surname->setValidator(new QRegularExpressionValidator(upTo25, surname));
    firstName->setPlaceholderText(prenom);
    surname->setPlaceholderText(nom);
    QObject::connect(validate, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();

    // Closing the dialog applies the fields as the button does; an empty field keeps the
    // former value.
    const QString newFirstName =
        firstName->text().isEmpty() ? firstName->placeholderText() : firstName->text();
    const QString newSurname =
        surname->text().isEmpty() ? surname->placeholderText() : surname->text();
    if (!newFirstName.isEmpty() || !newSurname.isEmpty()) {
        SQL_tools* sql = sqlTools;
        const uint id = idFiche;
        // The wait keeps the order: the row is written before the members change and
        // ficheStringChanged goes out. The lambda holds copies and no pointer to this window.
        sql->run([sql, id, newSurname, newFirstName]() {
               return sql->updateNomPatientFicheLocal(id, newSurname, newFirstName);
           })
            .waitForFinished();
    }
    nom = newSurname;
    prenom = newFirstName;
    ui->butPatient->setText(prenom + QLatin1Char(' ') + nom);
    emit ficheStringChanged(idFiche);
    emit setUiActive();
}

void fiche::changeSexe(int)
{
    sexe = quint16(ui->comboSexe->currentIndex() < 0 ? 0 : ui->comboSexe->currentIndex());
    // Sex takes the thousands, age the rest: sexe 2 and age 34 give 2034. Age must stay below 1000
    // to remain separable.
    sqlTools->changeAgeSexe(idFiche, ushort(sexe * 1000 + age));
}

void fiche::changeAge(QString)
{
    bool ok = false;
    const ushort value = ui->comboAge->text().toUShort(&ok);
    // Empty, negative or non-numeric text gives 0, which labRequirements treats as a missing age.
    age = ok ? value : 0;
    sqlTools->changeAgeSexe(idFiche, ushort(sexe * 1000 + age));
}
