#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QMovie;
class QPushButton;
class QVBoxLayout;

// Progress window of a software download: an animation, the file name, the percentage
// received and "Annuler". The download connects the cancel button and reads the completion
// flag; closing the window only hides it.
class updateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit updateDialog(QWidget* parent = nullptr);
    ~updateDialog() override;

    // Keeps the file name and the number, and names the file in the window.
    void infos(const QString& name, int number);

    // Set once a progress report has shown 100 %; never cleared.
    bool completed = false;
    QPushButton* cancelButton = nullptr;

public slots:
    // val: bytes received so far; val2: total announced (0 or negative when unknown).
    void setBarValue(qlonglong val, qlonglong val2);

private:
    QVBoxLayout* m_layout = nullptr;
    QMovie* m_animation = nullptr;
    QLabel* m_animationLabel = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QString m_fileName;
    int m_number = 0;
};
