/*
 * Paints the state cells of a document list with small pictures drawn in code. For each cell the
 * delegate asks the model for the column's field name, leaves ordinary columns to the base class
 * and handles four yes/no columns itself. Two of these get a check box from the application style.
 * For the other two the value becomes a picture index, which selects a pixmap from one set built
 * on first use. The index choice and the drawing switch have to agree on the numbering.
 */
#include "archive/ImmaginiElenco.h"

#include <array>

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "Support/DataSetModel.h"
#include "platform/base/Codec.h"
#include "platform/db/DataSet.h"
#include "platform/db/RowAccess.h"

namespace {

QPixmap Disegna(int indice) {
    QPixmap p(14, 14);
    // A new QPixmap has undefined contents, so it must be cleared before the painter starts.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (indice) {
        case 0: {  // paid: a green tick
            g.setPen(QPen(QColor(0, 140, 0), 2.4));
            g.drawPolyline(QPolygonF({QPointF(2, 7.5), QPointF(5.5, 11), QPointF(12, 3)}));
            break;
        }
        case 1: {  // not paid: a red cross
            g.setPen(QPen(QColor(200, 0, 0), 2.2));
            g.drawLine(QPointF(3, 3), QPointF(11, 11));
            g.drawLine(QPointF(11, 3), QPointF(3, 11));
            break;
        }
        default: {  // e-invoice states: a dot of the state's colour
            static const QColor colori[] = {QColor(210, 0, 0), QColor(230, 180, 0),
                                            QColor(0, 150, 0), QColor(120, 120, 120)};
            g.setPen(QPen(Qt::black, 1));
            // The dots start at index 2, so index 4 reads colori[2], the green. Only 2 to 5 are
            // valid here.
            g.setBrush(colori[indice - 2]);
            g.drawEllipse(QRectF(2, 2, 10, 10));
            break;
        }
    }
    return p;
}

}  // namespace

const QPixmap& ImmagineStato(int indice) {
    // Built on the first call, because a QPixmap needs the running GUI application. The reference
    // returned stays valid afterwards.
    static const std::array<QPixmap, 6> immagini = [] {
        std::array<QPixmap, 6> a;
        for (int i = 0; i < 6; ++i) a[static_cast<std::size_t>(i)] = Disegna(i);
        return a;
    }();
    // at() throws on an index outside 0 to 5. A -1 becomes a huge unsigned value and throws too,
    // so callers test for it first.
    return immagini.at(static_cast<std::size_t>(indice));
}

int IndiceImmagineElettronica(bool elettronica, const std::string& avanzamento) {
    if (!elettronica) return -1;
    if (avanzamento.empty()) return 5;
    if (avanzamento == "KO") return 2;
    if (avanzamento == "OK") return 4;
    return 3;
}

TDelegatoElenco::TDelegatoElenco(TDataSetModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void TDelegatoElenco::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Columns are recognised by field name, so the drawing does not depend on their position.
    const std::string campo = S(
        model_.headerData(index.column(), Qt::Horizontal, TDataSetModel::FieldNameRole).toString());
    if (campo != "Pagato" && campo != "Elettronica" && campo != "Selezione" &&
        campo != "OpposizioneTS") {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool vero = model_.data(index, TDataSetModel::RawValueRole).toBool();
    const bool selezionata = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selezionata && campo != "Selezione" ? option.palette.highlight()
                                                                       : option.palette.base());
    if (campo == "Selezione" || campo == "OpposizioneTS") {
        QStyleOptionButton spunta;
        spunta.rect = option.rect.adjusted(3, 2, -2, -2);
        // A square box in the middle of a wider column.
        if (spunta.rect.width() > spunta.rect.height()) {
            // For a cell 60 by 20 at the origin, the adjusted area is 55 by 16 with its centre at
            // x 30, so the box is 16 wide and starts at x 22.
            const int lato = spunta.rect.height();
            spunta.rect = QRect(spunta.rect.center().x() - lato / 2, spunta.rect.y(), lato, lato);
        }
        spunta.state = QStyle::State_Enabled | (vero ? QStyle::State_On : QStyle::State_Off);
        spunta.features = QStyleOptionButton::Flat;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &spunta, painter);
        return;
    }
    int immagine = vero ? 0 : 1;
    if (campo == "Elettronica") {
        std::string avanzamento;
        TDataSet* ds = model_.DataSet();
        // The outcome is read from the row being painted. Without a dataset, row access or the
        // field it stays empty, and an e-invoice then gets picture 5.
        if (vero && ds != nullptr) {
            if (TRowAccess* righe = ds->RowAccess())
                righe->ReadRow(index.row(), [&] {
                    if (TField* f = ds->FindField("Avanzamento")) avanzamento = f->AsString();
                });
        }
        immagine = IndiceImmagineElettronica(vero, avanzamento);
    }
    // The background is already filled, so a document that is not an e-invoice shows an empty
    // cell.
    if (immagine < 0) return;
    const QPixmap& p = ImmagineStato(immagine);
    const QPoint angolo(option.rect.x() + (option.rect.width() - ImmagineStato(0).width()) / 2,
                        option.rect.y() + (option.rect.height() - ImmagineStato(0).height()) / 2);
    painter->drawPixmap(angolo, p);
}
