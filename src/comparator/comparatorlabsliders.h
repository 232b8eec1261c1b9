#pragma once

#include <QGraphicsView>

class QGraphicsScene;

// Three horizontal scales showing the differences dL, da and db of a compared measurement
// against its reference (the zero mark): +-25 units over +-75 pixels.
class ComparatorLabSliders : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ComparatorLabSliders(QWidget* parent = nullptr);
    ~ComparatorLabSliders() override;

    // Redraws the whole view from an empty scene; may be called again at any time.
    void setValues(const QString& title, const QString& label, float dL, float da, float db);

    // Scene x of a value's pointer: the value limited to +-25, three pixels a unit, truncated.
    static int pointerX(float value);

    static constexpr int Width = 240;
    static constexpr int Height = 122;
    static constexpr float Range = 25.0f;

private:
    QGraphicsScene* m_scene;
};
