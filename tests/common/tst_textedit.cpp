/*
 * Checks the French texts of a text editor's context menu, first as plain string translation and
 * then on the real menu. The labels test feeds its table rows straight to frenchActionText. The
 * two menu tests show an editor, arm a ModalCloser, send a context menu event to the viewport and
 * then read what the closer recorded. Arming comes first in both, because the closer is what
 * answers the menu once it is open.
 */
#include "modalcloser.h"
#include "textedit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>

class TestTextEdit : public QObject
{
    Q_OBJECT
private:
    // Sends the event directly to the viewport, as a right click at (5, 5) would, and returns only
    // when its handler is done. Both callers queue their answer in a ModalCloser beforehand, since
    // no line after this call could close a menu that blocks it.
    static void openMenu(textEdit& te)
    {
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), te.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(te.viewport(), &ev);
    }

private slots:
    void labels_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("undo with mark and shortcut") << "&Undo\tCtrl+Z"
                                                     << "&Annuler\tCtrl+Z";
        QTest::newRow("redo") << "&Redo\tCtrl+Shift+Z"
                              << "&Rétablir\tCtrl+Shift+Z";
        QTest::newRow("cut: the mark is part of the word") << "Cu&t\tCtrl+X"
                                                           << "Couper\tCtrl+X";
        QTest::newRow("copy") << "&Copy\tCtrl+C"
                              << "&Copier\tCtrl+C";
        QTest::newRow("copy inside a longer label") << "Copy &Link Location"
                                                    << "Copier &Link Location";
        QTest::newRow("paste") << "&Paste\tCtrl+V"
                               << "&Coller\tCtrl+V";
        QTest::newRow("delete") << "Delete"
                                << "Supprimer";
        QTest::newRow("select all") << "Select All\tCtrl+A"
                                    << "Tout sélectionner\tCtrl+A";
        // Undo wins although Copy stands first in the label: the order of the table decides, not
        // the order in the text, and after one word has matched no other is translated.
        QTest::newRow("only the first word of the table") << "Copy or Undo"
                                                          << "Copy or Annuler";
        QTest::newRow("every occurrence of that word") << "Redo Redo"
                                                       << "Rétablir Rétablir";
        QTest::newRow("case-sensitive") << "undo"
                                        << "undo";
        QTest::newRow("none of the words") << "Insérer un caractère"
                                           << "Insérer un caractère";
        QTest::newRow("cut without its mark is not the word") << "Cut"
                                                              << "Cut";
    }
    void labels()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(textEdit::frenchActionText(in), out);
    }

    void contextMenuIsFrench()
    {
        textEdit te(nullptr);
        te.setPlainText("Teinte A2 au collet");
        te.resize(300, 200);
        te.show();
        ModalCloser closer;
        closer.rejectNext();
        openMenu(te);
        QVERIFY(closer.waitForHandled(1));
        const ModalCloser::Seen menu = closer.last();
        QCOMPARE(menu.className, QStringLiteral("QMenu"));
        QStringList labels;
        for (const QString& a : menu.actions)
            labels << ModalCloser::withoutMarks(a);
        QCOMPARE(labels,
                 (QStringList{"Annuler", "Rétablir", "Couper", "Copier", "Coller", "Supprimer", "Tout sélectionner"}));
        // The menu is discarded once closed.
        QCOMPARE(te.findChildren<QMenu*>().size(), 0);
    }

    void contextMenuActionsWork()
    {
        textEdit te(nullptr);
        te.setPlainText("Teinte A2 au collet");
        te.resize(300, 200);
        te.show();
        ModalCloser closer;
        closer.triggerNext("Tout sélectionner");
        openMenu(te);
        QVERIFY(closer.waitForHandled(1));
        QVERIFY(closer.last().answered);
        // The selection proves that the translated entry still drives the editor's own action, not
        // merely that an entry with this label was found.
        QCOMPARE(te.textCursor().selectedText(), QStringLiteral("Teinte A2 au collet"));
        QCOMPARE(closer.unexpectedCount(), 0);
    }
};

// A class with Q_OBJECT that is declared in a .cpp needs its generated moc file included after it.
QTEST_MAIN(TestTextEdit)
#include "tst_textedit.moc"
