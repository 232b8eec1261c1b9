/*
 * Checks the conjointe form through the list of 13 strings it emits, driving it by simulated
 * clicks, typing and list choices. Most tests compare that list with the untouched form's list
 * plus a few changed items. They concentrate on how the fields depend on one another: the type
 * decides whether an alloy is needed and which implant options are allowed, and implantology takes
 * the place of the stump. Reading a stored list is tested apart from live use, because the two
 * treat leftover values differently. The last tests send lists through a second form and grab the
 * picture for printing.
 */
#include "conjointe.h"
#include "conjointe_form.h"
#include "orderlist.h"

#include "orderformtestutil.h"

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace OrderFormTest;

namespace {

// The list of an untouched form on its minimum page. Item 0 is the page code, 1 the type, 2 the
// alloy, 3 the stump, 4 its colour, 5 the interproximal form, 6 the cervical finish, 7 the
// occlusion, 8 the contact point, 9 the implantology with bar and custom abutment, 10 and 11 the
// implant number and type, 12 the decontamination. Items 1 to 3 start as the free entry with
// nothing typed, which stands for no choice.
const QStringList FRESH{QStringLiteral("11"), QStringLiteral("-1;"),   QStringLiteral("-1;"), QStringLiteral("-1;"),
                        QStringLiteral(""),   QStringLiteral("0;0"),   QStringLiteral("0;0"), QStringLiteral("0"),
                        QStringLiteral("0"),  QStringLiteral("0;0;0"), QStringLiteral(""),    QStringLiteral(""),
                        QStringLiteral("0")};

using Changes = QList<QPair<int, QString>>;

// Works on its own copy and replaces existing items only, so an index must be below the length of
// the list passed in.
QStringList with(QStringList list, const Changes& changes)
{
    for (const auto& c : changes)
        list[c.first] = c.second;
    return list;
}

// A shown form with a spy that listens from the start. The form is declared first because the
// other two members are initialised from it.
struct Shown
{
    conjointe form;
    Ui_conjointe* ui = form.form();
    QSignalSpy spy{&form, &conjointe::sendCommandeChange};

    // The click makes the form emit, so after a complete start last() is not empty even when a
    // test performs no action.
    explicit Shown(bool complete = true)
    {
        form.show();
        if (complete)
            QTest::mouseClick(ui->slideBas, Qt::LeftButton);
    }
    QStringList last() const { return lastList(spy); }
    // Stops at the first action that fails, since the later ones build on it. The caller's QVERIFY
    // sees only false, so the warning is what names the action.
    bool run(const QStringList& actions)
    {
        for (const QString& a : actions)
            if (!act(&form, a)) {
                qWarning("action failed: %s", qPrintable(a));
                return false;
            }
        return true;
    }
};

} // namespace

// Lets a test column hold this type. The alias keeps the comma of QPair<int, QString> out of the
// macro's argument, which the preprocessor would split there. The macro must stand at global
// scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Changes)

class TestConjointe : public QObject
{
    Q_OBJECT

private slots:
    void freshFormBytes();
    void freshFormState();
    void pageCodes();
    void readyToSend_data();
    void readyToSend();
    void choiceRules_data();
    void choiceRules();
    void staleAlloyAfterNewType();
    void implantologyRules();
    void separatorsAreRemoved();
    void typedTextIsNotInsertedAsItem();
    void reading_data();
    void reading();
    void roundTrip_data();
    void roundTrip();
    void printPicture_data();
    void printPicture();
};

// Pins the stored format: 4 bytes for the item count, 4 for the length of each of the 13 items and
// 50 for the 25 characters at two bytes each, 106 in all.
void TestConjointe::freshFormBytes()
{
    conjointe form;
    QSignalSpy spy(&form, &conjointe::sendCommandeChange);
    form.commandeChange();
    QCOMPARE(spy.count(), 1);
    const QByteArray bytes = spy.first().first().toByteArray();
    QCOMPARE(bytes.size(), 106);
    QCOMPARE(hex(bytes), QStringLiteral("0000000d"
                                        "0000000400310031"
                                        "00000006002d0031003b"
                                        "00000006002d0031003b"
                                        "00000006002d0031003b"
                                        "00000000"
                                        "000000060030003b0030"
                                        "000000060030003b0030"
                                        "000000020030"
                                        "000000020030"
                                        "0000000a0030003b0030003b0030"
                                        "00000000"
                                        "00000000"
                                        "000000020030"));
    // An untouched form is not ready to send, since neither a type nor a stump has been chosen.
    QCOMPARE(form.toStringList(), FRESH);
    QVERIFY(!form.isReadyToSend());
}

