/*
 * Exercises the messenger panel, which shows notices one at a time as pages of a QStackedWidget.
 * Page 0 is an empty placeholder that comes with the first notice, so notices start at index 1 and
 * the page count is one more than their number. The tests reach the pages through the static
 * helpers below, then post, rotate, click or withdraw notices and check the count, the current
 * page and the timer. Removed pages are deleted later, so the pending DeferredDelete events are
 * delivered before a QPointer is expected to be null.
 */
#include "messenger.h"
#include "resources_init.h"
#include "scrolltext.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

class TestMessenger : public QObject
{
    Q_OBJECT
private:
    static QStackedWidget* stack(messenger& m) { return m.findChild<QStackedWidget*>("stackedWidget"); }
    // Gives null for an index without a page, since QStackedWidget::widget() does so, and for a
    // page that holds no ScrollText.
    static ScrollText* textOf(messenger& m, int page)
    {
        QWidget* w = stack(m)->widget(page);
        return w ? w->findChild<ScrollText*>() : nullptr;
    }
    // On an empty panel currentIndex() is -1, textOf() finds no page and the result is an empty
    // string.
    static QString currentText(messenger& m)
    {
        ScrollText* st = textOf(m, stack(m)->currentIndex());
        return st ? st->text() : QString();
    }
    // The page must exist and contain a label. Qt::ReturnByValue selects the overload that returns
    // a QPixmap instead of a pointer.
    static QImage iconOf(messenger& m, int page)
    {
        QLabel* icon = stack(m)->widget(page)->findChild<QLabel*>();
        return icon->pixmap(Qt::ReturnByValue).toImage();
    }
    // Repeats the scaling expected of the panel, so that the two icons can be compared pixel by
    // pixel. A path absent from the resources gives a null image.
    static QImage expectedIcon(const QString& path)
    {
        return QPixmap(path).scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
    }
    static QTimer* rotationTimer(messenger& m)
    {
        QTimer* t = m.findChild<QTimer*>("rotationTimer", Qt::FindDirectChildrenOnly);
        // On failure QCOMPARE leaves the enclosing function with a plain return, which a function
        // returning a pointer cannot contain. The lambda gives it a void function to leave; a
        // wrong interval is still recorded as a failure, and the caller gets the timer all the
        // same.
        if (t)
            [&] { QCOMPARE(t->interval(), 10000); }();
        return t;
    }

private slots:
    void initTestCase() { chromalyneInitResources(); }

