// The cell pictures of the document lists: six state pictures (0 paid, 1 not paid, 2 e-invoice
// "KO", 3 e-invoice in another state, 4 e-invoice "OK", 5 e-invoice without an outcome yet)
// drawn centred in the columns Pagato and Elettronica, and the flat tick of the Selezione
// column. Other columns are drawn as the grid draws them.
#pragma once

#include <string>

#include <QPixmap>
#include <QStyledItemDelegate>

class TDataSetModel;

// The picture of an index 0..5 (drawn once per run).
const QPixmap& ImmagineStato(int indice);
// The picture index of an e-invoice state; -1 for a document that is not an e-invoice.
int IndiceImmagineElettronica(bool elettronica, const std::string& avanzamento);

class TDelegatoElenco : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDelegatoElenco(TDataSetModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TDataSetModel& model_;
};