void TestConjointe::freshFormState()
{
    conjointe form;
    form.show();
    Ui_conjointe* ui = form.form();
    QCOMPARE(form.objectName(), QStringLiteral("conjointe"));
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QVERIFY(ui->slideHaut->isHidden());
    // These three boxes open on their last item, the free entry, with an empty editor. An empty
    // box thus tells the user that a choice is still due, where a listed first item would look
    // like one already made.
    for (QComboBoxTovik* box : {ui->comboTypeProt, ui->comboAlliage, ui->comboMoignon}) {
        QVERIFY(box->isEditable());
        QCOMPARE(box->currentIndex(), box->count() - 1);
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(box->lineEdit()->maxLength(), 35);
    }
    // The stump colour belongs to the stump Naturel, which is not chosen yet.
    QVERIFY(ui->labelMoignonCoul->isHidden());
    QVERIFY(ui->lineMoignonCoul->isHidden());
    QCOMPARE(ui->comboFormeInter->currentText(), QStringLiteral("Cas 1"));
    QCOMPARE(ui->comboBandeau->currentText(), QStringLiteral("Sans bandeau"));
    // The listed entries carry a picture and the free entry at the end has none. An entry added to
    // either list moves that end, and the -1 written for free text depends on it.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!ui->comboFormeInter->itemIcon(i).isNull());
    QVERIFY(ui->comboFormeInter->itemIcon(4).isNull());
    for (int i = 0; i < 5; ++i)
        QVERIFY(!ui->comboBandeau->itemIcon(i).isNull());
    QVERIFY(ui->comboBandeau->itemIcon(5).isNull());
    QCOMPARE(ui->typeT->maxLength(), 20);
    QCOMPARE(ui->label_obli1->styleSheet(), QStringLiteral("QLabel { color: rgb(112,173,211); }"));
    QCOMPARE(ui->comboTypeProt->itemText(5), QStringLiteral("Zircone"));
    QCOMPARE(ui->comboMoignon->itemText(3), QStringLiteral("Naturel"));
    QCOMPARE(ui->comboBandeau->itemText(1), QStringLiteral("Bandeau 360°"));
}

// Starts on the minimum page so that the test makes both page changes itself. Only item 0 may
// differ: 1 on the complete page, 11 on the minimum one.
void TestConjointe::pageCodes()
{
    Shown s(false);
    QTest::mouseClick(s.ui->slideBas, Qt::LeftButton);
    QCOMPARE(s.last(), with(FRESH, {{0, "1"}}));
    QTest::mouseClick(s.ui->slideHaut, Qt::LeftButton);
    QCOMPARE(s.last(), FRESH);
}

// Ready means a type and a stump, plus an alloy when the type is metal-ceramic. Typed text counts
// as a choice, an empty free entry does not, and implantology counts in place of the stump.
void TestConjointe::readyToSend_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("ready");
    QTest::newRow("fresh") << QStringList() << false;
    QTest::newRow("metal-ceramic without alloy")
        << QStringList{"choose comboTypeProt 1", "choose comboMoignon 0"} << false;
    QTest::newRow("metal-ceramic with alloy")
        << QStringList{"choose comboTypeProt 1", "choose comboAlliage 2", "choose comboMoignon 0"} << true;
    // Type 1 is left out because it is the one listed type that needs an alloy, and 6 because it
    // is the free entry, which needs text.
    for (int type : {0, 2, 3, 4, 5})
        QTest::addRow("listed type %d without alloy", type)
            << QStringList{QStringLiteral("choose comboTypeProt %1").arg(type), "choose comboMoignon 1"} << true;
    QTest::newRow("listed type without stump") << QStringList{"choose comboTypeProt 0"} << false;
    QTest::newRow("free type typed, stump Naturel, no alloy")
        << QStringList{"choose comboTypeProt 6", "type comboTypeProt Bridge", "choose comboMoignon 3"} << true;
    // The box does stand on an item here, the free entry, but without text that is the same as no
    // type.
    QTest::newRow("free type with nothing typed")
        << QStringList{"choose comboTypeProt 6", "choose comboMoignon 3"} << false;
    QTest::newRow("free stump typed") << QStringList{"choose comboTypeProt 0", "choose comboMoignon 4",
                                                     "type comboMoignon Onlay"}
                                      << true;
    // No stump is chosen in this row: checking Implanto alone fills that condition.
    QTest::newRow("implantology stands for the stump")
        << QStringList{"choose comboTypeProt 0", "click Implanto"} << true;
}

