#pragma once

#include <QImage>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QWidget>

// One-line text that scrolls sideways, with faded edges, when it is wider than the widget.
// After each measurement that starts scrolling the text rests for 32 ticks, then moves left
// by 2 px every 50 ms, repeating itself after the separator.
class ScrollText : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)

public:
    explicit ScrollText(QWidget* parent = nullptr);

    bool isScrolling() const { return scrollEnabled; }
    int scrollPosition() const { return scrollPos; }
    int leftMargin() const { return leftMarginPx; }

public slots:
    QString text() const;
    void setText(QString text);
    QString separator() const;
    void setSeparator(QString separator);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    virtual void timer_timeout();

private:
    void updateText();
    bool needsScrolling() const;

    QString _text;
    QString _separator;
    QStaticText staticText;
    int singleTextWidth = 0;
    QSize wholeTextSize;
    int leftMarginPx = 0;
    bool scrollEnabled = false;
    int scrollPos = 0;
    QImage alphaChannel;
    QImage buffer;
    QTimer timer;
};
