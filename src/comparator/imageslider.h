#pragma once

#include <QImage>
#include <QLabel>

// Two pictures of equal size side by side: the left one left of a split line that the user
// drags with the left mouse button, the right one from the line on.
class ImageSlider : public QLabel
{
    Q_OBJECT
public:
    explicit ImageSlider(QWidget* parent = nullptr);
    ~ImageSlider() override;

    // Stores both pictures when their sizes are equal and shows the split at the middle of the
    // widget; otherwise shows an error text and keeps the pictures it had.
    void setImages(const QImage& left, const QImage& right);
    // Shows the split at widget position x.
    void mix(int x);

    static const char* const SizeErrorText;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void follow(QMouseEvent* event);

    QImage m_left;
    QImage m_right;
};
