/*
 * Keeps a form and its text list in step, in both directions. Nearly every edit ends in
 * commandeChange, which removes separators, collects the widgets with toStringList and emits the
 * packed list; fromStringList fills the widgets from such a list. Small slots hold the rules
 * between widgets, such as one appliance at a time and fields enabled by a box, and they run both
 * for user edits and while a list is loaded. The position of each item in the list is therefore
 * shared by the writer and the reader and must be changed in both.
 */
#include "adjointe.h"

#include "adjointe_form.h"
#include "orderform.h"
#include "orderlist.h"

#include <QLineEdit>

// Q_INIT_RESOURCE declares a function and cannot be used inside a namespace, so this wrapper stays
// at global scope. It runs before setupUi so that the form can load its images.
static void initOrderResources()
{
    Q_INIT_RESOURCE(orders);
}

namespace {

// Free-entry texts of the choice boxes.
constexpr int MAX_FREE_TEXT = 35;

using OrderForm::boxValue;
using OrderForm::flag;
using OrderForm::part;
using OrderForm::stripSeparators;

// Removes ';' from a field's text and puts the cleaned text back when it changed.
void stripSeparators(QLineEdit* edit)
{
    // The test avoids needless setText calls, which would move the cursor to the end at each
    // keystroke. When a separator is found, setText fires textChanged and runs commandeChange
    // again inside the first call; that second pass finds no ';', so the nesting ends there.
    if (edit->text().contains(QLatin1Char(';'))) {
        QString text = edit->text();
        text.remove(QLatin1Char(';'));
        edit->setText(text);
    }
}

} // namespace

adjointe::adjointe(QWidget* parent) : QWidget(parent), ui(new Ui_adjointe)
{
    initOrderResources();
    ui->setupUi(this);

    // These rule slots are connected before commandeChange. Qt calls slots in connection order, so
    // the last list sent for a changed box already reflects the boxes the rules have cleared.
    connect(ui->resine, &QCheckBox::stateChanged, this, &adjointe::resineChange);
    connect(ui->prov, &QCheckBox::stateChanged, this, &adjointe::provChange);
    connect(ui->metal, &QCheckBox::stateChanged, this, &adjointe::metalChange);
    connect(ui->centrepla, &QCheckBox::stateChanged, this, &adjointe::centreplaChange);
    connect(ui->PEI, &QCheckBox::stateChanged, this, &adjointe::PEIplaChange);

    // Uses clicked, which setChecked does not emit, so the slots can clear the other two boxes
    // without calling each other.
    connect(ui->OcclFort, &QCheckBox::clicked, this, &adjointe::OcclFortC);
    connect(ui->OcclMoyen, &QCheckBox::clicked, this, &adjointe::OcclMoyenC);
    connect(ui->OcclFaible, &QCheckBox::clicked, this, &adjointe::OcclFaibleC);

    for (QCheckBox* box : {ui->centrepla, ui->metal, ui->prov, ui->resine})
        connect(box, &QCheckBox::stateChanged, this, &adjointe::commandeChange);
    for (QComboBox* box :
         {static_cast<QComboBox*>(ui->comboAlliage), static_cast<QComboBox*>(ui->comboTypeDents)})
        connect(box, &QComboBox::currentTextChanged, this, &adjointe::commandeChange);
    for (QLineEdit* edit :
         {ui->contreplakDents, ui->ess1T, ui->ess2T, ui->ess3T, ui->finiT, ui->peiT})
        connect(edit, &QLineEdit::textChanged, this, &adjointe::commandeChange);
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{ui->PEI, ui->peiB, ui->peiH, ui->decontamin})
        connect(button, &QAbstractButton::clicked, this, &adjointe::commandeChange);

    connect(ui->comboTypeDents, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &adjointe::comboTypeDentsChange);
    connect(ui->comboAlliage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &adjointe::comboAlliageChange);

    connect(ui->slideBas, &QPushButton::clicked, this, &adjointe::setComplete);
    connect(ui->slideHaut, &QPushButton::clicked, this, &adjointe::setMinimum);

    const QString blue = QStringLiteral("QCheckBox  { color: rgb(112,173,211); }");
    ui->resine->setStyleSheet(blue);
    ui->metal->setStyleSheet(blue);
    ui->prov->setStyleSheet(blue);

    initialized();
    OrderForm::showPage(ui->slideBas, ui->slideHaut, ui->stackedWidget, false);
    commandeChange();
}

adjointe::~adjointe()
{
    delete ui;
}