void TestConjointe::readyToSend()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, ready);
    Shown s;
    QVERIFY(s.run(actions));
    QCOMPARE(s.form.isReadyToSend(), ready);
}

// Each row gives the actions and the items they must change. The comparison covers the whole list,
// so a side effect on an item that is not named makes the row fail as well.
void TestConjointe::choiceRules_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<Changes>("changes"); // expected items, against the fresh complete list
    QTest::newRow("ceramic type") << QStringList{"choose comboTypeProt 0"} << Changes{{1, "0;0"}};
    // The expected changes are empty because the untouched form already writes the type as -1 with
    // no text.
    QTest::newRow("free type, nothing typed") << QStringList{"choose comboTypeProt 6"} << Changes{};
    QTest::newRow("free type typed") << QStringList{"choose comboTypeProt 6", "type comboTypeProt Bridge 3"}
                                     << Changes{{1, "-1;Bridge 3"}};
    // Once the user has chosen the free entry the limit is 20 characters, not the 35 of the
    // untouched form, so typing the 26 letters keeps a to t.
    QTest::newRow("free type takes 20 characters")
        << QStringList{"choose comboTypeProt 6", "type comboTypeProt abcdefghijklmnopqrstuvwxyz"}
        << Changes{{1, "-1;abcdefghijklmnopqrst"}};
    QTest::newRow("alloy chosen") << QStringList{"choose comboTypeProt 1", "choose comboAlliage 1"}
                                  << Changes{{1, "1;0"}, {2, "1;0"}};
    QTest::newRow("stump Naturel with its colour")
        << QStringList{"choose comboMoignon 3", "type lineMoignonCoul A3"} << Changes{{3, "3;0"}, {4, "A3"}};
    // In live use a change of stump clears the colour, so item 4 is back to its untouched value
    // and only item 3 is named.
    QTest::newRow("another stump empties the colour")
        << QStringList{"choose comboMoignon 3", "type lineMoignonCoul A3", "choose comboMoignon 2"}
        << Changes{{3, "2;0"}};
    // The list index counts from 0, so case 3 is written as 2.
    QTest::newRow("interproximal case 3") << QStringList{"choose comboFormeInter 2"} << Changes{{5, "2;0"}};
    QTest::newRow("interproximal typed") << QStringList{"choose comboFormeInter 4", "type comboFormeInter Large"}
                                         << Changes{{5, "-1;Large"}};
    QTest::newRow("cervical finish ceramic shoulder") << QStringList{"choose comboBandeau 4"} << Changes{{6, "4;0"}};
    QTest::newRow("cervical finish typed")
        << QStringList{"choose comboBandeau 5", "type comboBandeau Mixte"} << Changes{{6, "-1;Mixte"}};
    QTest::newRow("occlusion Faible then Fort")
        << QStringList{"click OcclFaible", "click OcclFort"} << Changes{{7, "3"}};
    QTest::newRow("occlusion Fort twice")
        << QStringList{"click OcclFaible", "click OcclFort", "click OcclFort"} << Changes{{7, "0"}};
    QTest::newRow("contact point Moyen") << QStringList{"click PDCfort", "click PDCmoyen"} << Changes{{8, "2"}};
    // Item 3 is not named because the chosen stump 1 goes back to the untouched -1 with no text as
    // soon as Implanto is checked.
    QTest::newRow("implantology empties the stump")
        << QStringList{"choose comboMoignon 1", "click Implanto"} << Changes{{9, "1;0;0"}};
    QTest::newRow("implantology with bar, number and type")
        << QStringList{"click Implanto", "click BarreTrans", "type nbImplantsT 2", "type typeT Straumann"}
        << Changes{{9, "1;1;0"}, {10, "2"}, {11, "Straumann"}};
    // The bar and the custom abutment exclude each other. They are the second and third parts of
    // item 9, so 1;1;0 becomes 1;0;1 and never 1;1;1.
    QTest::newRow("custom abutment after bar")
        << QStringList{"click Implanto", "click BarreTrans", "click pilierPers"} << Changes{{9, "1;0;1"}};
    // The second click unchecks the bar without checking the custom abutment in its place, so
    // having neither is allowed.
    QTest::newRow("bar clicked twice leaves neither")
        << QStringList{"click Implanto", "click BarreTrans", "click BarreTrans"} << Changes{{9, "1;0;0"}};
    // Unchecking Implanto clears the custom abutment and the typed number, which leaves a list
    // equal to the untouched one.
    QTest::newRow("implantology unchecked empties its texts")
        << QStringList{"click Implanto", "click pilierPers", "type nbImplantsT 2", "click Implanto"} << Changes{};
    // The type is chosen after the bar, so the form must go back and uncheck an option that was
    // allowed when it was clicked. Implantology itself stays checked.
    QTest::newRow("Zircone drops the bar")
        << QStringList{"click Implanto", "click BarreTrans", "choose comboTypeProt 5"}
        << Changes{{1, "5;0"}, {9, "1;0;0"}};
    // The counterpart for the custom abutment: type 2 rules it out, just as type 5 rules out the
    // bar.
    QTest::newRow("stock tooth drops the custom abutment")
        << QStringList{"click Implanto", "click pilierPers", "choose comboTypeProt 2"}
        << Changes{{1, "2;0"}, {9, "1;0;0"}};
    QTest::newRow("decontamination") << QStringList{"click decontamin"} << Changes{{12, "1"}};
}

