/*
 * Checks an order and sends it to the laboratory by cloud, as a printed PDF or by mail. sendOrder
 * runs the checks in sequence, stops at the first that fails, then opens the dialog and collects
 * the answers in a SendChoice for one of the three channel methods. Those copy what they need out
 * of the case, start the slow work on another thread and close the window. Cloud sending hides and
 * disables the window first, so its refusals go through refuseSend, which brings it back.
 */
#include "fiche.h"

#include "adjointe.h"
#include "conjointe.h"
#include "fiche_form.h"
#include "labpreferences.h"
#include "printer.h"
#include "qcalendartovik.h"
#include "qmessageboxx.h"
#include "senddialog.h"
#include "smtp.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QtConcurrent>

#include <cmath>

namespace {

bool noPhoto(const fiche* f)
{
    return f->contexte1.isEmpty() && f->contexte2.isEmpty() && f->contexte3.isEmpty()
           && f->contexte4.isEmpty();
}

int runBox(const QString& title, const QString& text,
           QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    qmessageboxx box;
    box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(buttons);
    return box.exec();
}

// The main window, for the mail client's list updates (it outlives every case window).
QObject* mainWindowObject()
{
    // The class is matched by name through the meta-object, which spares this code the window's
    // header but ties it to that exact class name. On null, sendByMail leaves out the list
    // updates.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("Hueward"))
            return w;
    return nullptr;
}

} // namespace

// What the checks found and what the dialog answered, handed to the channel.
struct SendChoice
{
    // False when the lab does not want the built-in form: the production tooth and the form fields
    // are then not checked, and the dialog asks for an order number instead.
    bool builtInForm = true;
    bool labNotice = false;
    QString labMail;
    QString comment;
    QString orderNumber;
    QDate date;
    bool sendName = true;
    bool sendPhotos = true;
    bool detailed = false;
    // Changes nothing but the wording of the confirmation in sendByPrint.
    bool mailOffered = false;
    enum Channel { None, Cloud, Print, Mail } channel = None;
};

// Turns the lab's preference list into missing fields and two switches. A field is reported just
// when the lab asks for it and the case lacks it: prefAge "needed" with age 0 puts the age into
// the needed list, while with age 34 it adds nothing.
fiche::SendRequirements fiche::labRequirements(const QString& preferences, quint16 age,
                                               quint16 sexe, bool withoutPhoto)
{
    SendRequirements r;
    for (const QPair<QString, QString>& item : LabPreferences::items(preferences)) {
        const QString& key = item.first;
        const QString& value = item.second;
        qInfo().noquote() << "Preference" << key << "-" << value;
        const bool recommended = value == QLatin1String("recommended");
        const bool needed = value == QLatin1String("needed");
        // Null for other values, so such a preference asks for nothing; the two list-less keys
        // below test the value themselves.
        QStringList* list = needed ? &r.needed : recommended ? &r.recommended : nullptr;
        if (key == QLatin1String("prefAge") && list && age == 0)
            *list << tr("Age du patient");
        else if (key == QLatin1String("prefGenre") && list && sexe == 0)
            *list << tr("Genre du patient");
        else if (key == QLatin1String("prefPictures") && list && withoutPhoto)
            *list << tr("Photos du patient");
        else if (key == QLatin1String("prefMailAlert") && needed)
            r.labNotice = true;
        else if (key == QLatin1String("prefCommandQY") && !needed && !recommended)
            r.builtInForm = false;
    }
    return r;
}

// runProgressStep returns true when it has dealt with the click; otherwise the click means
// sending.
void fiche::butValid()
{
    // Past sending, the button ships, closes or archives (fiche_state.cpp).
    if (runProgressStep())
        return;
    sendOrder();
}

