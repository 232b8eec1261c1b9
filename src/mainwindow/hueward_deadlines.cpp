// Order deadlines checked while a page of the case list is built: clock flags and notices
// before a limit, automatic rejection, shipping and closing at it, the incoming-order box, and
// one summary of the automatic changes of the page.
#include "hueward.h"

#include "fichebutton.h"
#include "hueward_form.h"

#include "datastreamlists.h"
#include "fiche.h"
#include "messenger.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovikgui_tools.h"
#include "utilisateur.h"

#include <QApplication>
#include <QDebug>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>

namespace {

const char* const ICON_CLOCK = ":/Icon/icon/temps_limite.png";

// The values are indexes into the two arrays of three in showDeadlineSummary. A fourth change
// needs a larger array, a heading and a higher loop limit there.
enum Change { Rejected = 0, Validated = 1, Archived = 2 };

// The clock icon of a tile whose order is past one of its delays.
void markLate(FicheButton* tile)
{
    tile->setIcon(QIcon(QString::fromLatin1(ICON_CLOCK)));
}

// The columns of one record that the deadline rules need. readRow fills it by position, so it
// depends on the column order of the query that lists the records.
struct Row
{
    uint idFiche = 0;
    uint idCloudFiche = 0;
    uint send = 0;
    uint idCloudUser2 = 0;
    uint idCloudSociete = 0;
    // The UTC day of the last change. The delays count whole days from it; the time of day is
    // dropped.
    QDate modified;
    double version = 0;
};

// The query must already stand on a record. A NULL or unreadable number becomes 0, which
// checkDeadlinesSent then reads as "no user yet" for idCloudUser2.
Row readRow(const QSqlQuery& q)
{
    Row r;
    r.idFiche = q.value(0).toUInt();
    r.idCloudFiche = q.value(3).toUInt();
    r.send = q.value(8).toUInt();
    r.idCloudUser2 = q.value(9).toUInt();
    r.idCloudSociete = q.value(10).toUInt();
    QDateTime modified = q.value(12).toDateTime();
    // The stored time is already UTC but comes back without that mark. setTimeSpec relabels it
    // without shifting the clock, so 23:30 stays 23:30 and the date taken next is the UTC date.
    modified.setTimeSpec(Qt::UTC);
    r.modified = modified.date();
    r.version = q.value(13).toDouble();
    return r;
}

} // namespace

QString Hueward::rejectionReason()
{
    return tr("Cette fiche a été rejetée automatiquement car le prothésiste ne l'a pas traitée "
              "dans les temps.");
}

// Compares whole version numbers only: with 3.2 running, a record of 3.9 is still accepted and one
// of 4.0 is too new. The automatic rules do not ship or close a record that is too new.
bool Hueward::isTooNew(double version) const
{
    return std::trunc(version) > std::trunc(double(sqlTools->runningVersion()));
}

// The record's own archive copy, written now; without it the tile is marked late and the
// message panel says the record is kept (these rules run unattended: no box).
bool Hueward::archivedForDeadline(FicheButton* tile, uint idFiche)
{
    // ArchiveFicheTooOld returns a string, and a non-empty one counts as success. On false the
    // caller must stop, because its next step removes the record.
    if (!ArchiveFicheTooOld(idFiche, 0).isEmpty())
        return true;
    markLate(tile);
    messages->addMessageWarning(tr("L'archive PDF de la commande numéro %1 n'a pas pu être "
                                   "créée. La fiche est conservée.")
                                    .arg(idFiche),
                                messenger::FicheTime);
    return false;
}

// Asks the cloud for its date once and keeps the answer in m_cloudReachable: negative means not
// asked yet, 0 no answer, 1 reachable. Later records then reuse the answer without another
// request, until the field is made negative again.
bool Hueward::cloudReachableForBuild()
{
    if (m_cloudReachable < 0)
        m_cloudReachable = sqlTools->getCloudDate().isValid() ? 1 : 0;
    return m_cloudReachable == 1;
}

