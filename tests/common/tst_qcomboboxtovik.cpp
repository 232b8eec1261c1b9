#include "qcomboboxtovik.h"

#include <QLineEdit>
#include <QtTest>

class TestComboBox : public QObject
{
    Q_OBJECT
private:
    // A point of the field's background, clear of the text and of the arrow button.
    static QRgb backgroundOf(QWidget* w)
    {
        const QImage img = w->grab().toImage();
        return img.pixel(img.width() * 6 / 10, img.height() / 2);
    }

private slots:
    void look()
    {
        QComboBoxTovik box(nullptr);
        QCOMPARE(box.styleSheet(), QStringLiteral("QComboBox:disabled {background-color: rgb(93,93,93);}"));
        QVERIFY(!box.isEditable());
    }

    void editableBoxKeepsDarkDisabledBackground()
    {
        QComboBoxTovik box(nullptr);
        box.addItems({"Zircone", "Métal", "Autre..."});
        box.resize(200, 30);
        box.show();
        box.setEditable(true);
        QVERIFY(box.isEditable());
        QVERIFY(box.lineEdit());
        box.lineEdit()->clear();
        box.lineEdit()->setMaxLength(35);
        QVERIFY(qGray(backgroundOf(&box)) > 200); // enabled: a light field
        box.setEnabled(false);
        QCOMPARE(QColor(backgroundOf(&box)), QColor(93, 93, 93));

        box.setEnabled(true);
        box.setEditable(false);
        QVERIFY(!box.isEditable());
        box.setEnabled(false);
        // Not editable, the style shades the dark background slightly.
        QVERIFY(qAbs(qGray(backgroundOf(&box)) - 93) < 30);
    }
};

QTEST_MAIN(TestComboBox)
#include "tst_qcomboboxtovik.moc"
