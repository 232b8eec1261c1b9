/*
 * Handles the production side of a case: selected teeth, order note, shade comment and delivery
 * date. Changes in the widgets are taken into the members and written to the database at once,
 * without a separate save step. The tooth update also decides whether the order form has to be
 * rebuilt.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "societe.h"
#include "sql_tools.h"
#include "toothselectionwidget.h"

#include <QDataStream>
#include <QDialog>
#include <QLabel>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int kMaxNoteLength = 200;

} // namespace

bool fiche::isUSTeethChart() const
{
    return sqlTools && societe && sqlTools->isUSNumberChart(societe->idCloud);
}

// Reads both charts anew instead of trusting the arguments, which serve just for the refresh
// decision. Both the packed pair of first teeth and the full production list are stored.
void fiche::updateToothNumbers(int tooth, uchar toothType)
{
    const QList<int> reference = selectionDentReference->getSelectedTeeth();
    const QList<int> production = selectionDentsProduction->getSelectedTeeth();
    dentReference = quint8(reference.isEmpty() ? 0 : reference.first());
    dentProduction = quint8(production.isEmpty() ? 0 : production.first());
    // With production teeth 11 and 12, a type 1 change on tooth 12 rebuilds nothing, as 11 stays
    // first; the same change on 11 does. Without a reference tooth there is no rebuild.
    const bool refresh = !reference.isEmpty()
                         && (production.isEmpty() || production.first() == tooth || toothType != 1);

    // Production takes the hundreds: production 21 and reference 11 give 2111. 0 stands for no
    // tooth.
    sqlTools->updateNumeroDentFicheLocal(idFiche, dentProduction * 100 + dentReference);
    dentsProduction = production;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The count comes first, then the teeth, four bytes apiece: three teeth take 16 bytes. A
        // reader must follow the same layout.
        out << qint32(production.size());
        for (int t : production)
            out << qint32(t);
    }
    listeDents = bytes;
    sqlTools->changeNumeroDent(idFiche, listeDents);

    if (refresh)
        setCommande();
    if (dentProduction != 0 && dentReference == 0)
        showReferenceToothMessage();
    else if (!ui->labelCommande->text().isEmpty())
        ui->labelCommande->setText(QString());
}

void fiche::writeNoteCommande()
{
    const QString text = ui->noteCommande->toPlainText();
    // The space stands in for an empty note, as back() needs at least one character; an emptied
    // note thus passes the test and is saved.
    const QChar last = text.isEmpty() ? QLatin1Char(' ') : text.back();
    QString accepted = text;
    if (text.size() > kMaxNoteLength || last == QLatin1Char('\t') || last == QLatin1Char('\n')) {
        accepted = sqlTools->lireNoteCommande(idFiche);
        // setPlainText emits textChanged, which would call this method again from within itself.
        // It also puts the cursor at the start, so it is moved back to the end.
        QObject::disconnect(ui->noteCommande, &QTextEdit::textChanged, this,
                            &fiche::writeNoteCommande);
        ui->noteCommande->setPlainText(accepted);
        ui->noteCommande->moveCursor(QTextCursor::End);
        QObject::connect(ui->noteCommande, &QTextEdit::textChanged, this, &fiche::writeNoteCommande,
                         Qt::UniqueConnection);
    }
    if (sqlTools->ecrireNoteCommande(idFiche, accepted))
        note_commande = accepted;
}

void fiche::showShadeCommand()
{
    if (shadeComment.isEmpty())
        return;
    QDialog dialog(nullptr, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("shadeCommentDialog"));
    dialog.setStyleSheet(
        QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, "
                       "QComboBox {background: white;color: black;}"
                       "QPushButton:!hover{ border:none; }QPushButton {padding-top: 5px; "
                       "padding-bottom: 5px; padding-left: 10px; "
                       "padding-right: 10px;}QPushButton:hover{padding:2px 2px 2px "
                       "2px;}QLabel{min-width: 250px;}"));
    dialog.setWindowTitle(tr("Information"));
    dialog.setWindowIcon(
        QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    auto* box = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    // Plain text shows the comment as typed, even if it contains markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(shadeComment);
    box->addWidget(label);
    dialog.exec();
}

// Also connected to the calendar of the send dialog, so a click there is saved even if that dialog
// is then cancelled.
void fiche::changeDateDeliver(QDate deliverDate)
{
    dateDeliver.setDate(deliverDate);
    sqlTools->changeDateDeliver(idFiche, deliverDate);
}
