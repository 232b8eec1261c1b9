/*
 * Drives the adjointe form as a user would, by clicks, typing and list choices, and checks the
 * list of 11 strings it emits after changes. Expected lists are written as the untouched form's
 * list plus a few replaced items, so a row names just what its actions alter. The tests go both
 * ways: from actions to the emitted list, and from a stored list back into a new form, which must
 * then write the same list again. The rest covers the packed bytes, the page codes, the rules
 * between fields and the picture grabbed for printing.
 */
#include "adjointe.h"
#include "adjointe_form.h"
#include "orderlist.h"

#include "orderformtestutil.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace OrderFormTest;

namespace {

// The list of an untouched form on its minimum page. Item 0 is the page code, 1 the appliance, 2
// the teeth, 3 the alloy, 4 the PEI, 5 the occlusion, 6 to 8 the try-ins, 9 the finishing and 10
// the decontamination. Within items 1 to 4 a semicolon separates the parts. The tests address
// items by these positions, so a moved item breaks nearly all of them.
const QStringList FRESH{QStringLiteral("22"),   QStringLiteral("0;0"), QStringLiteral("0;0"), QStringLiteral("0;0"),
                        QStringLiteral("0;0;"), QStringLiteral("0"),   QStringLiteral(""),    QStringLiteral(""),
                        QStringLiteral(""),     QStringLiteral(""),    QStringLiteral("0")};

// The list is taken by value, so FRESH itself stays as it is. An index must already exist in the
// list, since items are replaced and not added: with(FRESH, {{0, "2"}}) is the untouched form on
// its complete page.
QStringList with(QStringList list, const QList<QPair<int, QString>>& changes)
{
    for (const auto& c : changes)
        list[c.first] = c.second;
    return list;
}

// A form shown offscreen on its complete page, with a spy on its emissions.
struct Shown
{
    // The order of these three members matters: ui and spy are initialised from form, and the spy
    // goes away before the form it watches.
    adjointe form;
    Ui_adjointe* ui = form.form();
    QSignalSpy spy{&form, &adjointe::sendCommandeChange};

    // The spy already listens when this body runs, so the click on slideBas is recorded and last()
    // has a list before the first user action. With complete false the form stays on its minimum
    // page.
    explicit Shown(bool complete = true)
    {
        // The form must be visible before the click, because a hidden button does not take it.
        form.show();
        if (complete)
            QTest::mouseClick(ui->slideBas, Qt::LeftButton);
    }
    QStringList last() const { return lastList(spy); }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test of its own: it supplies the rows for the slot of the same name without the
// ending. The tests share no form, so they can run alone or in another order.
class TestAdjointe : public QObject
{
    Q_OBJECT

private slots:
    void freshFormBytes();
    void freshFormState();
    void pageCodes();
    void userActions_data();
    void userActions();
    void separatorsAreRemoved_data();
    void separatorsAreRemoved();
    void freeEntry();
    void typedTextIsNotInsertedAsItem();
    void restoring_data();
    void restoring();
    void roundTrip_data();
    void roundTrip();
    void printPicture_data();
    void printPicture();
};

// Pins the stored format byte for byte, so that lists saved earlier stay readable. The size
// follows from it: 4 bytes for the item count, 4 for the length of each of the 11 items, and 34
// for the 17 characters at two bytes each, 82 in all.
void TestAdjointe::freshFormBytes()
{
    adjointe form;
    QSignalSpy spy(&form, &adjointe::sendCommandeChange);
    // Called directly, without showing the form or touching a field, this must give exactly one
    // emission.
    form.commandeChange();
    QCOMPARE(spy.count(), 1);
    const QByteArray bytes = spy.first().first().toByteArray();
    QCOMPARE(bytes.size(), 82);
    QCOMPARE(hex(bytes), QStringLiteral("0000000b"
                                        "0000000400320032"
                                        "000000060030003b0030"
                                        "000000060030003b0030"
                                        "000000060030003b0030"
                                        "000000080030003b0030003b"
                                        "000000020030"
                                        "00000000000000000000000000000000"
                                        "000000020030"));
    QCOMPARE(form.toStringList(), FRESH);
    QVERIFY(!form.isReadyToSend());
}

void TestAdjointe::freshFormState()
{
    adjointe form;
    form.show();
    Ui_adjointe* ui = form.form();
    QCOMPARE(form.objectName(), QStringLiteral("adjointe"));
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QVERIFY(ui->slideBas->isVisible());
    QVERIFY(ui->slideHaut->isHidden());
    // isHidden() reports an explicit hide, so this also holds for widgets on the page that is not
    // showing, where isVisible() would be false in any case.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->centrepla, ui->nbDentLabel, ui->contreplakDents})
        QVERIFY2(w->isHidden() && !w->isEnabled(), qPrintable(w->objectName()));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->peiB, ui->peiH, ui->peiT})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(ui->resine->styleSheet(), QStringLiteral("QCheckBox  { color: rgb(112,173,211); }"));
    QCOMPARE(ui->comboTypeDents->count(), 4);
    QCOMPARE(ui->comboTypeDents->itemText(3), QStringLiteral("Autres..."));
    QCOMPARE(ui->comboAlliage->itemText(2), QStringLiteral("Titane"));
}

