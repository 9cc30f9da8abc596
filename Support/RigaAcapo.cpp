/*
 * Arranges items in wrapping rows with one routine, Disponi, that serves both for measuring and
 * for placing. Because heightForWidth and setGeometry share it, the height announced to Qt for a
 * width is the height the items then take. The list voci_ holds the items in display order, and
 * hidden ones, which report themselves empty, take neither room nor spacing.
 */
#include "Support/RigaAcapo.h"

#include <QWidget>
#include <algorithm>

TRigaAcapo::TRigaAcapo(QWidget* parent, int spaziatura)
    : QLayout(parent), spaziatura_(spaziatura) {}

// takeAt gives null once the list is empty, which ends the loop. Deleting an item leaves its
// widget alone, since that belongs to its parent.
TRigaAcapo::~TRigaAcapo() {
    while (QLayoutItem* voce = takeAt(0)) delete voce;
}

void TRigaAcapo::insertWidget(int indice, QWidget* widget) {
    // Gives the widget the parent this layout manages; an item alone would not make it a child
    // there.
    addChildWidget(widget);
    auto* voce = new QWidgetItem(widget);
    if (indice < 0 || indice > voci_.size()) indice = static_cast<int>(voci_.size());
    voci_.insert(indice, voce);
    // Tells Qt that earlier measurements no longer hold.
    invalidate();
}

void TRigaAcapo::addItem(QLayoutItem* item) {
    voci_.append(item);
}

int TRigaAcapo::count() const {
    return static_cast<int>(voci_.size());
}

QLayoutItem* TRigaAcapo::itemAt(int indice) const {
    // Qt walks a layout by index until it gets null, so an index out of range must be answered,
    // not asserted.
    return indice >= 0 && indice < voci_.size() ? voci_.at(indice) : nullptr;
}

QLayoutItem* TRigaAcapo::takeAt(int indice) {
    return indice >= 0 && indice < voci_.size() ? voci_.takeAt(indice) : nullptr;
}

Qt::Orientations TRigaAcapo::expandingDirections() const {
    return {};
}

bool TRigaAcapo::hasHeightForWidth() const {
    return true;
}

int TRigaAcapo::heightForWidth(int larghezza) const {
    return Disponi(QRect(0, 0, larghezza, 0), false);
}

QSize TRigaAcapo::minimumSize() const {
    // As narrow as the widest item: the others go on to rows of their own.
    QSize minimo;
    for (const QLayoutItem* voce : voci_)
        if (!voce->isEmpty()) minimo = minimo.expandedTo(voce->minimumSize());
    const QMargins m = contentsMargins();
    return minimo + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TRigaAcapo::sizeHint() const {
    // One row holding everything.
    int larghezza = 0;
    int altezza = 0;
    int visibili = 0;
    for (const QLayoutItem* voce : voci_) {
        if (voce->isEmpty()) continue;
        const QSize s = voce->sizeHint();
        larghezza += s.width();
        altezza = std::max(altezza, s.height());
        ++visibili;
    }
    // Spacing stands between items only: three visible items 50 wide with spacing 2 need 150 + 4 =
    // 154, plus margins.
    if (visibili > 1) larghezza += spaziatura_ * (visibili - 1);
    const QMargins m = contentsMargins();
    return {larghezza + m.left() + m.right(), altezza + m.top() + m.bottom()};
}

void TRigaAcapo::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Disponi(rect, true);
}

int TRigaAcapo::Disponi(const QRect& rect, bool applica) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int destra = area.x() + std::max(area.width(), 0);
    int x = area.x();
    int y = area.y();
    int altezzaRiga = 0;
    for (QLayoutItem* voce : voci_) {
        if (voce->isEmpty()) continue;
        const QSize s = voce->sizeHint();
        int larghezza = std::min(s.width(), area.width());
        // With 100 of width and spacing 2, items of 60 and 50 do not share a row: the second would
        // start at 62 and end at 112. The first test keeps an item wider than the area from
        // opening another row when it already starts one.
        if (x > area.x() && x + larghezza > destra) {
            // A new row.
            x = area.x();
            y += altezzaRiga + spaziatura_;
            altezzaRiga = 0;
        }
        // An item that wraps takes what is left of its row.
        if (voce->hasHeightForWidth()) larghezza = std::min(s.width(), destra - x);
        // Applied last so that the minimum wins over the space left, even if the item then sticks
        // out on the right.
        larghezza = std::max(larghezza, voce->minimumSize().width());
        const int altezza =
            voce->hasHeightForWidth() ? voce->heightForWidth(larghezza) : s.height();
        if (applica) voce->setGeometry(QRect(x, y, larghezza, altezza));
        x += larghezza + spaziatura_;
        altezzaRiga = std::max(altezzaRiga, altezza);
    }
    const QMargins m = contentsMargins();
    // y already includes the top margin, so only the bottom one is added.
    return y + altezzaRiga - rect.y() + m.bottom();
}
