/*
 * Checks ModalCloser, which answers dialogs, message boxes and menus while their exec() blocks the
 * test. Answers are queued before the box opens, are used up in the order in which boxes appear,
 * and leave a record in seen() that is read afterwards. A box with no queued answer, or with one
 * that does not fit, is closed with a warning, so that the blocked call still returns.
 */
#include "modalcloser.h"
#include "testhome.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The closer that every widget test relies on to answer modal boxes.
class TestModalCloser : public QObject
{
    Q_OBJECT
private slots:
    void answersInOrder()
    {
        ModalCloser closer;
        closer.clickNext(QMessageBox::No);
        closer.clickNext("Réessayer");
        closer.acceptNext();
        QCOMPARE(QMessageBox::question(nullptr, "Q1", "Continuer ?"), QMessageBox::No);

        QMessageBox custom;
        custom.setText("Échec de l'envoi");
        custom.addButton("&Réessayer", QMessageBox::AcceptRole);
        QPushButton* cancel = custom.addButton("Annuler", QMessageBox::RejectRole);
        custom.exec();
        // For a box with custom buttons the result of exec() is not a usable button code, so the
        // button is identified by clickedButton(). Its text still carries the "&".
        QCOMPARE(ModalCloser::withoutMarks(custom.clickedButton()->text()), QStringLiteral("Réessayer"));

        QDialog dlg;
        dlg.setWindowTitle("Réglages");
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));

        QCOMPARE(closer.handledCount(), 3);
        // The record keeps button texts as written, "&" included, although the queued answer was
        // matched without it.
        QCOMPARE(closer.seen()[1].buttons, (QStringList{"&Réessayer", "Annuler"}));
        QCOMPARE(closer.seen()[2].title, QStringLiteral("Réglages"));
        QCOMPARE(closer.unexpectedCount(), 0);

        // The same box shown again is answered again.
        closer.rejectNext();
        custom.exec();
        // Rejecting ends on Annuler: as the only button with RejectRole, it is the one QMessageBox
        // uses as its escape button.
        QCOMPARE(custom.clickedButton(), static_cast<QAbstractButton*>(cancel));
    }

    void unexpectedBoxIsClosed()
    {
        ModalCloser closer;
        // Has to come before the box opens. ignoreMessage() also makes the test fail if the
        // warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ModalCloser: unexpected .*"));
        QCOMPARE(QMessageBox::warning(nullptr, "Erreur", "Oups", QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        QCOMPARE(closer.unexpectedCount(), 1);
        QCOMPARE(closer.last().text, QStringLiteral("Oups"));
    }

    void answerThatDoesNotFitStillCloses()
    {
        ModalCloser closer;
        closer.clickNext(QMessageBox::Retry);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ModalCloser: the queued answer did not fit.*"));
        // The box has no Retry button, so it is simply closed. QMessageBox then reports its single
        // button, which is why Ok comes back although answered is false.
        QCOMPARE(QMessageBox::information(nullptr, "Info", "Terminé"), QMessageBox::Ok);
        QVERIFY(!closer.last().answered);
    }

    void fileDialog()
    {
        // The dialog keeps its history in the user's settings: the test's own.
        TestHome home;
        QTemporaryDir dir;
        // The file is created first because getOpenFileName() accepts only a file that exists.
        const QString path = dir.filePath("fiche.tovik");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ModalCloser closer;
        closer.selectFileNext(path);
        // The closer works on Qt widgets, so the dialog must not be the native one of the
        // platform.
        const QString chosen = QFileDialog::getOpenFileName(nullptr, "Ouvrir", dir.path(), QString(), nullptr,
                                                            QFileDialog::DontUseNativeDialog);
        QCOMPARE(chosen, path);
        QCOMPARE(closer.last().className, QStringLiteral("QFileDialog"));
        QCOMPARE(closer.last().title, QStringLiteral("Ouvrir"));

        closer.rejectNext();
        QVERIFY(QFileDialog::getOpenFileName(nullptr, "Ouvrir", dir.path(), QString(), nullptr,
                                             QFileDialog::DontUseNativeDialog)
                    .isEmpty());
    }

    void customHandlerAndNestedBox()
    {
        ModalCloser closer;
        // The answer to the first box opens a second one, which the closer answers too.
        closer.handleNext([](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            if (!input)
                return false;
            // Blocks inside the handler until the answer queued by acceptNext() closes this second
            // box. Only then is the name filled in and the first dialog accepted, so the closer
            // has to keep watching while a handler runs.
            QMessageBox::information(input, "Vérifier", "Nom trop long");
            input->setTextValue("Dupont");
            input->accept();
            return true;
        });
        closer.acceptNext();
        bool ok = false;
        const QString name = QInputDialog::getText(nullptr, "Patient", "Nom :", QLineEdit::Normal, "", &ok);
        QVERIFY(ok);
        QCOMPARE(name, QStringLiteral("Dupont"));
        QVERIFY(closer.waitForHandled(2));
        // Records follow the order in which boxes appear, not the order in which they close: the
        // input dialog comes first although it outlasts the nested box.
        QCOMPARE(closer.seen()[0].text, QStringLiteral("Nom :"));
        QCOMPARE(closer.seen()[1].title, QStringLiteral("Vérifier"));
    }

    void popupMenu()
    {
        QMenu menu;
        menu.addAction("&Ouvrir");
        menu.addSeparator();
        QAction* del = menu.addAction("Supprimer\tDel");
        ModalCloser closer;
        // The action is named without its "&" and without the shortcut text that follows the tab.
        closer.triggerNext("Supprimer");
        QCOMPARE(menu.exec(QPoint(10, 10)), del);
        // The separator is not listed, so three entries of the menu give two actions.
        QCOMPARE(closer.last().actions, (QStringList{"&Ouvrir", "Supprimer\tDel"}));
        closer.rejectNext();
        QCOMPARE(menu.exec(QPoint(10, 10)), static_cast<QAction*>(nullptr));
    }
};

QTEST_MAIN(TestModalCloser)
#include "tst_modalcloser.moc"