// Starts on the minimum page so that both page changes are made by the test itself: going down
// turns item 0 from 22 into 2, going up turns it back, and the other items must not move.
void TestAdjointe::pageCodes()
{
    Shown s(false);
    QTest::mouseClick(s.ui->slideBas, Qt::LeftButton);
    QCOMPARE(s.last(), with(FRESH, {{0, QStringLiteral("2")}}));
    QVERIFY(s.ui->slideBas->isHidden());
    QVERIFY(s.ui->slideHaut->isVisible());
    QTest::mouseClick(s.ui->slideHaut, Qt::LeftButton);
    QCOMPARE(s.last(), FRESH);
    QCOMPARE(s.ui->stackedWidget->currentIndex(), 0);
}

void TestAdjointe::userActions_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("counterPlateShown");
    QTest::addColumn<bool>("ready");

    const QString C = QStringLiteral("2");
    // Builds an expected list on the complete page, since the rows run on a form that Shown has
    // already moved there. The changes come second, so they could override the page code too.
    auto l = [&](const QList<QPair<int, QString>>& changes) { return with(with(FRESH, {{0, C}}), changes); };
    QTest::newRow("resin") << QStringList{"click resine"} << l({{1, "1;1"}}) << false << true;
    // Choosing metal replaces resin. Its item has three parts: 2 for metal, then whether the
    // counter-plate is checked, then the teeth, here 0 and nothing typed.
    QTest::newRow("metal after resin") << QStringList{"click resine", "click metal"} << l({{1, "2;0;"}}) << true
                                       << true;
    QTest::newRow("counter-plate with 4 teeth")
        << QStringList{"click metal", "click centrepla", "type contreplakDents 4"} << l({{1, "2;1;4"}}) << true << true;
    // Unchecking the counter-plate drops the typed 4, so the item goes from 2;1;4 back to 2;0; and
    // not to 2;0;4.
    QTest::newRow("counter-plate unchecked empties the teeth")
        << QStringList{"click metal", "click centrepla", "type contreplakDents 4", "click centrepla"}
        << l({{1, "2;0;"}}) << true << true;
    // The second click unchecks metal and the third checks it again: neither the counter-plate nor
    // its teeth may survive that.
    QTest::newRow("metal unchecked and checked again resets the counter-plate")
        << QStringList{"click metal", "click centrepla", "type contreplakDents 4", "click metal", "click metal"}
        << l({{1, "2;0;"}}) << true << true;
    QTest::newRow("provisional hides the counter-plate")
        << QStringList{"click metal", "click centrepla", "type contreplakDents 4", "click prov"} << l({{1, "3;3"}})
        << false << true;
    QTest::newRow("only appliance unchecked") << QStringList{"click prov", "click prov"} << l({}) << false << false;
    QTest::newRow("ceramic teeth") << QStringList{"choose comboTypeDents 1"} << l({{2, "1;0"}}) << false << false;
    // The last entry of the list is the free one. It is written as -1 and the typed text, never as
    // its index 3, so with nothing typed the item ends right after the semicolon.
    QTest::newRow("other teeth, nothing typed")
        << QStringList{"choose comboTypeDents 3"} << l({{2, "-1;"}}) << false << false;
    QTest::newRow("other alloy typed") << QStringList{"choose comboAlliage 3", "type comboAlliage Zircone"}
                                       << l({{3, "-1;Zircone"}}) << false << false;
    // Going back to a listed alloy drops the typed text: the item becomes the index 2 followed by
    // 0.
    QTest::newRow("back from free entry to a listed alloy")
        << QStringList{"choose comboAlliage 3", "type comboAlliage Or", "choose comboAlliage 2"} << l({{3, "2;0"}})
        << false << false;
    // The three occlusion boxes are check boxes, yet they exclude one another. The item holds one
    // number, 1 for Faible or 3 for Fort, and 0 when none is checked.
    QTest::newRow("occlusion Moyen then Fort")
        << QStringList{"click OcclMoyen", "click OcclFort"} << l({{5, "3"}}) << false << false;
    QTest::newRow("occlusion Fort clicked twice")
        << QStringList{"click OcclMoyen", "click OcclFort", "click OcclFort"} << l({{5, "0"}}) << false << false;
    QTest::newRow("occlusion Faible") << QStringList{"click OcclFaible"} << l({{5, "1"}}) << false << false;
    QTest::newRow("PEI up with a note") << QStringList{"click PEI", "click peiH", "type peiT abc"}
                                        << l({{4, "1;1;abc"}}) << false << false;
    QTest::newRow("PEI down") << QStringList{"click PEI", "click peiB"} << l({{4, "1;0;"}}) << false << false;
    // Only the first part falls to 0 while the form is in use; the choice and the note stay in the
    // list. Reading such a list back drops them, as the restoring rows show.
    QTest::newRow("PEI unchecked keeps its choice and note")
        << QStringList{"click PEI", "click peiH", "type peiT abc", "click PEI"} << l({{4, "0;1;abc"}}) << false
        << false;
    // The action text is split at its first two spaces only, so "lun. 3" and "2 fev" are typed
    // whole.
    QTest::newRow("appointments and decontamination")
        << QStringList{"type ess1T lun. 3", "type ess2T 12/01", "type ess3T x", "type finiT 2 fev", "click decontamin"}
        << l({{6, "lun. 3"}, {7, "12/01"}, {8, "x"}, {9, "2 fev"}, {10, "1"}}) << false << false;
}