    void form()
    {
        messenger m(nullptr);
        QCOMPARE(m.objectName(), QStringLiteral("messenger"));
        QCOMPARE(m.size(), QSize(643, 16));
        QCOMPARE(m.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(m.sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(m.styleSheet(), QStringLiteral("QLabel{color: black;}"));
        QVERIFY(stack(m));
        QCOMPARE(stack(m)->count(), 0);
        QTimer* t = rotationTimer(m);
        QVERIFY(t);
        QVERIFY(t->isActive()); // runs even while the panel is empty
    }

    void firstNoticeCreatesPlaceholder()
    {
        messenger m(nullptr);
        m.addMessage("Nouvelle version disponible", 2);
        QStackedWidget* sw = stack(m);
        // One notice makes two pages: the placeholder at index 0 and the notice at index 1, which
        // is shown at once.
        QCOMPARE(sw->count(), 2);
        auto* root = qobject_cast<QLabel*>(sw->widget(0));
        QVERIFY(root);
        QCOMPARE(root->objectName(), QStringLiteral("root"));
        QVERIFY(root->text().isEmpty());
        QCOMPARE(root->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(root->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(sw->currentIndex(), 1);
        ScrollText* st = textOf(m, 1);
        QVERIFY(st);
        QCOMPARE(st->text(), QStringLiteral("Nouvelle version disponible"));
        QCOMPARE(st->objectName(), QStringLiteral("maj"));
        QCOMPARE(st->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(st->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
    }

    // The type sets the object name and the kind sets the text colour, but the icon depends on
    // both: type 4 has the ordinary information icon as a message and its own deadline icon as a
    // warning, while warnings of types 2 and 6 share warning.png.
    void kindsAndTypes_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("style");
        const QString white = "QWidget{ color: white;}", orange = "QWidget{ color: orangered;}";
        QTest::newRow("information 5") << false << 5 << "majTeintier"
                                       << ":/Icon/icon/infoMini.png" << white;
        QTest::newRow("information 4") << false << 4 << "ficheTime"
                                       << ":/Icon/icon/infoMini.png" << white;
        QTest::newRow("warning 4: deadline icon") << true << 4 << "ficheTime"
                                                  << ":/Icon/icon/temps_limite.png" << orange;
        QTest::newRow("warning 6") << true << 6 << "transfertFiche"
                                   << ":/Icon/icon/warning.png" << orange;
        QTest::newRow("warning 2") << true << 2 << "maj"
                                   << ":/Icon/icon/warning.png" << orange;
    }
    void kindsAndTypes()
    {
        QFETCH(bool, warning);
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QString, style);
        messenger m(nullptr);
        if (warning)
            m.addMessageWarning("texte", type);
        else
            m.addMessage("texte", type);
        ScrollText* st = textOf(m, 1);
        QCOMPARE(st->objectName(), name);
        QCOMPARE(st->styleSheet(), style);
        const QImage expected = expectedIcon(icon);
        // Without this check a missing resource could go unnoticed, because two null images
        // compare equal.
        QVERIFY(!expected.isNull());
        QCOMPARE(expected.size(), QSize(25, 25));
        QCOMPARE(iconOf(m, 1), expected);
    }

    // Posting a text that is already on the panel adds no page. The existing page is shown again,
    // and the type and kind of the second call are dropped.
    void identicalTextsShareOnePage()
    {
        messenger m(nullptr);
        m.addMessageWarning("X", 2);
        m.addMessage("Y", 5);
        QCOMPARE(stack(m)->currentIndex(), 2);
        m.addMessage("X", 5);
        QCOMPARE(stack(m)->count(), 3);
        QCOMPARE(stack(m)->currentIndex(), 1);
        ScrollText* st = textOf(m, 1);
        QCOMPARE(st->objectName(), QStringLiteral("maj")); // keeps its first type and kind
        QCOMPARE(st->styleSheet(), QStringLiteral("QWidget{ color: orangered;}"));
        QCOMPARE(iconOf(m, 1), expectedIcon(":/Icon/icon/warning.png"));
        // Whole, case-sensitive text only.
        m.addMessage("x", 2);
        m.addMessage("X ", 2);
        // Three pages so far, plus one for "x", which differs by case, and one for "X ", which
        // differs by its trailing space.
        QCOMPARE(stack(m)->count(), 5);
    }

    // The limit is on pages, placeholder included: a post is accepted while there are at most 50
    // of them. Fifty notices therefore bring the count to its highest value, 51.
    void atMostFiftyNotices()
    {
        messenger m(nullptr);
        for (int i = 0; i < 49; ++i)
            m.addMessage(QString("notice %1").arg(i), 2);
        QCOMPARE(stack(m)->count(), 50);
        m.addMessage("notice 49", 2); // 50 pages: still room for one
        QCOMPARE(stack(m)->count(), 51);
        // Page 10 is one that neither refused post would select if it were accepted: a new notice
        // would come last, and "notice 3" sits at index 4.
        stack(m)->setCurrentIndex(10);
        m.addMessage("one too many", 2);
        QCOMPARE(stack(m)->count(), 51);
        QCOMPARE(stack(m)->currentIndex(), 10);
        m.addMessage("notice 3", 2); // repeated text: ignored as well on a full panel
        QCOMPARE(stack(m)->currentIndex(), 10);
    }

    void rotation()
    {
        messenger m(nullptr);
        m.addMessage("A", 2);
        m.messageSwitcher();
        QCOMPARE(currentText(m), QStringLiteral("A")); // a single notice stays
        m.addMessage("B", 2);
        m.addMessage("C", 2);
        QCOMPARE(currentText(m), QStringLiteral("C"));
        QStringList shown;
        // Starting from C at index 3, the four steps go to 1, 2, 3 and 1. The wrap must land on 1,
        // since index 0 is the placeholder and would add an empty string to the list.
        for (int i = 0; i < 4; ++i) {
            m.messageSwitcher();
            shown << currentText(m);
        }
        QCOMPARE(shown, (QStringList{"A", "B", "C", "A"}));

        // The rotation timer drives it every 10,000 ms.
        QTimer* t = rotationTimer(m);
        QVERIFY(t);
        QVERIFY(t->isActive());
        // timeout is a private signal of QTimer, so it is triggered by name; this also saves the
        // wait of ten seconds. The loop above ended on A, so B comes next.
        QVERIFY(QMetaObject::invokeMethod(t, "timeout"));
        QCOMPARE(currentText(m), QStringLiteral("B"));
    }

    void postingRestartsRotation()
    {
        messenger m(nullptr);
        m.addMessage("A", 2);
        QTimer* t = rotationTimer(m);
        QTest::qWait(1500);
        // After a wait of 1500 ms about 8500 of the 10000 are left. The time left only shrinks
        // while the timer runs on, so finding more than 9500 further down proves a restart.
        QVERIFY(t->remainingTime() <= 8600);
        m.addMessage("A", 5); // identical text: shown again for a full period
        QVERIFY(t->remainingTime() > 9500);
        QTest::qWait(1500);
        m.addMessage("B", 5); // new notice too
        QVERIFY(t->remainingTime() > 9500);
    }

    void clickRemovesShownNotice()
    {
        messenger m(nullptr);
        m.addMessage("A", 2);
        m.addMessage("B", 2);
        m.addMessage("C", 2);
        stack(m)->setCurrentIndex(2);
        // A QPointer turns null when its object is destroyed, which lets the test follow the page
        // after it has left the stack.
        QPointer<QWidget> b = stack(m)->widget(2);
        QTest::mouseClick(&m, Qt::RightButton);
        // The right button removes nothing: the placeholder and three notices are still there.
        QCOMPARE(stack(m)->count(), 4);
        QTest::mouseClick(&m, Qt::LeftButton);
        QCOMPARE(stack(m)->count(), 3);
        QCOMPARE(currentText(m), QStringLiteral("C")); // the last notice is shown
        // No event loop runs here, so a page released with deleteLater() stays alive until its
        // event is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(b.isNull());
    }

    void clickOnOnlyNoticeEmptiesPanel()
    {
        messenger m(nullptr);
        m.resize(643, 30);
        m.show();
        m.addMessage("A", 2);
        QPointer<QWidget> root = stack(m)->widget(0);
        ScrollText* st = textOf(m, 1);
        // The press lands on the text and reaches the panel.
        QTest::mouseClick(st, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // With the only notice the placeholder goes too, so the count falls from 2 to 0, not to 1.
        // The next post has to build both again.
        QCOMPARE(stack(m)->count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(root.isNull());
        m.addMessage("B", 2);
        QCOMPARE(stack(m)->count(), 2);
        QCOMPARE(stack(m)->widget(0)->objectName(), QStringLiteral("root"));
        QCOMPARE(currentText(m), QStringLiteral("B"));
    }

    void withdrawByType()
    {
        messenger m(nullptr);
        m.addMessageWarning("deadline 1", 4);
        m.addMessage("update", 2);
        m.addMessageWarning("deadline 2", 4);
        QCOMPARE(currentText(m), QStringLiteral("deadline 2"));
        QPointer<QWidget> gone = stack(m)->widget(1);
        m.deleteMessagesType(4);
        // Both notices of type 4 go although "update" stands between them, leaving the placeholder
        // and "update". The current page was one of those removed, so the notice that remains
        // becomes current.
        QCOMPARE(stack(m)->count(), 2);
        QCOMPARE(stack(m)->widget(0)->objectName(), QStringLiteral("root"));
        QCOMPARE(textOf(m, 1)->text(), QStringLiteral("update"));
        QCOMPARE(stack(m)->currentIndex(), 1);
        QVERIFY(!gone.isNull()); // deferred deletion
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
        m.deleteMessagesType(6); // none of that type: nothing changes
        QCOMPARE(stack(m)->count(), 2);
    }

    // When the current page is removed, the page that takes over its index is shown: without B at
    // index 2, C moves there from 3. Nothing follows C, so its removal shows A at index 1.
    void withdrawCurrentShowsFollowingPage()
    {
        messenger m(nullptr);
        m.addMessage("A", 2);
        m.addMessage("B", 4);
        m.addMessage("C", 5);
        stack(m)->setCurrentIndex(2);
        m.deleteMessagesType(4);
        QCOMPARE(currentText(m), QStringLiteral("C"));
        m.deleteMessagesType(5); // the last one: the one before it
        QCOMPARE(currentText(m), QStringLiteral("A"));
    }

    void deleteAll()
    {
        messenger m(nullptr);
        m.addMessage("A", 2);
        m.addMessage("B", 6);
        QPointer<QWidget> root = stack(m)->widget(0);
        m.deleteMessages();
        // The placeholder is removed along with the notices, so that the next post starts from an
        // empty stack and makes two pages again.
        QCOMPARE(stack(m)->count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(root.isNull());
        m.messageSwitcher(); // empty panel: nothing to do
        m.addMessage("C", 2);
        QCOMPARE(stack(m)->count(), 2);
    }
};

QTEST_MAIN(TestMessenger)
#include "tst_messenger.moc"