// A refusal returns to the open case, and the next click starts again from the first check. Some
// writes happen before the user confirms: the contact refresh and the default delivery date.
void fiche::sendOrder()
{
    // 1. A measurement the lab can work with.
    const bool noContour = !contour || contour->nbPixels == 0;
    if (noContour || (exigence == 1 && !zonagesValides.value(1))
        || (exigence == 2 && !zonagesValides.value(2))) {
        runBox(tr("Erreur"), tr("Prise de teinte non valide. Impossible d'envoyer la commande."));
        return;
    }
    // 2. A lab.
    if (ui->butCollaborateur->text().isEmpty()) {
        runBox(tr("Fiche incomplète"),
               tr("Le champ \"Laboratoire\" est obligatoire pour poursuivre."));
        return;
    }
    // 3. The lab's preferences.
    SendChoice choice;
    SendRequirements requirements;
    // A lab without a cloud id has no preferences to fetch, so the requirements keep their default
    // values.
    if (idCloudSociete2 != 0) {
        const QString preferences = sqlTools->getProsthesistPreferencesCloud(idCloudSociete2);
        // The text "error" marks a failed request, as opposed to a lab that has set no
        // preferences. Going on here would skip the lab's needed fields.
        if (preferences == QLatin1String("error")) {
            runBox(
                tr("Erreur"),
                tr("Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement "
                   "de votre connexion internet."));
            return;
        }
        // The refresh of the local contact is a side step: its result is logged and does not stop
        // the order.
        const bool refreshed = sqlTools->updateContact(uint(user->idUtilisateur), idCloudSociete2);
        qInfo() << "contact update" << (refreshed ? "true" : "false");
        requirements = labRequirements(preferences, age, sexe, noPhoto(this));
    }
    choice.builtInForm = requirements.builtInForm;
    choice.labNotice = requirements.labNotice;

    // 4. Fields every order needs.
    QStringList needed = requirements.needed;
    // Trimming matters because the button text is first name, space, surname: with both empty it
    // is a single space, not an empty string.
    if (ui->butPatient->text().trimmed().isEmpty())
        needed << tr("Patient");
    if (dentReference == 0)
        needed << tr("Dent de référence");
    if (choice.builtInForm) {
        if (dentProduction == 0)
            needed << tr("Dent de production");
        // Type 0 asks the conjointe form and type 1 the adjointe form. A form that does not exist
        // counts as ready, as do other types.
        const bool formReady =
            typeProthese == 0   ? (!conjointeForm() || conjointeForm()->isReadyToSend())
            : typeProthese == 1 ? (!adjointeForm() || adjointeForm()->isReadyToSend())
                                : true;
        if (!formReady)
            needed << tr("Champs obligatoires (en bleu)");
    }
    // join() puts the separator between entries only, so it is also added in front of the first
    // one; two missing fields then give two lines, both starting with a dash.
    const QString separator = QStringLiteral("\n\t- ");
    if (!needed.isEmpty()) {
        runBox(tr("Attention"), tr("Les champs suivants sont obligatoires pour l'envoi de la fiche "
                                   "au laboratoire selectionné :")
                                    + separator + needed.join(separator) + QLatin1Char('\n')
                                    + tr("Merci de les compléter"));
        return;
    }
    if (!requirements.recommended.isEmpty()) {
        qmessageboxx box;
        box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
        box.setWindowTitle(tr("Attention"));
        box.setText(tr("Les champs suivants sont recommandés pour l'envoi de la fiche au "
                       "laboratoire selectionné :")
                    + separator + requirements.recommended.join(separator) + QLatin1Char('\n')
                    + tr("Voulez-vous tout de même envoyer la fiche ?"));
        box.addButton(tr("Non"), QMessageBox::RejectRole);
        QPushButton* yes = box.addButton(tr("Oui"), QMessageBox::AcceptRole);
        box.exec();
        // Recommended fields can be skipped, but only by an explicit yes; closing the box keeps
        // the order back.
        if (box.clickedButton() != yes)
            return;
    }

    // 8. The dialog.
    SendFicheDialog dialog;
    // 9. Tomorrow unless a date is stored.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // Stored before the dialog opens, so the default date stays with the case even if the user
    // cancels.
    if (!dateDeliver.isValid()) {
        dateDeliver = QDateTime(tomorrow, QTime(0, 0));
        sqlTools->changeDateDeliver(idFiche, tomorrow);
    }
    // 11. The lab's address.
    {
        QSqlQuery contact = idCloudSociete2 != 0 ? sqlTools->getContactWithIdCloud(idCloudSociete2)
                                                 : sqlTools->getContactWithIdContact(idCloudUser2);
        // The address is read by column position, so the contact query must keep it at index 8.
        // Without a row the address stays empty and the mail button is disabled.
        if (contact.isValid())
            choice.labMail = contact.value(8).toString();
    }
    // 12. The channels.
    if (choice.labMail.isEmpty() || !user || user->mail.isEmpty() || user->mailMdp.isEmpty())
        dialog.ui.butMailCommande->setEnabled(false);
    // Two cloud ids make the cloud the one channel on offer; if either is 0, it is the cloud that
    // is disabled. Mail additionally needs the lab's address and the user's mail account.
    if (idCloudSociete != 0 && idCloudSociete2 != 0) {
        dialog.ui.butImprCommande->setEnabled(false);
        dialog.ui.butMailCommande->setEnabled(false);
    } else {
        dialog.ui.butCloudCommande->setEnabled(false);
    }
    // Read after both rules above have had their say on the mail button.
    choice.mailOffered = dialog.ui.butMailCommande->isEnabled();
    // 13. The calendar and the order-number row.
    dialog.ui.mDate->setMinimumDate(tomorrow);
    // The range is set before the date is selected, so the stored date meets the limits of
    // tomorrow to 200 days ahead.
    dialog.ui.mDate->setMaximumDate(QDate::currentDate().addDays(200));
    dialog.ui.mDate->setSelectedDate(dateDeliver.date());
    dialog.setOrderNumberRequired(!choice.builtInForm);
    // Clicks are saved at once by changeDateDeliver; the date read after the dialog serves the
    // cloud channel.
    QObject::connect(dialog.ui.mDate, &QCalendarWidget::clicked, this, &fiche::changeDateDeliver);

    if (dialog.exec() != QDialog::Accepted)
        return;
    choice.comment = dialog.ui.textMail->toPlainText();
    choice.orderNumber = dialog.ui.leNumBonCommande->text();
    choice.date = dialog.ui.mDate->selectedDate();
    choice.sendName = dialog.ui.boxNom->isChecked();
    choice.sendPhotos = dialog.ui.boxPhoto->isChecked();
    choice.detailed = dialog.actionDetaille->isChecked();
    if (dialog.ui.butCloudCommande->isChecked())
        sendByCloud(choice);
    else if (dialog.ui.butImprCommande->isChecked())
        sendByPrint(choice);
    else if (dialog.ui.butMailCommande->isChecked())
        sendByMail(choice);
}

