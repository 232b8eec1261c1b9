#pragma once

#include <QMainWindow>

// The main window: created, shown and titled by main(); its close handling ends the process.
class Hueward : public QMainWindow
{
    Q_OBJECT
public:
    explicit Hueward(QWidget* parent = nullptr);
    ~Hueward() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