// Applies the rules for a sent order to one tile, on the laboratory's side. An order nobody has
// accepted goes through warning, question and rejection; the others go through warning and
// automatic shipping. The tile may have been deleted on return, so the caller must not use it
// afterwards.
void Hueward::checkDeadlinesSent(FicheButton* tile, const QSqlQuery& query)
{
    const Row r = readRow(query);
    const bool labSide = r.idCloudSociete != company->idCloud;
    // Days since the last change by the cloud's date: modified on 1 March and cloud date 11 March
    // give 10. Without a valid cloud date the count is 0, so an order does not age while the date
    // is unknown.
    const int d = cloudDate.isValid() ? int(r.modified.daysTo(cloudDate)) : 0;
    const QString id = QString::number(r.idFiche);
    const QString reason = rejectionReason();

    // A sent order without a receiving user. The longest delay is tested first, then the warning
    // limit, then the acceptance limit, so each test can rely on the ones before it having failed.
    if (labSide && r.send == 1 && r.idCloudUser2 == 0) {
        if (d >= maximumDelay) {
            // Handed back only when the cloud took the rejection; otherwise nothing changes
            // and the next build tries again.
            setUiInactive();
            loadingStart();
            loadingBar->setFormat(tr("Traitement fiche numero %1").arg(id));
            // Lets the bar and its new text be painted before the cloud request, which runs on
            // this same thread.
            QApplication::processEvents();
            const bool rejected = sqlTools->rejectCloudOrder(r.idCloudFiche, 0, reason);
            // The cloud comes first: the local copy and the tile go only after it took the
            // rejection. The change is also noted only then, so the summary does not list a failed
            // one.
            if (rejected) {
                sqlTools->deleteLocalFiche(r.idFiche);
                delete tile;
                m_autoChanges.insert(r.idFiche, Rejected);
            } else {
                markLate(tile);
            }
            loadingStop();
            setUiActive();
            return;
        }
        if (d < acceptanceWarningDelay)
            return;
        markLate(tile);
        // From the warning limit up to the day before acceptanceDelay there is only a notice. With
        // acceptanceDelay 10 and d at 8 it announces 2 days; at d equal to 10 the code goes on to
        // the question below.
        if (d < acceptanceDelay) {
            messages->addMessageWarning(
                tr("Le délai d'acceptation de la commande numéro %1 est dépassé.Il vous reste "
                   "%2 jour(s) pour effectuer une action, après quoi elle sera renvoyée à "
                   "l'expéditeur.")
                    .arg(id)
                    .arg(acceptanceDelay - d),
                messenger::FicheTime);
            return;
        }
        // An order made by a newer major version is not offered for acceptance; it is handed back
        // without a question.
        if (isTooNew(r.version)) {
            if (sqlTools->rejectCloudOrder(r.idCloudFiche, 0, reason)) {
                sqlTools->deleteLocalFiche(r.idFiche);
                m_autoChanges.insert(r.idFiche, Rejected);
            }
            delete tile;
            return;
        }
        // This call may delete the tile, so nothing may use it between here and the return.
        askIncomingOrder(tile, r.idFiche, r.idCloudFiche, r.send, r.idCloudUser2);
        return;
    }

    if (!labSide)
        return;
    // The days left are maximumDelay - d: with 30 and d at 27 the notice says 3. The upper bound
    // keeps this at 1 or more, and from maximumDelay on the automatic shipping takes over.
    if (d >= realisationWarningDelay && d < maximumDelay) {
        markLate(tile);
        messages->addMessageWarning(
            tr("Le délai de réalisation de la commande numéro %1 est dépassé. Sans action de "
               "votre part cette commande sera automatiquement validée et envoyée à "
               "l'expediteur dans %2 jour(s).")
                .arg(id)
                .arg(maximumDelay - d),
            messenger::FicheTime);
        return;
    }
    if (d < maximumDelay)
        return;
    // A record of a newer major version is neither archived nor shipped here. It stays with a
    // clock and a notice, which comes back at each check until the program is updated.
    if (isTooNew(r.version)) {
        markLate(tile);
        messages->addMessageWarning(
            tr("Le délai de réalisation de la commande numéro %1 est dépassé. Mais la fiche est "
               "incompatible avec votre logiciel. Veuillez mettre à jour votre logiciel.")
                .arg(id),
            messenger::FicheTime);
        return;
    }
    // Shipped on its own: only when the cloud answers, so that nothing is archived twice and
    // nothing is reported as validated that stayed on the cloud.
    if (!cloudReachableForBuild()) {
        markLate(tile);
        return;
    }
    // Shipping deletes this copy of the record: only once its own archive is written.
    if (!archivedForDeadline(tile, r.idFiche))
        return;
    setUiInactive();
    // The pair is the cloud id first, then the local id; both are plain numbers, so the compiler
    // would not notice a swap. The date passed is today at local midnight.
    const bool shipped = sqlTools->update_fiche_to_avancement_2(
        {r.idCloudFiche, r.idFiche}, QDateTime(QDate::currentDate(), QTime(0, 0)));
    if (shipped) {
        m_autoChanges.insert(r.idFiche, Validated);
        delete tile;
    } else {
        qDebug().noquote() << "  erreur de validation auto prothesiste";
        markLate(tile);
    }
    setUiActive();
    // Runs after a failed shipping too, because the archive copy was written before the attempt
    // and has to show in the list.
    buildArchiveListe(QString());
}