void TestConjointe::choiceRules()
{
    QFETCH(QStringList, actions);
    QFETCH(Changes, changes);
    Shown s;
    QVERIFY(s.run(actions));
    // Two steps: the page code of the complete page first, then the changes of the row.
    const QStringList expected = with(with(FRESH, {{0, "1"}}), changes);
    QCOMPARE(s.last(), expected);
    QCOMPARE(s.form.toStringList(), expected);
    // The colour field shows only for the stump at index 3 and only without implantology, since
    // implantology removes the stump that the colour describes.
    const bool natural = s.ui->comboMoignon->currentIndex() == 3 && !s.ui->Implanto->isChecked();
    QCOMPARE(s.ui->lineMoignonCoul->isVisible(), natural);
    QCOMPARE(s.ui->labelMoignonCoul->isVisible(), natural);
    // Checked after each row, whatever its subject, as no sequence of clicks may leave both
    // options on.
    QVERIFY(!(s.ui->BarreTrans->isChecked() && s.ui->pilierPers->isChecked()));
}

// Separates what the alloy box shows from what the list holds. A change of type empties the box on
// screen but leaves item 2 alone, and only a new choice of alloy replaces it.
void TestConjointe::staleAlloyAfterNewType()
{
    Shown s;
    QVERIFY(s.run({"choose comboTypeProt 1", "choose comboAlliage 2"}));
    QCOMPARE(s.last().at(2), QStringLiteral("2;0"));
    QVERIFY(s.run({"choose comboTypeProt 0"}));
    // The box shows nothing and is disabled, yet the earlier alloy is still written.
    QCOMPARE(s.ui->comboAlliage->currentText(), QString());
    QVERIFY(!s.ui->comboAlliage->isEnabled());
    QCOMPARE(s.last().at(2), QStringLiteral("2;0"));
    QVERIFY(s.run({"choose comboTypeProt 1"}));
    QVERIFY(s.ui->comboAlliage->isEnabled());
    QVERIFY(s.ui->comboAlliage->isEditable());
    QCOMPARE(s.ui->comboAlliage->lineEdit()->maxLength(), 20);
    QCOMPARE(s.last().at(2), QStringLiteral("2;0"));
    // Back on metal-ceramic the list still carries 2;0, yet the form is not ready, so readiness
    // cannot be worked out from item 2 alone.
    QVERIFY(!s.form.isReadyToSend());
    // The new choice overwrites the earlier alloy, and item 2 goes from 2;0 to 0;0.
    QVERIFY(s.run({"choose comboAlliage 0"}));
    QCOMPARE(s.last().at(2), QStringLiteral("0;0"));
}

