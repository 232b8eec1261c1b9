/*
 * Builds the form that asks how an order is to be sent and keeps its controls consistent while the
 * user answers. setupUi creates the widgets from top to bottom and retranslateUi fills in their
 * texts; the dialog's constructor runs both before wiring any signal, since the connections use
 * those widgets. The three channel buttons steer the rest: they enable the text field, its caption
 * and butValid. limitText puts back the last accepted text when an edit goes too far, and validate
 * closes the dialog once the answers suffice.
 */
#include "senddialog.h"

#include "qcalendartovik.h"
#include "qmessageboxx.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The QWidget rule reaches the child widgets too, so the light fields need rules of their own. The
// textMail rules match by object name: renaming that widget in setupUi would lose its white and
// disabled colours.
const char* const kDialogStyle =
    "QWidget {background: rgb(93,93,93); color: white;}"
    "QTextEdit, QPlainTextEdit {background: rgb(220,220,220); color: black;}"
    "QTextEdit#textMail {background: white; color: black;}"
    "QTextEdit#textMail:disabled {background: rgb(73, 73, 73);}"
    "QPushButton {border: none;}"
    "QPushButton:hover {border: 1px solid white;}"
    "QMenu {background: rgb(93,93,93); color: white; border: 1px outset black;}"
    "QMenu::item:selected {background: rgb(100,100,100);}"
    "QMenu::item:disabled {color: lightgray;}";

QFrame* sunkenLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The icon holds one picture for the unchecked state and one for the checked state. The style
// removes the border and the menu arrow, so the picture alone shows the choice.
QToolButton* channelButton(QWidget* parent, const char* name, const char* icon,
                           const char* checkedIcon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    // Exclusivity works among buttons with the same parent, so the channel buttons must share one.
    // Clicking a checked button does not uncheck it; choosing another one does.
    button->setAutoExclusive(true);
    QIcon pictures;
    pictures.addFile(QLatin1String(icon), QSize(), QIcon::Normal, QIcon::Off);
    pictures.addFile(QLatin1String(checkedIcon), QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(pictures);
    button->setIconSize(QSize(62, 62));
    button->setStyleSheet(
        QStringLiteral("QToolButton {border: none;} QToolButton::menu-indicator {image: none;}"));
    return button;
}

} // namespace

