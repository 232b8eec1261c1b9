#pragma once

#include <QMainWindow>
#include <QPixmap>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QScrollArea;
class QScrollBar;

// "Visionneuse": a separate window that shows one picture with zoom, fit-to-window and
// printing. The owner loads the picture's bytes, shows the window and fits the picture.
class ImageViewer : public QMainWindow
{
    Q_OBJECT
public:
    ImageViewer();
    ~ImageViewer() override;

    // Shows the picture decoded from bytes (format detected from the content); on failure
    // reports it in a message box, clears the view and returns false.
    bool loadFile(const QByteArray& bytes);
    // Zooms so that the whole picture fits the scroll area; does nothing without a picture.
    void scaleToWindow();

    // Paints the shown picture on the printer's page, scaled to fit with its proportions kept
    // (what "Imprimer..." does once the print dialog is accepted). False without a picture or
    // when the printer cannot be opened.
    bool paintOn(QPrinter* printer) const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void print();
    void zoomIn();
    void zoomOut();
    void normalSize();
    void fitToWindow();

private:
    void scaleImage(double factor);
    void adjustScrollBar(QScrollBar* scrollBar, double factor);
    void updateActions();
    void createActions();
    void createMenus();
    QPixmap picture() const;

    QLabel* imageLabel = nullptr;
    QScrollArea* scrollArea = nullptr;
    double scaleFactor = 1.0;
    std::unique_ptr<QPrinter> printer;

    QAction* printAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* zoomInAct = nullptr;
    QAction* zoomOutAct = nullptr;
    QAction* normalSizeAct = nullptr;
    QAction* fitToWindowAct = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* viewMenu = nullptr;
};