// Leaves the three appliance boxes as they are. The tooth count group is hidden until the metal
// box is checked, and the PEI details are disabled until PEI is.
void adjointe::initialized()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->nbDentLabel, ui->contreplakDents, ui->centrepla}) {
        w->hide();
        w->setEnabled(false);
    }
    ui->peiB->setEnabled(false);
    ui->peiH->setEnabled(false);
    ui->peiT->setEnabled(false);
    ui->OcclFaible->setChecked(false);
    ui->OcclMoyen->setChecked(false);
    ui->OcclFort->setChecked(false);
    ui->comboTypeDents->setCurrentIndex(0);
    ui->comboAlliage->setCurrentIndex(0);
    for (QLineEdit* edit :
         {ui->contreplakDents, ui->peiT, ui->ess1T, ui->ess2T, ui->ess3T, ui->finiT})
        edit->clear();
}

// Acts only on checking, so the boxes it clears do not answer back. Unchecking picks no
// replacement, which means that no appliance at all is a possible state.
void adjointe::resineChange(int state)
{
    if (state == Qt::Checked) {
        ui->metal->setChecked(false);
        ui->prov->setChecked(false);
    }
}

void adjointe::provChange(int state)
{
    if (state == Qt::Checked) {
        ui->metal->setChecked(false);
        ui->resine->setChecked(false);
    }
}

void adjointe::metalChange(int state)
{
    if (state == Qt::Checked) {
        ui->prov->setChecked(false);
        ui->resine->setChecked(false);
    }
    // Also runs when another appliance clears this box, and then hides the whole counter-plate
    // group.
    const bool on = ui->metal->isChecked();
    ui->centrepla->setVisible(on);
    ui->centrepla->setEnabled(on);
    // The group starts afresh on each change: the flag is cleared and the teeth text emptied, so
    // values from an earlier choice cannot reach the list.
    ui->centrepla->setChecked(false);
    ui->contreplakDents->setVisible(on);
    ui->contreplakDents->clear();
    ui->nbDentLabel->setVisible(on);
}

// The teeth field can be filled only while the counter-plate is checked; unchecking empties it, so
// no teeth are stored without the flag.
void adjointe::centreplaChange(int state)
{
    const bool on = state == Qt::Checked;
    if (!on)
        ui->contreplakDents->clear();
    ui->contreplakDents->setEnabled(on);
    ui->nbDentLabel->setEnabled(on);
}

void adjointe::PEIplaChange(int state)
{
    const bool on = state == Qt::Checked;
    ui->peiB->setEnabled(on);
    ui->peiH->setEnabled(on);
    ui->peiT->setEnabled(on);
}

// The clicked box keeps the state the click gave it, so unchecking it leaves no level chosen. The
// same holds for the two slots below.
void adjointe::OcclFaibleC()
{
    ui->OcclMoyen->setChecked(false);
    ui->OcclFort->setChecked(false);
    commandeChange();
}

void adjointe::OcclMoyenC()
{
    ui->OcclFaible->setChecked(false);
    ui->OcclFort->setChecked(false);
    commandeChange();
}

void adjointe::OcclFortC()
{
    ui->OcclFaible->setChecked(false);
    ui->OcclMoyen->setChecked(false);
    commandeChange();
}

// The last entry of a box stands for free text: with six entries, index 5 makes the box editable.
// setEditable comes first because lineEdit() is null until then, and switching it off again
// discards the typed text.
static void freeEntryRule(QComboBoxTovik* box, int num)
{
    if (num == box->count() - 1) {
        box->setEditable(true);
        box->lineEdit()->clear();
        box->lineEdit()->setMaxLength(MAX_FREE_TEXT);
    } else {
        box->setEditable(false);
    }
}

void adjointe::comboTypeDentsChange(int num)
{
    freeEntryRule(ui->comboTypeDents, num);
}

void adjointe::comboAlliageChange(int num)
{
    freeEntryRule(ui->comboAlliage, num);
}

// Yields eleven items: form code, appliance, teeth, alloy, PEI, occlusion, three try-in texts,
// finish text and decontamination. With metal and counter-plate checked and "14" typed, the
// appliance item is "2;1;14"; with nothing checked it is "0;0".
QStringList adjointe::toStringList()
{
    QStringList list;
    list << (ui->stackedWidget->currentIndex() == 1 ? OrderList::CODE_REMOVABLE_COMPLETE
                                                    : OrderList::CODE_REMOVABLE_MINIMUM);
    if (ui->resine->isChecked())
        list << QStringLiteral("1;1");
    else if (ui->metal->isChecked())
        list << QStringLiteral("2;") + flag(ui->centrepla->isChecked()) + QLatin1Char(';')
                    + ui->contreplakDents->text();
    else if (ui->prov->isChecked())
        list << QStringLiteral("3;3");
    else
        list << QStringLiteral("0;0");
    list << boxValue(ui->comboTypeDents);
    list << boxValue(ui->comboAlliage);
    // peiB is not stored as such: "1;1;text" means peiH, and "1;0;text" is read back as peiB.
    list << flag(ui->PEI->isChecked()) + QLatin1Char(';') + flag(ui->peiH->isChecked())
                + QLatin1Char(';') + ui->peiT->text();
    list << OrderForm::levelOf(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort);
    list << ui->ess1T->text() << ui->ess2T->text() << ui->ess3T->text() << ui->finiT->text();
    list << flag(ui->decontamin->isChecked());
    for (QString& item : list)
        item = OrderList::nonNull(item);
    return list;
}