// Follows the enabled state of the implant fields and the stump through one session. The two sides
// alternate: checking Implanto enables the first and disables the second, unchecking it does the
// reverse.
void TestConjointe::implantologyRules()
{
    Shown s;
    Ui_conjointe* ui = s.ui;
    // The complete page runs the implantology rule: nothing of it is enabled yet.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->pilierPers, ui->BarreTrans, ui->nbImplantsT, ui->typeT,
                                                      ui->nbImplants, ui->label_10})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // The stump and its colour are filled in before Implanto is checked, to show that the two are
    // treated differently: the stump is emptied, the colour is merely hidden.
    QVERIFY(s.run({"choose comboMoignon 3", "type lineMoignonCoul A2", "click Implanto"}));
    QVERIFY(ui->pilierPers->isEnabled());
    QVERIFY(!ui->comboMoignon->isEnabled());
    QCOMPARE(ui->comboMoignon->currentText(), QString());
    QVERIFY(ui->lineMoignonCoul->isHidden());
    // Hidden, its text left as it was.
    QCOMPARE(s.last().at(4), QStringLiteral("A2"));
    QCOMPARE(s.last().at(3), QStringLiteral("-1;"));
    // Type 3 closes the bar and leaves the custom abutment open, so the type restricts these two
    // options separately.
    QVERIFY(s.run({"choose comboTypeProt 3"}));
    QVERIFY(!ui->BarreTrans->isEnabled());
    QVERIFY(ui->pilierPers->isEnabled());
    QVERIFY(s.run({"click Implanto"}));
    QVERIFY(ui->comboMoignon->isEnabled());
    QVERIFY(!ui->pilierPers->isEnabled());
}

// The semicolon separates the -1 from the typed text, so it may not occur in the text. It must
// vanish from the box as well as from the item.
void TestConjointe::separatorsAreRemoved()
{
    Shown s;
    QVERIFY(s.run({"choose comboTypeProt 6", "type comboTypeProt a;b"}));
    QCOMPARE(s.ui->comboTypeProt->currentText(), QStringLiteral("ab"));
    QCOMPARE(s.last().at(1), QStringLiteral("-1;ab"));
}

void TestConjointe::typedTextIsNotInsertedAsItem()
{
    Shown s;
    QVERIFY(s.run({"choose comboTypeProt 6", "type comboTypeProt Bridge"}));
    // Return would by default add the typed text to an editable box as an item. The list must keep
    // its 7 entries, because an eighth would move the free entry away from the end.
    QTest::keyClick(s.ui->comboTypeProt->lineEdit(), Qt::Key_Return);
    QCOMPARE(s.ui->comboTypeProt->count(), 7);
    QCOMPARE(s.ui->comboTypeProt->itemText(6), QStringLiteral("Autres..."));
    QCOMPARE(s.last().at(1), QStringLiteral("-1;Bridge"));
    // The lab's fresh form decodes the list the same way.
    conjointe lab;
    lab.fromStringList(s.last());
    QCOMPARE(lab.toStringList().at(1), QStringLiteral("-1;Bridge"));
}