void TestAdjointe::userActions()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(bool, counterPlateShown);
    QFETCH(bool, ready);
    Shown s;
    // A failed action ends the row with the action as its message, since later comparisons would
    // only show a confusing list.
    for (const QString& a : actions)
        QVERIFY2(act(&s.form, a), qPrintable(a));
    // The last emission carries the final state.
    QCOMPARE(s.last(), expected);
    // The form asked directly must agree with what it last emitted, or a change was made without
    // an emission.
    QCOMPARE(s.form.toStringList(), expected);
    // The counter-plate, its label and its teeth field appear and disappear together, while the
    // teeth field is also enabled only once the counter-plate is checked.
    QCOMPARE(s.ui->centrepla->isVisible(), counterPlateShown);
    QCOMPARE(s.ui->contreplakDents->isVisible(), counterPlateShown);
    QCOMPARE(s.ui->nbDentLabel->isVisible(), counterPlateShown);
    QCOMPARE(s.ui->contreplakDents->isEnabled(), counterPlateShown && s.ui->centrepla->isChecked());
    QCOMPARE(s.form.isReadyToSend(), ready);
    const bool pei = s.ui->PEI->isChecked();
    QCOMPARE(s.ui->peiB->isEnabled(), pei);
    QCOMPARE(s.ui->peiT->isEnabled(), pei);
    // Counted on the boxes themselves, since the single number in item 5 could not show that two
    // were checked.
    int occlusions = 0;
    for (QCheckBox* b : {s.ui->OcclFaible, s.ui->OcclMoyen, s.ui->OcclFort})
        occlusions += b->isChecked();
    QVERIFY(occlusions <= 1);
}

void TestAdjointe::separatorsAreRemoved_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("expectedItem");
    QTest::newRow("PEI note") << QStringList{"click PEI"} << "peiT" << 4 << "1;0;ab";
    QTest::newRow("second try-in") << QStringList() << "ess2T" << 7 << "ab";
    QTest::newRow("third try-in") << QStringList() << "ess3T" << 8 << "ab";
    QTest::newRow("finishing") << QStringList() << "finiT" << 9 << "ab";
    QTest::newRow("counter-plate teeth") << QStringList{"click metal", "click centrepla"} << "contreplakDents" << 1
                                         << "2;1;ab";
    QTest::newRow("typed teeth") << QStringList{"choose comboTypeDents 3"} << "comboTypeDents" << 2 << "-1;ab";
    QTest::newRow("typed alloy") << QStringList{"choose comboAlliage 3"} << "comboAlliage" << 3 << "-1;ab";
    // The first try-in keeps what was typed.
    QTest::newRow("first try-in") << QStringList() << "ess1T" << 6 << "a;b";
}

