#pragma once

#include <QDialog>
#include <QString>

class Ui_FirstOpen;
class Ui_FirstOpenNext;
class SQL_tools;
class societe;

// The first-start dialog: gives an installation without a company its company, either
// created from the form or restored from the cloud with its users and preferences. Accepted
// once the company exists locally; restoredFromCloud tells which way it came.
class FirstOpen : public QDialog
{
    Q_OBJECT
public:
    FirstOpen(SQL_tools* sql, societe* company, QString softwareVersion, QWidget* parent = nullptr);
    ~FirstOpen() override;

    bool restoredFromCloud = false;

    Ui_FirstOpen* form() const { return ui; }

    // The longest description kept.
    static constexpr int DESCRIPTION_MAX = 1999;

public slots:
    void but_add_societe_release();
    void restaureCloud();
    void verifyDescription();
    void on_butInfoDescr_clicked();
    void on_butInfoWeb_clicked();
    void on_pushButton_3_clicked();

private:
    void showBox(const QString& title, const QString& text);

    Ui_FirstOpen* ui;
    SQL_tools* m_sql;
    societe* m_company;
    QString m_softwareVersion;
};

// The address page shown after a company was created: enter the address now, or skip.
class FirstOpenNext : public QDialog
{
    Q_OBJECT
public:
    explicit FirstOpenNext(societe* company, QWidget* parent = nullptr);
    ~FirstOpenNext() override;

    Ui_FirstOpenNext* form() const { return ui; }

public slots:
    void ajoutAddr();
    void butSuiv2();

private:
    societe* m_company;
    Ui_FirstOpenNext* ui;
};