// The counterpart of checkDeadlinesSent for the company that sent the order: a notice first, then
// closing. Here too the tile may be gone on return.
void Hueward::checkDeadlinesShipped(FicheButton* tile, const QSqlQuery& query)
{
    const Row r = readRow(query);
    if (r.idCloudSociete != company->idCloud)
        return; // the laboratory's side: its sender's program acts
    // Both dates are UTC days, so the local time zone cannot shift the count by one.
    const int e = int(r.modified.daysTo(QDateTime::currentDateTimeUtc().date()));
    const QString id = QString::number(r.idFiche);
    // With validationDelay 15 and e at 13 the notice announces 2 days. At 15 this test fails and
    // the closing steps below run.
    if (e >= validationWarningDelay && e < validationDelay) {
        markLate(tile);
        messages->addMessageWarning(
            tr("Le délai de validation de la commande numéro %1 est dépassé. Sans action de "
               "votre part cette commande sera automatiquement archivée dans %2 jour(s).")
                .arg(id)
                .arg(validationDelay - e),
            messenger::FicheTime);
        return;
    }
    if (e < validationDelay)
        return;
    if (isTooNew(r.version)) {
        markLate(tile);
        messages->addMessageWarning(
            tr("Le délai de validation de la commande numéro %1 est dépassé. Mais la fiche est "
               "incompatible avec votre logiciel. Veuillez mettre à jour votre logiciel.")
                .arg(id),
            messenger::FicheTime);
        return;
    }
    if (!cloudReachableForBuild()) {
        markLate(tile);
        return;
    }
    // Closing deletes the record everywhere: only once its own archive is written.
    if (!archivedForDeadline(tile, r.idFiche))
        return;
    // The change is noted and the tile deleted only when the call reports success. Otherwise the
    // tile stays with a clock and the next check tries again.
    if (sqlTools->update_fiche_to_avancement_3({r.idCloudFiche, r.idFiche})) {
        m_autoChanges.insert(r.idFiche, Archived);
        delete tile;
    } else {
        markLate(tile);
    }
    buildArchiveListe(QString());
}

