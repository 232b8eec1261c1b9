#pragma once

#include "comparatorrecords.h"

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class QAction;
class QGraphicsItem;
class QPainter;
class QTableWidget;
class SQL_tools;
class Ui_ComparatorDialog;
class image;
class societe;

// The shade comparator: two or three measurements side by side, as pictures, through a slider,
// or zone by zone with their colour differences, and a PDF report of the comparison. Created
// without parent and shown without modality; it deletes itself when it is closed.
class ComparatorDialog : public QWidget
{
    Q_OBJECT
public:
    ComparatorDialog(societe* soc, SQL_tools* tools, const QList<uint>& ids,
                     QWidget* parent = nullptr);
    ~ComparatorDialog() override;

    // Working data of a fresh record, and its release (once per record).
    void initFile(FileInfoStruct& file);
    void deinitFile(FileInfoStruct& file);

    // The zone items of a scene in their rank order (the scene's listing, topmost first).
    static QVector<QGraphicsItem*> zoneItems(const FileInfoStruct& file);
    // Colour values of each zone item of one measurement, in the given order.
    QVector<ComparatorZoneValues> calculateZonesValues(const Tovik_Globals::FileData& data,
                                                       const QVector<QGraphicsItem*>& items);
    // One value table of a pair.
    void showZoneValues(const FileInfoStruct& first, const FileInfoStruct& second,
                        const QVector<ComparatorZoneValues>& values1,
                        const QVector<ComparatorZoneValues>& values2, QTableWidget* table);
    // Moves a zone back into the 400 x 400 picture.
    void checkItem(QGraphicsItem* item);

    // Read access for the window's users and tests.
    const QList<FileInfoStruct>& compareFiles() const { return files; }
    int selectedGuideIndex() const { return selectedShadeGuide; }
    int sizeOffset() const { return zoneSizeOffset; }
    int reportPageCount() const { return pageCount; }
    int reportCurrentPage() const { return currentPage; }

    static constexpr int MaxFiles = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onChangeShadeGuide();
    void onLoadFromFile();
    void onRefreshGraphicsViews();
    void onIncreaseZoneSize();
    void onDecreaseZoneSize();
    void generatePdf();
    void generateReportPage(const FileInfoStruct& file1, const FileInfoStruct& file2,
                            QPainter& painter);

private:
    void selectShadeGuide(int index);
    void generateFileGui();
    void calculateZones();
    void addValueTab(const FileInfoStruct& first, const FileInfoStruct& second);
    void mirrorZones(const QObject* changedScene);
    bool zoneMode() const;
    QGraphicsItem* makeZone(const QString& name, const QColor& colour, int width, int height, int x,
                            int y);

    Ui_ComparatorDialog* ui;
    SQL_tools* tools;
    societe* soc;
    image* imageAnalyse;
    int selectedShadeGuide;
    QAction* shadeGuideTitleAction;
    QList<FileInfoStruct> files;
    int zoneSizeOffset;
    float zoneHeightRatio;
    QString patientName;
    int pageCount;
    int currentPage;
    int currentTab;
};