// Reverses the start of sendByCloud once the message is closed: interface active, window enabled
// and shown. With unselect the selection is cleared too.
void fiche::refuseSend(const QString& title, const QString& text, bool unselect)
{
    runBox(title, text);
    emit setUiActive();
    if (unselect)
        emit FicheUIunselectAll();
    setEnabled(true);
    // The window was hidden for the send: it is still open and registered, so it comes back.
    show();
}

// From the first lines on the window is hidden and disabled, so an early exit has to pass through
// refuseSend or the user could not get back to the case. After the checks the data is copied and
// sent in the background.
void fiche::sendByCloud(const SendChoice& choice)
{
    hide();
    emit setUiInactive();
    setEnabled(false);
    if (!user || user->idCloud == 0) {
        refuseSend(
            tr("Attention"),
            tr("Envoi par le Cloud impossible. Veuillez relancer l'application et vous connecter "
               "avec vos identifiants. "),
            false);
        return;
    }
    const QString noCloud = tr(
        "Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre "
        "connexion internet.");
    if (!sqlTools->checkInternetConnection()) {
        refuseSend(tr("Erreur de connexion"), noCloud, true);
        return;
    }
    bool found = false;
    // found separates an unanswered request from a real version number, so a failed lookup is
    // reported as a connection error and not as an outdated lab.
    const float labVersion = sqlTools->getSocieteVersionCloud(idCloudSociete2, &found);
    qInfo() << "*** verif des versions   " << version << labVersion;
    if (!found) {
        refuseSend(tr("Erreur de connexion"), noCloud, true);
        return;
    }
    // Only the whole part counts: 3.9 may send to 3.1, but 4.0 may not send to 3.9. A lab with a
    // newer version is accepted.
    if (std::trunc(version) > std::trunc(labVersion)) {
        refuseSend(tr("Envoi Cloud impossible"),
                   tr("Envoi par le Cloud impossible: Le destinataire de votre commande utilise "
                      "une version (%1) du "
                      "logiciel Chromalyne™ plus ancienne que la votre (%2). Veuillez sélectionner "
                      "un autre mode "
                      "d'envoi. ")
                       .arg(QString::number(labVersion, 'g', 6), QString::number(version, 'g', 6)),
                   true);
        return;
    }
    // A case not yet tied to a cloud sender takes the current user and company. This must precede
    // the vector below, which carries both ids.
    if (idCloudSociete == 0 || idCloudUser1 == 0) {
        idCloudUser1 = user->idCloud;
        idCloudSociete = societe ? societe->idCloud : 0;
        sqlTools->updateFicheCloudInfo(idFiche, idCloudUser1, idCloudSociete);
    }
    shadeComment = choice.comment;

    // The receiver knows the values by position only, so inserting or reordering breaks it. Two
    // entries are packed: production 21 with reference 11 travels as 2111, sex 2 with age 34 as
    // 2034.
    const QVector<int> ints{int(avancement),
                            int(exigence),
                            int(exigenceTrans),
                            int(idCloudUser1),
                            int(idCloudSociete),
                            int(idCloudSociete2),
                            int(dentProduction) * 100 + int(dentReference),
                            int(idFiche),
                            int(sexe) * 1000 + int(age)};
    // Without consent the entry is an empty array; with consent an empty slot still yields the
    // compressed form of no bytes, so the two cases differ for the receiver.
    auto packed = [&](const QByteArray& photo) {
        return choice.sendPhotos ? qCompress(photo, 9) : QByteArray();
    };
    // Read by position as well. The first six entries are compressed, the last four go as they
    // are.
    const QVector<QByteArray> bytes{qCompress(photo_dent, 9),
                                    qCompress(spectralData(), 9),
                                    packed(contexte1),
                                    packed(contexte2),
                                    packed(contexte3),
                                    packed(contexte4),
                                    typeCommande,
                                    listeDents,
                                    matriceAlpha + calibration,
                                    typeContour};
    // Index 5 is left empty. Entries 9, 10 and 12 are switches: a fixed word means on, an empty
    // string means off.
    QVector<QString> texts(14);
    texts[0] = choice.sendName ? nom : QString();
    texts[1] = choice.sendName ? prenom : QString();
    texts[2] = nom_societe1;
    texts[3] = nom_societe2;
    texts[4] = note_commande;
    texts[6] = typeMoignon;
    texts[7] = couleurMoignon;
    texts[8] = choice.orderNumber;
    texts[9] = choice.labNotice ? QStringLiteral("sendMail") : QString();
    texts[10] = isIntensityLambdas ? QStringLiteral("isIntensityLambdas") : QString();
    texts[11] = QStringLiteral("%1 %2 %3").arg(user->telephone, user->nom, user->prenom);
    texts[12] = choice.builtInForm ? QStringLiteral("sendCommandByMail") : QString();
    texts[13] = choice.comment;
    // With the name withheld or missing, the local case number takes the surname's place, so the
    // order still carries something to identify it by.
    if (texts[0].isEmpty() && texts[1].isEmpty())
        texts[0] = QString::number(idFiche);

    // The date has to be set before the next vector copies it.
    dateDeliver.setDate(choice.date);
    sqlTools->changeDateDeliver(idFiche, choice.date);
    const QVector<QDateTime> dates{date_creation, dateDeliver};

    // The task gets copies of the data and the database pointer but not this window, which closes
    // a few lines below while the task may still be running. The SQL_tools object has to outlive
    // the task.
    SQL_tools* sql = sqlTools;
    QtConcurrent::run([sql, ints, dates, bytes, texts]() {
        sql->update_fiche_to_avancement_1(ints, dates, bytes, texts);
    });

    setEnabled(true);
    emit FicheUIunselectAll();
    emit setUiActive();
    closeFiche();
}

