// A row of widgets that wraps: the widgets stand left to right in their order and go on to a
// new row where the width runs out, so a tool bar fits any window at least as wide as its widest
// widget. A widget that itself wraps (a row of these inside another) takes the width left in
// its row and is as tall as that width makes it.
//
// The layout owns its items, as every QLayout does; main thread only.
#pragma once

#include <QLayout>
#include <QList>

class TRigaAcapo : public QLayout {
public:
    explicit TRigaAcapo(QWidget* parent = nullptr, int spaziatura = 2);
    ~TRigaAcapo() override;

    // Puts the widget at `indice` of the row (past the end: last).
    void insertWidget(int indice, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int indice) const override;
    QLayoutItem* takeAt(int indice) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int larghezza) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures when `applica` is false); the height used.
    int Disponi(const QRect& rect, bool applica) const;
    QList<QLayoutItem*> voci_;
    int spaziatura_;
};