void Ui_SendFicheDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SendFicheDialog"));
    dialog->setFixedSize(550, 700);
    dialog->setStyleSheet(QLatin1String(kDialogStyle));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(label);
    mDate = new qCalendarTovik(dialog);
    mDate->setObjectName(QStringLiteral("mDate"));
    mDate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayout->addWidget(mDate);
    line = sunkenLine(dialog, "line");
    verticalLayout->addWidget(line);

    boxNom = new QCheckBox(dialog);
    boxNom->setObjectName(QStringLiteral("boxNom"));
    boxNom->setChecked(true);
    verticalLayout->addWidget(boxNom);
    boxPhoto = new QCheckBox(dialog);
    boxPhoto->setObjectName(QStringLiteral("boxPhoto"));
    boxPhoto->setChecked(true);
    verticalLayout->addWidget(boxPhoto);
    line_2 = sunkenLine(dialog, "line_2");
    verticalLayout->addWidget(line_2);

    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    verticalLayout->addWidget(label_2);
    widget = new QWidget(dialog);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    butCloudCommande = channelButton(widget, "butCloudCommande", ":/Icon/icon/cloud.png",
                                     ":/Icon/icon/cloud_check.png");
    butMailCommande = channelButton(widget, "butMailCommande", ":/Icon/icon/mail.png",
                                    ":/Icon/icon/mail_check.png");
    butImprCommande = channelButton(widget, "butImprCommande", ":/Icon/icon/printer.png",
                                    ":/Icon/icon/printer_check.png");
    // A press opens the menu at once and does not check the button; the menu's actions do that
    // through the connections made in the constructor.
    butImprCommande->setPopupMode(QToolButton::InstantPopup);
    horizontalLayout->addWidget(butCloudCommande);
    horizontalLayout->addWidget(butMailCommande);
    horizontalLayout->addWidget(butImprCommande);
    verticalLayout->addWidget(widget);

    labNoteModifContour = new QLabel(dialog);
    labNoteModifContour->setObjectName(QStringLiteral("labNoteModifContour"));
    QFont noteFont = labNoteModifContour->font();
    noteFont.setPointSize(7);
    noteFont.setItalic(true);
    labNoteModifContour->setFont(noteFont);
    labNoteModifContour->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The note is longer than the dialog is wide: it wraps.
    labNoteModifContour->setWordWrap(true);
    verticalLayout->addWidget(labNoteModifContour);

    textTitleMail = new QLabel(dialog);
    textTitleMail->setObjectName(QStringLiteral("textTitleMail"));
    // Caption and field start disabled because no channel is checked yet; the toggled signals of
    // the cloud and mail buttons enable them.
    textTitleMail->setEnabled(false);
    verticalLayout->addWidget(textTitleMail);
    textMail = new QTextEdit(dialog);
    textMail->setObjectName(QStringLiteral("textMail"));
    textMail->setEnabled(false);
    textMail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    verticalLayout->addWidget(textMail);

    widNumBonCommande = new QWidget(dialog);
    widNumBonCommande->setObjectName(QStringLiteral("widNumBonCommande"));
    horizontalLayout_2 = new QHBoxLayout(widNumBonCommande);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_4 = new QLabel(widNumBonCommande);
    label_4->setObjectName(QStringLiteral("label_4"));
    horizontalLayout_2->addWidget(label_4);
    leNumBonCommande = new QLineEdit(widNumBonCommande);
    leNumBonCommande->setObjectName(QStringLiteral("leNumBonCommande"));
    leNumBonCommande->setStyleSheet(QStringLiteral("background: white; color: black;"));
    horizontalLayout_2->addWidget(leNumBonCommande);
    verticalLayout->addWidget(widNumBonCommande);
    line_3 = sunkenLine(dialog, "line_3");
    verticalLayout->addWidget(line_3);

    butValid = new QPushButton(dialog);
    butValid->setObjectName(QStringLiteral("butValid"));
    // Disabled until a channel is chosen, which is why validate does not check for one.
    butValid->setEnabled(false);
    butValid->setIcon(QIcon(QStringLiteral(":/Icon/icon/certidficat.png")));
    butValid->setIconSize(QSize(40, 40));
    butValid->setMinimumHeight(50);
    verticalLayout->addWidget(butValid);

    // Must come last: retranslateUi dereferences the labels, boxes and button created above.
    retranslateUi(dialog);
}

// Sets the texts for the state where the cloud channel is not checked. These strings are looked up
// in the translation context of QDialog, whereas cloudToggled uses that of SendFicheDialog, so the
// mail caption needs a translation in both.
void Ui_SendFicheDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QDialog::tr("Envoi de la commande"));
    label->setText(QDialog::tr("Veuillez renseigner la date de livraison."));
    boxNom->setText(QDialog::tr("Le patient autorise à transmettre son nom."));
    boxPhoto->setText(QDialog::tr("Le patient autorise à transmettre des photos."));
    label_2->setText(QDialog::tr("Votre commande va être transmise au laboratoire sélectionné."));
    textTitleMail->setText(QDialog::tr("Corps de l'Email (facultatif):"));
    label_4->setText(QDialog::tr("N° Bon de commande prothésiste"));
}