// The semicolon divides the parts of an item, so one typed into a note would be read back as a
// further part. The setup actions make the field usable first: peiT is enabled only while PEI is
// checked, and a combo box has a line edit only while it is editable.
void TestAdjointe::separatorsAreRemoved()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, field);
    QFETCH(int, item);
    QFETCH(QString, expectedItem);
    Shown s;
    for (const QString& a : setup)
        QVERIFY2(act(&s.form, a), qPrintable(a));
    QVERIFY(act(&s.form, QStringLiteral("type %1 a;b").arg(field)));
    QCOMPARE(s.last().at(item), expectedItem);
    // For a combo box the name belongs to the box and not to its inner line edit, so the first
    // search finds nothing and the box is asked for its editor. The text on screen must have lost
    // the semicolon too, not just the emitted item.
    auto* edit = s.form.findChild<QLineEdit*>(field);
    if (!edit)
        edit = s.form.findChild<QComboBox*>(field)->lineEdit();
    QCOMPARE(edit->text(), field == QLatin1String("ess1T") ? QStringLiteral("a;b") : QStringLiteral("ab"));
}

// Follows one box through its free entry: choosing the last item makes it editable and empties it,
// and choosing a listed item closes the editor and discards the text.
void TestAdjointe::freeEntry()
{
    Shown s;
    QVERIFY(choose(s.ui->comboTypeDents, 3));
    QVERIFY(s.ui->comboTypeDents->isEditable());
    QCOMPARE(s.ui->comboTypeDents->currentText(), QString());
    // Forty characters are typed to go past the limit, and 35 must remain.
    QTest::keyClicks(s.ui->comboTypeDents->lineEdit(), QString(40, QLatin1Char('z')));
    QCOMPARE(s.ui->comboTypeDents->currentText(), QString(35, QLatin1Char('z')));
    QVERIFY(choose(s.ui->comboTypeDents, 0));
    QVERIFY(!s.ui->comboTypeDents->isEditable());
    QCOMPARE(s.last().at(2), QStringLiteral("0;0"));
}

void TestAdjointe::typedTextIsNotInsertedAsItem()
{
    Shown s;
    QVERIFY(choose(s.ui->comboAlliage, 3));
    QTest::keyClicks(s.ui->comboAlliage->lineEdit(), QStringLiteral("Or"));
    // By default an editable combo box adds the typed text as a new item on Return. That would
    // shift the meaning of the indexes, so the box must still have 4 items with the free entry
    // last.
    QTest::keyClick(s.ui->comboAlliage->lineEdit(), Qt::Key_Return);
    QCOMPARE(s.ui->comboAlliage->count(), 4);
    QCOMPARE(s.ui->comboAlliage->itemText(3), QStringLiteral("Autres..."));
    QCOMPARE(s.last().at(3), QStringLiteral("-1;Or"));
}

void TestAdjointe::restoring_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("written"); // items 1 to 10 written after restoring
    // The list is one item short, and its first parts are changed to 1;1 so that reading any of it
    // would show. A list shorter than 11 items must leave the form untouched.
    QTest::newRow("10 items change nothing") << FRESH.mid(0, 10).replaceInStrings("0;0", "1;1") << FRESH;
    QTest::newRow("metal with counter-plate 5") << with(FRESH, {{1, "2;1;5"}}) << with(FRESH, {{1, "2;1;5"}});
    QTest::newRow("metal, teeth without counter-plate are dropped")
        << with(FRESH, {{1, "2;0;5"}}) << with(FRESH, {{1, "2;0;"}});
    QTest::newRow("alloy typed") << with(FRESH, {{3, "-1;Zircone"}}) << with(FRESH, {{3, "-1;Zircone"}});
    // A missing second part reads as empty text, and writing puts the semicolon back.
    QTest::newRow("free entry with nothing after -1") << with(FRESH, {{2, "-1"}}) << with(FRESH, {{2, "-1;"}});
    QTest::newRow("unchecked PEI comes back empty") << with(FRESH, {{4, "0;1;abc"}}) << FRESH;
    QTest::newRow("PEI down") << with(FRESH, {{4, "1;0;x"}}) << with(FRESH, {{4, "1;0;x"}});
    QTest::newRow("appliance 2 alone") << with(FRESH, {{1, "2"}}) << with(FRESH, {{1, "2;0;"}});
    QTest::newRow("non-numeric index reads as the first item") << with(FRESH, {{2, "x;0"}}) << FRESH;
    QTest::newRow("occlusion Fort") << with(FRESH, {{5, "3"}}) << with(FRESH, {{5, "3"}});
    // An occlusion number with no box of its own leaves the three boxes unchecked, so 7 comes back
    // as 0.
    QTest::newRow("unknown occlusion") << with(FRESH, {{5, "7"}}) << FRESH;
    QTest::newRow("first try-in keeps its separator") << with(FRESH, {{6, "a;b"}}) << with(FRESH, {{6, "a;b"}});
    QTest::newRow("decontamination 5") << with(FRESH, {{10, "5"}}) << with(FRESH, {{10, "1"}});
}