// Rows of a stored list, the list the form must write after reading it, and whether the alloy and
// stump boxes are then enabled. The written list differs from the stored one where values
// contradict each other or are incomplete.
void TestConjointe::reading_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("alloyEnabled");
    QTest::addColumn<bool>("stumpEnabled");

    const QStringList F = FRESH;
    // Twelve items are one too few. Item 1 is set to 0;0 so that a partial read would show, but
    // the form must stay as it was, with both boxes enabled.
    QTest::newRow("12 items change nothing") << QStringList(with(F, {{1, "0;0"}}).mid(0, 12)) << F << true << true;
    // A stored alloy is read for metal-ceramic and for a free type. For listed type 0 the stored
    // 2;0 is passed over and item 2 is written as -1 with no text.
    QTest::newRow("listed type: alloy left empty and disabled, whatever item 2 holds")
        << with(F, {{1, "0;0"}, {2, "2;0"}, {3, "0;0"}}) << with(F, {{1, "0;0"}, {3, "0;0"}}) << false << true;
    QTest::newRow("metal-ceramic reads the alloy") << with(F, {{1, "1;0"}, {2, "2;0"}, {3, "0;0"}})
                                                   << with(F, {{1, "1;0"}, {2, "2;0"}, {3, "0;0"}}) << true << true;
    QTest::newRow("free type reads a free alloy")
        << with(F, {{1, "-1;Bridge"}, {2, "-1;Or"}}) << with(F, {{1, "-1;Bridge"}, {2, "-1;Or"}}) << true << true;
    QTest::newRow("free type with nothing after -1") << with(F, {{1, "-1"}}) << F << true << true;
    QTest::newRow("stump Naturel with colour")
        << with(F, {{3, "3;0"}, {4, "A2"}}) << with(F, {{3, "3;0"}, {4, "A2"}}) << true << true;
    // Reading keeps a colour beside any stump, while in live use a change of stump clears it. A
    // stored A2 next to stump 1 therefore comes back as it was.
    QTest::newRow("colour kept also for another stump")
        << with(F, {{3, "1;0"}, {4, "A2"}}) << with(F, {{3, "1;0"}, {4, "A2"}}) << true << true;
    QTest::newRow("free stump") << with(F, {{3, "-1;Onlay"}}) << with(F, {{3, "-1;Onlay"}}) << true << true;
    // The stored stump 2 is dropped because implantology is on, while the bar, the number and the
    // type of the implants are kept.
    QTest::newRow("implantology empties and disables the stump")
        << with(F, {{3, "2;0"}, {9, "1;1;0"}, {10, "3"}, {11, "Nobel"}})
        << with(F, {{9, "1;1;0"}, {10, "3"}, {11, "Nobel"}}) << true << false;
    // The rules between type and implant options hold for reading too: 1;0;1 with type 2 comes
    // back as 1;0;0. Stump 0 is dropped as well, since implantology is on.
    QTest::newRow("custom abutment with a stock tooth is dropped")
        << with(F, {{1, "2;0"}, {3, "0;0"}, {9, "1;0;1"}}) << with(F, {{1, "2;0"}, {9, "1;0;0"}}) << false << false;
    QTest::newRow("bar with Zircone is dropped")
        << with(F, {{1, "5;0"}, {9, "1;1;0"}}) << with(F, {{1, "5;0"}, {9, "1;0;0"}}) << false << false;
    // Without the leading 1 the two options are dropped, but the texts in items 10 and 11 are
    // still read and written. Unchecking Implanto by hand would empty them.
    QTest::newRow("implant texts without implantology")
        << with(F, {{9, "0;1;1"}, {10, "3"}, {11, "Nobel"}}) << with(F, {{10, "3"}, {11, "Nobel"}}) << true << true;
    // Missing second and third parts read as not checked, so a lone 1 is written out in full as
    // 1;0;0.
    QTest::newRow("implantology item cut short") << with(F, {{9, "1"}}) << with(F, {{9, "1;0;0"}}) << true << false;
    QTest::newRow("interproximal and finish")
        << with(F, {{5, "3;0"}, {6, "-1;Mixte"}}) << with(F, {{5, "3;0"}, {6, "-1;Mixte"}}) << true << true;
    QTest::newRow("occlusion and contact")
        << with(F, {{7, "2"}, {8, "3"}}) << with(F, {{7, "2"}, {8, "3"}}) << true << true;
    QTest::newRow("unknown occlusion") << with(F, {{7, "9"}}) << F << true << true;
    // The unreadable index becomes 0, which is a listed type, so the alloy box ends up disabled
    // just as if type 0 had been stored.
    QTest::newRow("non-numeric type reads as the first item")
        << with(F, {{1, "x;0"}}) << with(F, {{1, "0;0"}}) << false << true;
    QTest::newRow("decontamination 7") << with(F, {{12, "7"}}) << with(F, {{12, "1"}}) << true << true;
}