// Turns the changes gathered in m_autoChanges into one box and empties the map. Call it after the
// tiles of the page have been checked, or the later changes wait for the next summary.
void Hueward::showDeadlineSummary()
{
    QStringList lists[3];
    for (auto it = m_autoChanges.cbegin(); it != m_autoChanges.cend(); ++it)
        lists[it.value()] << QStringLiteral(" %1").arg(it.key());
    const QString headings[3] = {tr("Rejetées :"), tr("Validées :"), tr("Archivées :")};
    QString text;
    // Groups without records are left out. Records 12 rejected and 15 archived give "Rejetées :
    // 12" and "Archivées : 15" on two lines, with no line for the validated ones.
    for (int i = 0; i < 3; ++i) {
        if (!lists[i].isEmpty())
            text += headings[i] + lists[i].join(QString()) + QLatin1Char('\n');
    }
    // Emptied before the box opens: exec runs an event loop, and changes recorded meanwhile belong
    // to the next summary.
    m_autoChanges.clear();
    if (text.isEmpty())
        return;
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(tr("Les fiches suivantes ont changé automatiquement d'état :") + QLatin1Char('\n')
                + text + QString(48, QLatin1Char(' ')));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Builds the text of the incoming-order box from a record that is already loaded. It also asks the
// cloud for the practitioner's name and changes nothing in the order.
QString Hueward::incomingOrderText(fiche* order)
{
    // Stays the answer for 0 and for values other than 1 and 2.
    QString layering = tr("faible");
    if (order->exigence == 1)
        layering = tr("standard");
    else if (order->exigence == 2)
        layering = tr("forte");

    QString kind;
    if (!order->typeCommande.isEmpty()) {
        // The order list comes from the cloud row: its count is not trusted. An order list
        // without items, or one that does not read, has no kind.
        const QStringList items =
            DataStreamLists::readStringList(order->typeCommande).value_or(QStringList());
        if (!items.isEmpty()) {
            // toInt gives 0 for text that is not a number. That matches no case below, so the kind
            // stays empty.
            const int code = items.first().toInt();
            if (code == 1 || code == 11)
                kind = tr("Prothèse conjointe");
            else if (code == 2 || code == 22)
                kind = tr("Prothèse adjointe");
        }
    }

    QStringList practitioner = sqlTools->selectNomUsercloud(order->idCloudUser1);
    // A sender the cloud does not know has no practitioner line.
    if (practitioner.join(QString()).trimmed().isEmpty())
        practitioner.clear();
    // The numbering follows the receiving company's chart, not the sender's, since its own staff
    // read the box.
    const bool us = sqlTools->isUSNumberChart(company->idCloud);
    QString teeth;
    // Lists six teeth at most, then the number left over. Eight teeth give six numbers followed by
    // "; +2..."; exactly six give no suffix, because the loop ends before the last branch.
    for (int i = 0; i < order->dentsProduction.size(); ++i) {
        const int fdi = order->dentsProduction.at(i);
        const int number = us ? TovikGUI_Tools::toothNumberToUSNumber(fdi) : fdi;
        if (i == 0) {
            teeth = QString::number(number);
        } else if (i < 6) {
            teeth += QStringLiteral("; ") + QString::number(number);
        } else {
            teeth += QStringLiteral("; +") + QString::number(order->dentsProduction.size() - 6)
                     + QStringLiteral("...");
            break;
        }
    }

    QString text = tr("Une commande vous a été adressée:\n") + QLatin1Char('\n');
    text += QLatin1Char('\t') + tr("Société : ") + order->nom_societe1 + QLatin1Char('\n');
    if (!practitioner.isEmpty())
        text += QLatin1Char('\t') + tr("Praticien : ") + practitioner.value(0) + QLatin1Char(' ')
                + practitioner.value(1) + QLatin1Char('\n');
    text += QLatin1Char('\t') + tr("Date de livraison : ")
            + order->dateDeliver.date().toString(Qt::TextDate) + QLatin1Char('\n');
    text += QLatin1Char('\t') + tr("Type de prothèse : ") + kind + QLatin1Char('\n');
    text += QLatin1Char('\t') + tr("Numéro(s) dent(s) : ") + teeth + QLatin1Char('\n');
    text += QLatin1Char('\t') + tr("Stratification demandée : ") + layering;
    return text;
}

// Asks whether to accept the order and carries out the answer. Returns true when the tile is still
// there and false when it was deleted, so a caller that goes on using the tile must test the
// result.
bool Hueward::askIncomingOrder(FicheButton* tile, uint idFiche, uint idCloudFiche, uint send,
                               uint idCloudUser2)
{
    fiche* order = createNewFiche();
    // Has to come before incomingOrderText, which reads the fields of this object.
    order->connect(idFiche);

    qmessageboxx box;
    box.setWindowTitle(tr("Nouvelle commande"));
    // The texts come from the order's sender: shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.setText(incomingOrderText(order));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(tr("Accepter la commande"));
    box.button(QMessageBox::Cancel)->setText(tr("Rejeter la commande"));
    setUiInactive();
    const int answer = box.exec();

    bool kept = true;
    // Anything other than Ok counts as a refusal, including closing the box without choosing a
    // button.
    if (answer == QMessageBox::Ok) {
        order->associateUser2ToFiche(idFiche, idCloudFiche, user->idCloud);
        const char* icon =
            send == 0 ? ":/Icon/icon/cloud1.png"
                      : (idCloudUser2 == 0 ? ":/Icon/icon/cloud2.png" : ":/Icon/icon/cloud3.png");
        tile->setIcon(QIcon(QString::fromLatin1(icon)));
    } else {
        if (sqlTools->rejectCloudOrder(idCloudFiche, 0, rejectionReason()))
            sqlTools->deleteLocalFiche(idFiche);
        delete tile;
        kept = false;
    }
    delete order;
    setUiActive();
    return kept;
}