void TestAdjointe::restoring()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, written);
    adjointe form;
    form.fromStringList(list);
    // Item 0 is left out of the comparison because reading a list does not choose the page;
    // setComplete() or setMinimum() does that.
    QCOMPARE(form.toStringList().mid(1), written.mid(1));
}

void TestAdjointe::roundTrip_data()
{
    QTest::addColumn<QStringList>("actions");
    // Shown starts on the complete page, so the click on slideHaut is what brings the form back to
    // the minimum one.
    QTest::newRow("fresh, minimum page") << QStringList{"click slideHaut"};
    QTest::newRow("fresh, complete page") << QStringList();
    QTest::newRow("resin, ceramic, CoCr, occlusion")
        << QStringList{"click resine", "choose comboTypeDents 1", "click OcclFaible", "click decontamin"};
    QTest::newRow("metal counter-plate, typed texts") << QStringList{"click metal",
                                                                     "click centrepla",
                                                                     "type contreplakDents 11 12",
                                                                     "choose comboTypeDents 3",
                                                                     "type comboTypeDents Porcelaine",
                                                                     "choose comboAlliage 3",
                                                                     "type comboAlliage Or jaune",
                                                                     "type ess1T 1;2",
                                                                     "type ess2T b",
                                                                     "type ess3T c",
                                                                     "type finiT d"};
    QTest::newRow("provisional, PEI up") << QStringList{"click prov", "click PEI", "click peiH", "type peiT obs",
                                                        "click slideHaut"};
}

// What a user's form emits, read into a new form, must be written again without a difference, both
// as a list and as packed bytes.
void TestAdjointe::roundTrip()
{
    QFETCH(QStringList, actions);
    Shown s;
    for (const QString& a : actions)
        QVERIFY2(act(&s.form, a), qPrintable(a));
    const QStringList written = s.last();
    QCOMPARE(written.size(), 11);

    // The case window's way back: a fresh form, restored, its page chosen by the code.
    adjointe fresh;
    fresh.fromStringList(written);
    if (written.first() == QLatin1String("2"))
        fresh.setComplete();
    else
        fresh.setMinimum();
    QCOMPARE(fresh.toStringList(), written);
    // Attached after the restoring, so that spy.first() is the emission of the call below and not
    // one made while the fields were being filled.
    QSignalSpy spy(&fresh, &adjointe::sendCommandeChange);
    fresh.commandeChange();
    QCOMPARE(spy.first().first().toByteArray(), OrderList::pack(written));
}

void TestAdjointe::printPicture_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("complete") << QStringLiteral("2");
    QTest::newRow("minimum") << QStringLiteral("22");
}

// Prepares a form for printing in a fixed order: restore the list, choose the page, set the size,
// then hide the two page buttons and grab the picture. Hiding comes last because the page choice
// also shows or hides those buttons.
void TestAdjointe::printPicture()
{
    QFETCH(QString, code);
    auto* form = new adjointe;
    form->setStyleSheet(QString());
    form->setAttribute(Qt::WA_TranslucentBackground);
    form->fromStringList(with(FRESH, {{0, code}, {1, "1;1"}, {6, "lundi"}}));
    if (code == QLatin1String("2"))
        form->setComplete();
    else
        form->setMinimum();
    form->setFixedSize(618, 520);
    form->hideForPrint();
    QVERIFY(form->form()->slideBas->isHidden());
    QVERIFY(form->form()->slideHaut->isHidden());
    const QImage picture = form->grab().toImage();
    // grab() works in device pixels, so this equality expects a device pixel ratio of 1.
    QCOMPARE(picture.size(), QSize(618, 520));
    // The picture shows the form: not one flat colour.
    QImage flat(picture.size(), picture.format());
    // The comparison image is filled with the corner pixel, so a single pixel of another colour is
    // enough to pass.
    flat.fill(picture.pixel(0, 0));
    QVERIFY(picture != flat);
    form->deleteLater();
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAdjointe)
#include "tst_adjointe.moc"