void TestConjointe::reading()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, written);
    QFETCH(bool, alloyEnabled);
    QFETCH(bool, stumpEnabled);
    conjointe form;
    form.fromStringList(list);
    // The page code is skipped, because reading a list leaves the choice of page to setComplete()
    // or setMinimum().
    QCOMPARE(form.toStringList().mid(1), written.mid(1));
    QCOMPARE(form.form()->comboAlliage->isEnabled(), alloyEnabled);
    QCOMPARE(form.form()->comboMoignon->isEnabled(), stumpEnabled);
}

// These rows use only states that a user can reach, so their lists must survive reading without a
// change. Contradictory lists belong to the reading rows.
void TestConjointe::roundTrip_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("fresh, minimum page") << QStringList{"click slideHaut"};
    QTest::newRow("fresh, complete page") << QStringList();
    // The fields are filled in on the complete page, then the form goes back to the minimum one,
    // so the list carries code 11 together with the values entered.
    QTest::newRow("metal-ceramic, alloy, Naturel")
        << QStringList{"choose comboTypeProt 1", "choose comboAlliage 2", "choose comboMoignon 3",
                       "type lineMoignonCoul A3", "click slideHaut"};
    // Chooses the last entry of the five combo boxes and types into each. The indexes differ, 6,
    // 3, 4, 4 and 5, because the lists have different lengths.
    QTest::newRow("free entries everywhere") << QStringList{
        "choose comboTypeProt 6", "type comboTypeProt Bridge", "choose comboAlliage 3",    "type comboAlliage Or",
        "choose comboMoignon 4",  "type comboMoignon Onlay",   "choose comboFormeInter 4", "type comboFormeInter Large",
        "choose comboBandeau 5",  "type comboBandeau Mixte",   "click OcclMoyen",          "click PDCfaible",
        "click decontamin"};
    QTest::newRow("implantology with custom abutment") << QStringList{
        "choose comboTypeProt 0", "click Implanto", "click pilierPers", "type nbImplantsT 4", "type typeT T1"};
}

void TestConjointe::roundTrip()
{
    QFETCH(QStringList, actions);
    Shown s;
    QVERIFY(s.run(actions));
    const QStringList written = s.last();
    QCOMPARE(written.size(), 13);

    conjointe fresh;
    fresh.fromStringList(written);
    // Code 1 means the complete page. The page must be set before the lists are compared, as item
    // 0 is part of this comparison.
    if (written.first() == QLatin1String("1"))
        fresh.setComplete();
    else
        fresh.setMinimum();
    QCOMPARE(fresh.toStringList(), written);
    // Readiness depends on the state of the boxes and not just on the list, so it is compared
    // separately.
    QCOMPARE(fresh.isReadyToSend(), s.form.isReadyToSend());
}

void TestConjointe::printPicture_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("complete") << QStringLiteral("1");
    QTest::newRow("minimum") << QStringLiteral("11");
}

// Follows the order of a print: fill the form, choose its page, fix the size, hide the page
// buttons, then grab. The buttons are hidden after the page choice, which would otherwise show one
// of them again.
void TestConjointe::printPicture()
{
    QFETCH(QString, code);
    auto* form = new conjointe;
    form->setStyleSheet(QString());
    form->setAttribute(Qt::WA_TranslucentBackground);
    // A metal-ceramic order with an alloy, and the stump Naturel so that its colour field can show
    // in the picture.
    form->fromStringList(with(FRESH, {{0, code}, {1, "1;0"}, {2, "0;0"}, {3, "3;0"}, {4, "A2"}}));
    if (code == QLatin1String("1"))
        form->setComplete();
    else
        form->setMinimum();
    form->setFixedSize(558, 520);
    form->hideForPrint();
    QVERIFY(form->form()->slideBas->isHidden());
    QVERIFY(form->form()->slideHaut->isHidden());
    const QImage picture = form->grab().toImage();
    // The grabbed picture is measured in device pixels, so it matches the widget's size at a
    // device pixel ratio of 1.
    QCOMPARE(picture.size(), QSize(558, 520));
    // A one-colour image of the same size and format as the picture. If the two were equal,
    // nothing of the form would have been drawn.
    QImage flat(picture.size(), picture.format());
    flat.fill(picture.pixel(0, 0));
    QVERIFY(picture != flat);
    form->deleteLater();
}

QTEST_MAIN(TestConjointe)
#include "tst_conjointe.moc"