// The characters are removed in place, so copies protect the names of the case. A second print for
// the same patient on the same day gets the same path.
QString fiche::printSendFilePath() const
{
    QString n = nom;
    QString p = prenom;
    Tovik_Globals::removeUnwantedCharacters(n);
    Tovik_Globals::removeUnwantedCharacters(p);
    return Import_Export_PATH
           + QStringLiteral("/%1_%2_%3.pdf")
                 .arg(n, p, QDate::currentDate().toString(Tovik_Globals::DATE_FORMAT_DASH));
}

void fiche::sendByPrint(const SendChoice& choice)
{
    {
        qmessageboxx box;
        box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
        box.setWindowTitle(tr("Information :"));
        box.setText(choice.mailOffered ? tr("Vous êtes sur le point de valider la commande sans "
                                            "passer par le service de messagerie "
                                            "Email.")
                                       : tr("Vous êtes sur le point de valider la commande."));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Cancel)->setText(tr("Annuler"));
        if (box.exec() != QMessageBox::Ok)
            return;
    }
    // The form is printed from the case itself, and infoPrinterCommande takes the number from
    // numBonCommande, so both members must change before printing. The old values are kept to undo
    // this if the PDF fails.
    const QString previousNumber = numBonCommande;
    const bool previousCustom = customCommand;
    numBonCommande = choice.orderNumber;
    customCommand = !choice.builtInForm;

    const QString file = printSendFilePath();
    QDir().mkpath(Import_Export_PATH);
    // The inner block destroys the QPrinter before the file size is read, so the PDF is closed by
    // then.
    bool written = false;
    {
        printer service;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(file);
        // The paper order reaches the lab too: the patient's consent holds as for the other channels.
        written =
            choice.detailed
                ? service.printCommandeComplete(&pdf, this, choice.sendName, choice.sendPhotos)
                : service.printCommandeSimple(&pdf, this, choice.sendName, choice.sendPhotos);
    }
    // Two signs must agree: the print call reports success and the file is not empty. Otherwise
    // the case goes back to its old number and stays unsent.
    if (!written || QFileInfo(file).size() <= 0) {
        numBonCommande = previousNumber;
        customCommand = previousCustom;
        showErrorBox(
            tr("Erreur"),
            tr("Impossible d'écrire le bon de commande PDF dans le dossier %1. Vérifiez les "
               "droits en écriture et l'espace disque disponible.")
                .arg(QDir::toNativeSeparators(Import_Export_PATH)));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    // A blank number leaves the stored one untouched.
    if (!choice.orderNumber.isEmpty())
        sqlTools->setFicheNumBonCommandeLocal(idFiche, choice.orderNumber);
    SQL_tools* sql = sqlTools;
    // The cloud id comes first, the local id second; both are copied because the window closes
    // before the task need be done.
    const QVector<uint> pair{idCloudFiche, idFiche};
    QtConcurrent::run([sql, pair]() { sql->update_fiche_to_avancement_4(pair); });
    // The list is told about stage 4 directly, without waiting for the background update.
    emit FicheUIsetAvancement(idFiche, 4);
    emit FicheUIsetAvancementShunt(idFiche, 4);
    emit FicheUIunselectAll();
    closeFiche();
}

