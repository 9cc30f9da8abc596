// The one table model over a data set: grids, the table viewer and table exports read a data
// set through it. It follows a TDataSource like any bound control; the data source's notices
// drive it.
//
// A data set with random access (TDataSet::RowAccess, the in-memory table) is read on demand:
// the model keeps only the row count and reads a cell when a view asks for it, so a grid over
// tens of thousands of rows costs the rows on screen. After a notice it asks the data set for
// the row changes since it last looked: one inserted, removed, moved or changed row becomes the
// row-level signal, anything else a reset (which costs the row count). The record being edited
// shows its edit in place; a record being inserted shows once it is posted.
//
// A data set without random access is read by walking its cursor once per reset into a snapshot
// of the cells (display text and raw value), in browse state only: a data set being edited is
// never moved (moving would post the edit), its current row is refreshed in place and the next
// notice in browse state rebuilds. While a snapshot walks a data set, every model ignores that
// data set's notices, so two models on one data set do not keep resetting each other.
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The field's value itself: QString, qlonglong, double (dates as day numbers), bool, or an
    // invalid QVariant for null.
    static constexpr int RawValueRole = Qt::UserRole + 1;
    // The field name of a column (header data).
    static constexpr int FieldNameRole = Qt::UserRole + 2;

    struct Column {
        std::string fieldName;
        // Empty: the field's display label.
        std::string title;
        // Pixels; 0 leaves the view's width.
        int width = 0;
    };

    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;
    TDataSet* DataSet() const;

    // Explicit columns; none means every visible field, in field order.
    void SetColumns(std::vector<Column> columns);
    // The columns in use (after the last reset).
    const std::vector<Column>& Columns() const { return columns_; }
    // The data set's current record as a row, -1 when there is none.
    int CurrentRow() const { return current_; }
    // True while a row change is being announced: a view's current index moving then (its row
    // removed) is the model's doing, not the user's choice of a row.
    bool ChangingRows() const { return isAnnouncing_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    class Link;
    friend class Link;

    void Rebuild();
    void RefreshCurrentRow();
    void Scrolled();
    void ReadRow(const TDataSet& ds, std::vector<TField*>& fields, int row);
    // Applies the data set's row changes since the last look (random access only).
    void Update();
    bool ApplyChange(const TRowChange& change);
    void SetCurrent(int row);
    // The data set's row behind a model row, while a change is being announced.
    int SourceRow(int row) const;
    QVariant Cell(int row, int column, int role) const;
    TRowAccess* Access() const;

    std::unique_ptr<Link> link_;
    std::vector<Column> requested_;
    std::vector<Column> columns_;
    std::vector<Qt::Alignment> alignments_;
    std::vector<TField*> fields_;   // per column (null for a missing field)
    std::vector<QString> texts_;    // rows x columns (snapshot only)
    std::vector<QVariant> values_;  // rows x columns (snapshot only)
    bool onDemand_ = false;
    std::uint64_t seen_ = 0;  // the data set's last change this model has seen
    TRowChange announcing_;   // the change between its begin and end signals
    bool isAnnouncing_ = false;
    int rows_ = 0;
    int current_ = -1;
};
