#pragma once

#include <QListWidgetItem>
#include <QMap>
#include <QString>
#include <QVariant>

// One row of a lab list: a laboratory of the cloud directory (lab search window), or a plain
// row that only carries a text (the favourite labs keep their pick text in `nom`). Black text
// on light grey; the text is shown as typed (list rows never interpret markup).
class marketItem : public QListWidgetItem
{
public:
    // A laboratory: `row` maps each column of the directory query to this row's value.
    marketItem(QString text, QMap<QString, QVariant> row, QListWidget* list = nullptr);
    // A plain row.
    marketItem(QString text, QListWidget* list = nullptr);
    ~marketItem() override;

    // Marks a row that is no laboratory and is never added.
    static constexpr quint32 NO_LAB = 0xFFFFFFFFu;

    quint32 idSocieteCloud = NO_LAB;
    QString nom;
    QString complement_nom;
    QString adresse;
    QString code_postal;
    QString ville;
    QString telephone;
    QString marketUrl;
    QString mail;
    QString description;
    QString rawAdresseData;
    qint32 lat = 0; // degrees x 1,000,000
    qint32 lon = 0;
    QString idPlace;

private:
    void setColours();
};