void fiche::sendByMail(const SendChoice& choice)
{
    qInfo().noquote() << "Send oder Email to: " + choice.labMail;
    QByteArray pdf;
    // The PDF is returned through the pointer, so the receiver must fill it before emit returns,
    // which takes a direct connection. With no receiver the array stays empty and the mail is
    // given up.
    emit askPrintForMail(&pdf, this, choice.sendName, choice.sendPhotos);
    if (pdf.isEmpty()) {
        showErrorBox(
            tr("Erreur"),
            tr("Le bon de commande PDF n'a pas pu être préparé. L'Email n'a pas été envoyé."));
        return;
    }
    // Created without a parent, as it has to live on after this window closes; the watcher below
    // sees to its deletion.
    auto* smtp = new Smtp(user->mail, user->mailMdp, user->mailServer, user->mailType, 30000);
    smtp->setData(&contexte1, &contexte2, &contexte3, &contexte4, &pdf);
    smtp->setText(tr("Commande CHROMALYNE")
                      + QStringLiteral(" - %1 - %2 %3 - %4")
                            .arg(societe ? societe->nom : QString(), user->nom, user->prenom,
                                 QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))),
                  choice.comment);
    smtp->setThreadingData(idFiche, idCloudSociete2, idCloudFiche);
    QObject::connect(smtp, &Smtp::ficheloadingStart, sqlTools, &SQL_tools::ficheloadingStart);
    QObject::connect(smtp, &Smtp::ficheloadingStop, sqlTools, &SQL_tools::ficheloadingStop);
    if (QObject* main = mainWindowObject()) {
        // Connected by text because the window is known here just as a QObject. Both signatures
        // must match exactly; a mismatch shows up as a warning at run time, not as a compile
        // error.
        QObject::connect(smtp, SIGNAL(FicheUIsetAvancement(uint, int)), main,
                         SLOT(FicheUIsetAvancement(uint, int)));
        QObject::connect(smtp, SIGNAL(FicheUIsetAvancementShunt(uint, int)), main,
                         SLOT(FicheUIsetAvancementShunt(uint, int)));
    }
    // Unlike sendByPrint, this channel does not set stage 4 itself: the update depends on the
    // signal from the mail object.
    QObject::connect(smtp, &Smtp::update_fiche_to_avancement_4, sqlTools,
                     &SQL_tools::update_fiche_to_avancement_4);
    const QString to = choice.labMail;
    const bool photos = choice.sendPhotos;
    // The watcher is a child of smtp and goes with it. finished is connected before setFuture, so
    // even a task that ends at once is noticed, and deleteLater frees smtp after the worker has
    // returned from sendMail.
    auto* watcher = new QFutureWatcher<void>(smtp);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, smtp, &QObject::deleteLater);
    // Address and photo consent are captured as copies, since choice belongs to the caller and
    // ends before the mail may have gone out.
    watcher->setFuture(QtConcurrent::run([smtp, to, photos]() { smtp->sendMail(to, photos); }));
    emit FicheUIunselectAll();
    closeFiche();
}