SendFicheDialog::SendFicheDialog(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The print channel is chosen in its menu: the order pages alone, or followed by the photos.
    printMenu = new QMenu(ui.butImprCommande);
    printMenu->setObjectName(QStringLiteral("printMenu"));
    // The group belongs to the menu and the menu to the print button, so they are deleted with the
    // dialog. An action created with the group as its parent also joins it, which makes the two
    // entries exclusive.
    auto* group = new QActionGroup(printMenu);
    group->setExclusive(true);
    actionSimple = new QAction(tr("Simple"), group);
    actionDetaille = new QAction(tr("Détaillé"), group);
    for (QAction* action : {actionSimple, actionDetaille}) {
        action->setCheckable(true);
        printMenu->addAction(action);
    }
    ui.butImprCommande->setMenu(printMenu);

    // Choosing an entry that is already checked still emits triggered(true). The print channel can
    // thus be taken up again with the same entry after a detour through another channel.
    QObject::connect(actionSimple, &QAction::triggered, ui.butImprCommande,
                     &QToolButton::setChecked);
    QObject::connect(actionDetaille, &QAction::triggered, ui.butImprCommande,
                     &QToolButton::setChecked);
    // Leaving the print channel first disables butValid through the print button's toggled(false);
    // clicked arrives after that and enables it again. With toggled alone for print and clicked
    // for the others, the button ends up enabled whatever the switch.
    QObject::connect(ui.butCloudCommande, &QToolButton::clicked, ui.butValid,
                     &QPushButton::setEnabled);
    // Needs toggled, not clicked: the menu checks this button with setChecked, which emits no
    // clicked.
    QObject::connect(ui.butImprCommande, &QToolButton::toggled, ui.butValid,
                     &QPushButton::setEnabled);
    QObject::connect(ui.butMailCommande, &QToolButton::clicked, ui.butValid,
                     &QPushButton::setEnabled);
    // When channels change, the button being left reports toggled(false) before the new one
    // reports toggled(true). The field is therefore disabled by the old channel and then enabled
    // by the new one, not the reverse.
    QObject::connect(ui.butMailCommande, &QToolButton::toggled, ui.textTitleMail,
                     &QLabel::setEnabled);
    QObject::connect(ui.butMailCommande, &QToolButton::toggled, ui.textMail,
                     &QTextEdit::setEnabled);
    // Text typed for one channel is not carried over to another.
    QObject::connect(ui.butMailCommande, &QToolButton::toggled, ui.textMail, &QTextEdit::clear);
    QObject::connect(ui.butCloudCommande, &QToolButton::toggled, this,
                     &SendFicheDialog::cloudToggled);
    QObject::connect(ui.textMail, &QTextEdit::textChanged, this, &SendFicheDialog::limitText);
    QObject::connect(ui.butValid, &QPushButton::clicked, this, &SendFicheDialog::validate);
}

// Keeps the visible row and the check in validate in step. Until the first call the row is shown
// but an empty number is accepted.
void SendFicheDialog::setOrderNumberRequired(bool required)
{
    m_orderNumberRequired = required;
    ui.widNumBonCommande->setVisible(required);
}

// Runs on both checking and unchecking. The field has two uses, a comment for the cloud and a body
// for the mail, so the caption follows the channel and the text is emptied each time.
void SendFicheDialog::cloudToggled(bool checked)
{
    ui.labNoteModifContour->setText(
        checked ? tr(
            "NB : votre prothésiste aura la possibilité d'utiliser l'outil de retouche de contour.")
                : QString());
    ui.textTitleMail->setEnabled(checked);
    ui.textMail->setEnabled(checked);
    ui.textMail->clear();
    ui.textTitleMail->setText(checked ? tr("Commentaire (facultatif):")
                                      : tr("Corps de l'Email (facultatif):"));
}

// Called after each change of the text. An edit within both limits becomes the accepted text; any
// other is undone as a whole, so a paste of 10 characters onto 195 adds none of them.
void SendFicheDialog::limitText()
{
    // Read before the text is replaced, because setPlainText moves the cursor back to the start.
    const int position = ui.textMail->textCursor().position();
    const QString text = ui.textMail->toPlainText();
    if (text.count(QLatin1Char('\n')) <= kMaxTextLineBreaks && text.size() <= kMaxTextChars) {
        m_acceptedText = text;
        return;
    }
    {
        // Without the blocker, setPlainText would call this slot again from within itself. The
        // inner scope ends the blocking before the cursor is restored.
        const QSignalBlocker block(ui.textMail);
        ui.textMail->setPlainText(m_acceptedText);
    }
    QTextCursor cursor = ui.textMail->textCursor();
    // Stepping back by one undoes a single typed character: typed at 50 in a full text, it leaves
    // the cursor at 51, which returns to 50. After a refused paste the bounds keep the position
    // inside the shorter text.
    cursor.setPosition(qBound(0, position - 1, m_acceptedText.size()));
    ui.textMail->setTextCursor(cursor);
}

// A missing number leaves the dialog open with its answers intact; accept is reached only when the
// number is not required or has been filled in.
void SendFicheDialog::validate()
{
    if (m_orderNumberRequired && ui.leNumBonCommande->text().isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Fiche incomplète"));
        box.setText(tr("Veuillez renseigner le numéro de bon de commande prothésiste"));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    accept();
}
