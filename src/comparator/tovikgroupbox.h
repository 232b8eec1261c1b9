#pragma once

#include <QWidget>

class QLayout;

// A titled frame of the comparison report: a grey title band over a content area framed in
// the program's blue.
class TovikGroupBox : public QWidget
{
    Q_OBJECT
public:
    // The content widget takes over `layout`.
    TovikGroupBox(const QString& title, QLayout* layout, QWidget* parent = nullptr);
    ~TovikGroupBox() override;

    // Appends to the content layout; the widget expands horizontally on a transparent
    // background (a caller that wants another sets its own style sheet afterwards).
    void addWidget(QWidget* widget);

private:
    QWidget* m_content;
};
