#pragma once

#include <QPushButton>

class QLabel;
class QCheckBox;
class QIcon;

// The tile of one case in the list of cases in progress: state icon, case number, description
// and the "Comparer" box. The case id lives, as decimal text, in the accessible description
// (and, written by the list, in the accessible name, by which the window finds the tile).
class FicheButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FicheButton(bool compareEnabled);
    ~FicheButton() override;

    // Tile size in the list.
    static constexpr int WIDTH = 250;
    static constexpr int HEIGHT = 130;
    static constexpr uint NO_ID = 4294967295u;

    void setFicheId(uint id);
    uint getFicheId() const;
    // These write into the tile's labels; the push button's own text and icon stay empty.
    void setText(const QString& text);
    void setDescription(const QString& text);
    void setIcon(const QIcon& icon);
    bool isCompareChecked() const;
    void setCompareChecked(bool checked);
    // Colours the tile by the case's progress state (its style sheet, which also gives the
    // texts their face); for state 1 the compare box is enabled unless the order waits for a
    // lab user.
    void setAvancement(int avancement, bool waiting);

    QLabel* iconLabel() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    QCheckBox* compareBox() const { return m_compare; }

signals:
    void sendId(uint idFiche);
    void compareToggled(FicheButton* buttonChecked);

public slots:
    void signalActivator();

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
    QCheckBox* m_compare;
};