// A ';' left in a text that shares its item with flags, such as the PEI text, would split into
// extra parts on reading and lose its tail.
void adjointe::commandeChange()
{
    stripSeparators(ui->comboAlliage);
    stripSeparators(ui->comboTypeDents);
    // The first try-in text keeps its ';' (stored lists carry it so).
    for (QLineEdit* edit : {ui->peiT, ui->ess2T, ui->finiT, ui->ess3T, ui->contreplakDents})
        stripSeparators(edit);
    emit sendCommandeChange(OrderList::pack(toStringList()));
}

// "-1;abc" selects the last entry and puts abc in its field, while "3" selects index 3. A first
// part that is not a number counts as 0, the first entry.
static void restoreBox(QComboBoxTovik* box, const QString& item)
{
    const QStringList parts = item.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (part(parts, 0) == QLatin1String("-1")) {
        // Selecting the last entry makes the box editable and empties it through freeEntryRule, so
        // the text has to be set after it.
        box->setCurrentIndex(box->count() - 1);
        box->setCurrentText(part(parts, 1));
    } else {
        box->setCurrentIndex(part(parts, 0).toInt());
    }
}

// A list with fewer than eleven items is ignored as a whole and the form keeps its content. Item
// 0, the form code, is not read, so the shown page does not change. Filling the fields fires their
// change signals, so lists that are only partly loaded can be sent along the way.
void adjointe::fromStringList(QStringList commande)
{
    if (commande.size() < 11)
        return;
    const QStringList appliance = commande.at(1).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    const QString kind = part(appliance, 0);
    ui->resine->setChecked(kind == QLatin1String("1"));
    ui->prov->setChecked(kind == QLatin1String("3"));
    if (kind == QLatin1String("2")) {
        // Checking the plate resets the counter-plate group: flag and teeth come after it.
        ui->metal->setChecked(true);
        const bool counterPlate = part(appliance, 1) == QLatin1String("1");
        ui->centrepla->setChecked(counterPlate);
        if (counterPlate)
            ui->contreplakDents->setText(part(appliance, 2));
    } else {
        ui->metal->setChecked(false);
    }

    restoreBox(ui->comboTypeDents, commande.at(2));
    restoreBox(ui->comboAlliage, commande.at(3));

    const QStringList pei = commande.at(4).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (part(pei, 0) != QLatin1String("1")) {
        ui->PEI->setChecked(false);
        ui->peiH->setChecked(false);
        ui->peiT->clear();
    } else {
        ui->PEI->setChecked(true);
        if (part(pei, 1) == QLatin1String("1"))
            ui->peiH->setChecked(true);
        else
            ui->peiB->setChecked(true);
        ui->peiT->setText(part(pei, 2));
    }

    // All three are cleared first, so a level from an earlier list cannot remain beside the new
    // one.
    ui->OcclFaible->setChecked(false);
    ui->OcclMoyen->setChecked(false);
    ui->OcclFort->setChecked(false);
    OrderForm::checkLevel(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort, commande.at(5));

    ui->ess1T->setText(commande.at(6));
    ui->ess2T->setText(commande.at(7));
    ui->ess3T->setText(commande.at(8));
    ui->finiT->setText(commande.at(9));
    ui->decontamin->setChecked(commande.at(10).toInt() != 0);
}

// The page is part of the order, since toStringList takes the form code from the page index, so
// switching it sends a new list.
void adjointe::setComplete()
{
    OrderForm::showPage(ui->slideBas, ui->slideHaut, ui->stackedWidget, true);
    commandeChange();
}

void adjointe::setMinimum()
{
    OrderForm::showPage(ui->slideBas, ui->slideHaut, ui->stackedWidget, false);
    commandeChange();
}

// One chosen appliance is enough; teeth, alloy and texts may still be empty.
bool adjointe::isReadyToSend()
{
    return ui->resine->isChecked() || ui->metal->isChecked() || ui->prov->isChecked();
}

void adjointe::hideForPrint()
{
    ui->slideBas->hide();
    ui->slideHaut->hide();
}
