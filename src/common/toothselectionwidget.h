#pragma once

#include <QImage>
#include <QLabel>
#include <QList>

// A picture of the dental arch on which the user picks teeth with the mouse. Teeth are FDI
// numbers; the chart keeps the picked numbers in picking order and paints each picked tooth
// with an overlay. Mode 0 picks one tooth (the reference tooth), mode 1 the teeth of a
// prosthesis (the first one drawn apart), any other mode a free list of teeth.
class ToothSelectionWidget : public QLabel
{
    Q_OBJECT
public:
    ToothSelectionWidget(uchar mode, int w, int h, bool usNumbering, bool printer,
                         QWidget* parent = nullptr);

    void setSelectedTeeth(const QList<int>& teeth);
    QList<int> getSelectedTeeth() const;
    void disableClick(const bool& disabled);
    // Refits the chart into w x h keeping the pictures' aspect ratio. Hides QWidget::resize:
    // the chart's size is always fixed to its pictures.
    void resize(int w, int h);
    void drawTeethSelection();
    // True for the 28 selectable numbers: 11-17, 21-27, 31-37, 41-47 (no third molars).
    static bool checkTooth(const int& tooth);

signals:
    void toothClicked(int tooth, uchar mode);

protected:
    bool event(QEvent* e) override;

private:
    QString basePicture() const;
    QString overlayPicture(bool firstProsthesisTooth) const;
    QString suffix() const;

    QImage m_clickMap;
    QList<int> m_selection;
    uchar m_mode;
    bool m_clicksDisabled = false;
    int m_width;
    int m_height;
    bool m_printer;
    bool m_usChart;
};
