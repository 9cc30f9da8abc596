/*
 * Serves a data set to Qt views in one of two ways, chosen by Rebuild at each reset: from flat
 * arrays filled by walking the cursor, or by reading cells through TRowAccess when a view asks.
 * Link turns the data source's notices into Rebuild, Update, Scrolled or RefreshCurrentRow, which
 * keep rows_, current_ and the columns in step with what the views were told. The set behind
 * Walking() is shared by all models, so notices raised by one model's walk are dropped by every
 * Link. Update depends on the seen_ value that Rebuild or an earlier Update left.
 */
#include "Support/DataSetModel.h"

#include <set>

#include "platform/base/Codec.h"

namespace {

// Data sets whose notices every model ignores while one of them takes a snapshot.
std::multiset<const TDataSet*>& Walking() {
    // A multiset lets two guards on one data set hold an entry each, so the data set stays marked
    // until the last of them ends.
    static std::multiset<const TDataSet*> walking;
    return walking;
}

bool IsWalking(const TDataSet* ds) {
    return Walking().count(ds) > 0;
}

class WalkGuard {
public:
    // The mark is set in the initialiser list, before DisableControls, so a notice raised by that
    // call is already ignored.
    explicit WalkGuard(TDataSet& ds) : ds_(ds), it_(Walking().insert(&ds)) {
        ds_.DisableControls();
    }
    ~WalkGuard() {
        ds_.EnableControls();  // its notice arrives while the data set is still marked
        Walking().erase(it_);
    }
    // A copy would erase the same entry a second time.
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    TDataSet& ds_;
    std::multiset<const TDataSet*>::iterator it_;
};

// Null is tested first, so a null number stays distinct from 0 and a null text from an empty one.
// Dates and times share the floating-point branch: noon of day 45000 comes out as 45000.5.
QVariant RawValue(const TField& field) {
    if (field.IsNull()) return QVariant();
    switch (field.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return QVariant(static_cast<qlonglong>(field.AsLargeInt()));
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftTime:
        case ftDateTime:
            return QVariant(field.AsFloat());
        case ftBoolean:
            return QVariant(field.AsBoolean());
        default:
            return QVariant(Q(field.AsStringView()));
    }
}

Qt::Alignment AlignmentOf(const TField* field) {
    if (field == nullptr) return Qt::AlignLeft | Qt::AlignVCenter;
    switch (field->Alignment) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight | Qt::AlignVCenter;
        case TAlignment::taCenter:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel& model) : model_(model) {}

protected:
    void ActiveChanged() override { Changed(); }
    void DataSetChanged() override {
        if (IsWalking(DataSet())) return;
        // The row changes can be followed only if the last Rebuild set the model up for random
        // access and the data set still offers it; otherwise seen_ means nothing for it and the
        // model starts over.
        if (model_.onDemand_ && model_.Access() != nullptr)
            model_.Update();
        else
            model_.Rebuild();
    }
    void LayoutChanged() override { Changed(); }
    void DataSetScrolled(int) override {
        if (!IsWalking(DataSet())) model_.Scrolled();
    }
    void RecordChanged(TField*) override {
        if (!IsWalking(DataSet())) model_.RefreshCurrentRow();
    }

private:
    void Changed() {
        if (!IsWalking(DataSet())) model_.Rebuild();
    }
    TDataSetModel& model_;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {}

TDataSetModel::~TDataSetModel() {
    // Detached while the other members still exist: link_ is declared first and so destroyed last,
    // and a notice arriving in between would work on vectors already gone.
    link_->SetDataSource(nullptr);
}

void TDataSetModel::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    Rebuild();
}

TDataSource* TDataSetModel::DataSource() const {
    return link_->DataSource();
}

TDataSet* TDataSetModel::DataSet() const {
    return link_->DataSet();
}

void TDataSetModel::SetColumns(std::vector<Column> columns) {
    // The request is kept apart from columns_ because every reset derives the columns from it
    // again. A data set without random access that is being edited keeps its old columns until a
    // later Rebuild in browse state.
    requested_ = std::move(columns);
    Rebuild();
}

void TDataSetModel::ReadRow(const TDataSet&, std::vector<TField*>& fields, int row) {
    // Cells lie row after row: with 4 columns, row 2 starts at 8. The values come from the data
    // set's current record; `row` only says where they are stored, and the arrays must already
    // reach that far.
    const std::size_t base = static_cast<std::size_t>(row) * columns_.size();
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (fields[c] == nullptr) {
            texts_[base + c].clear();
            values_[base + c] = QVariant();
        } else {
            texts_[base + c] = Q(fields[c]->DisplayText());
            values_[base + c] = RawValue(*fields[c]);
        }
    }
}

TRowAccess* TDataSetModel::Access() const {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    return ds != nullptr ? ds->RowAccess() : nullptr;
}

void TDataSetModel::Rebuild() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    TRowAccess* access = ds != nullptr ? ds->RowAccess() : nullptr;
    if (ds != nullptr && access == nullptr && ds->State() != TDataSetState::dsBrowse) {
        // Never move a data set that is being edited; show the edit in place.
        RefreshCurrentRow();
        return;
    }
    // From here to endResetModel the views ask for nothing, so the arrays, the columns and rows_
    // may disagree for a while. Columns are settled before rows because the row arrays are sized
    // by the column count.
    beginResetModel();
    columns_.clear();
    alignments_.clear();
    fields_.clear();
    texts_.clear();
    values_.clear();
    rows_ = 0;
    current_ = -1;
    onDemand_ = access != nullptr;
    if (ds != nullptr) {
        if (requested_.empty()) {
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField* f = ds->Fields()[i];
                if (!f->Visible) continue;
                columns_.push_back({f->FieldName(), f->DisplayLabel(), 0});
                fields_.push_back(f);
            }
        } else {
            for (const Column& c : requested_) {
                // A name with no field keeps its column with a null field, so column numbers stay
                // those of the request and its cells are empty.
                TField* f = ds->FindField(c.fieldName);
                Column col = c;
                if (col.title.empty() && f != nullptr) col.title = f->DisplayLabel();
                columns_.push_back(col);
                fields_.push_back(f);
            }
        }
        for (TField* f : fields_) alignments_.push_back(AlignmentOf(f));

        if (access != nullptr) {
            // Remembering the change number together with the row count lets the next Update ask
            // only for what happened after this state.
            seen_ = access->LastChange();
            rows_ = access->RowCount();
            current_ = access->CursorRow();
        } else if (!ds->IsEmpty()) {
            // Lives until the end of this block, so the walk, the return to the bookmark and the
            // steps past an end all happen while notices are ignored.
            WalkGuard guard(*ds);
            // The walk must leave the cursor exactly as it was, end-of-data flags included:
            // a loop that has just reached the end must still see it.
            const bool wasBof = ds->Bof();
            const bool wasEof = ds->Eof();
            const TBookmark here = ds->GetBookmark();
            // Only a hint for the reservation. The loop counts the rows itself, so a count that is
            // off costs memory or reallocations, not cells.
            const int reserve = ds->RecordCount();
            if (reserve > 0) {
                texts_.reserve(static_cast<std::size_t>(reserve) * columns_.size());
                values_.reserve(static_cast<std::size_t>(reserve) * columns_.size());
            }
            ds->First();
            while (!ds->Eof()) {
                // Room for one more row must exist before ReadRow writes it: with 3 columns and 2
                // rows read, the size goes from 6 to 9 and cells 6 to 8 are filled.
                texts_.resize(texts_.size() + columns_.size());
                values_.resize(values_.size() + columns_.size());
                ReadRow(*ds, fields_, rows_);
                ++rows_;
                ds->Next();
            }
            if (!here.empty()) ds->GotoBookmark(here);
            const int recNo = ds->RecNo();
            // Stepping past an end only sets the flag when the record is that end.
            if (wasEof && recNo == rows_) {
                ds->Next();
            } else if (wasBof && recNo == 1) {
                ds->Prior();
            }
            // Record numbers start at 1 and rows at 0: record 3 of 5 is row 2, while 0 or 6 gives
            // -1.
            current_ = recNo >= 1 && recNo <= rows_ ? recNo - 1 : -1;
        }
    }
    endResetModel();
    // Sent even when the number is the same as before, because a reset makes the views drop their
    // own current index.
    emit currentRowChanged(current_);
}

void TDataSetModel::Update() {
    TRowAccess* access = Access();
    std::vector<TRowChange> changes;
    // Several changes at once are announced as a reset: the data set already shows the last
    // state, so an intermediate one could not be read.
    if (!access->ChangesSince(seen_, changes) || changes.size() > 1 ||
        (changes.size() == 1 && !ApplyChange(changes.front()))) {
        // ApplyChange refuses a change before it sends any signal, so this reset never starts
        // inside a half-announced row change.
        Rebuild();
        return;
    }
    seen_ = access->LastChange();
    // A cross-check: if the announced change does not lead to the data set's real row count, the
    // model has lost track and starts over.
    if (rows_ != access->RowCount()) {
        Rebuild();
        return;
    }
    // During an insert the cursor is on a record that is not a row yet, so the current row stays
    // where it is.
    if (link_->DataSet()->State() != TDataSetState::dsInsert) SetCurrent(access->CursorRow());
}

namespace {

// Where a row stands after the row at `from` moved to `to` (the rows between shift by one).
int MovedRow(int row, int from, int to) {
    if (row < 0) return row;
    if (row == from) return to;
    // For a move from 1 to 4, row 3 becomes 2; for a move from 4 to 1, row 2 becomes 3.
    if (from < row && row <= to) return row - 1;
    if (to <= row && row < from) return row + 1;
    return row;
}

}  // namespace

// The current row follows its own row through a change, as the views' current index does; the
// cursor's row compared with it afterwards then tells whether the views must move to another.
bool TDataSetModel::ApplyChange(const TRowChange& change) {
    const int last = static_cast<int>(columns_.size()) - 1;
    // Views may read cells while the begin signal runs, when they still count rows the old way but
    // the data set already has the new order. The flag makes SourceRow translate for that time; it
    // is cleared before `end`, which brings rows_ and current_ up to date.
    auto announce = [this, &change](auto begin, auto end) {
        announcing_ = change;
        isAnnouncing_ = true;
        begin();
        isAnnouncing_ = false;
        end();
    };
    switch (change.kind) {
        case TRowChange::Inserted:
            // `to` may equal rows_, which appends a row after the last.
            if (change.to < 0 || change.to > rows_) return false;
            announce([&] { beginInsertRows(QModelIndex(), change.to, change.to); },
                     [&] {
                         ++rows_;
                         if (current_ >= change.to) ++current_;
                         endInsertRows();
                     });
            return true;
        case TRowChange::Removed:
            if (change.from < 0 || change.from >= rows_) return false;
            announce([&] { beginRemoveRows(QModelIndex(), change.from, change.from); },
                     [&] {
                         --rows_;
                         // With the current row gone, -1 makes the SetCurrent that follows in
                         // Update announce whichever row the cursor is on now, even if it has the
                         // same number.
                         if (current_ == change.from)
                             current_ = -1;
                         else if (current_ > change.from)
                             --current_;
                         endRemoveRows();
                     });
            return true;
        case TRowChange::Moved:
            if (change.from < 0 || change.from >= rows_ || change.to < 0 || change.to >= rows_)
                return false;
            // Qt refuses a move whose destination is the row's own place, so such a change only
            // repaints the row.
            if (change.from != change.to) {
                // Qt counts the destination before the row leaves its place.
                const int destination = change.to > change.from ? change.to + 1 : change.to;
                // Moving row 2 to 5 passes 6 as the destination; moving row 5 to 2 passes 2.
                announce(
                    [&] {
                        beginMoveRows(QModelIndex(), change.from, change.from, QModelIndex(),
                                      destination);
                    },
                    [&] {
                        current_ = MovedRow(current_, change.from, change.to);
                        endMoveRows();
                    });
            }
            // The move signals say nothing about cell contents, so the row is also repainted in
            // its new place.
            if (last >= 0) emit dataChanged(index(change.to, 0), index(change.to, last));
            return true;
        case TRowChange::Changed:
            if (change.from < 0 || change.from >= rows_) return false;
            if (last >= 0) emit dataChanged(index(change.from, 0), index(change.from, last));
            return true;
        case TRowChange::Reset:
            break;
    }
    return false;
}

// Turns an old row number into the data set's new one. With an insert at 2, row 1 stays 1 and row
// 2 reads 3; with row 2 removed, row 2 gives -1 and row 3 reads 2.
int TDataSetModel::SourceRow(int row) const {
    if (!isAnnouncing_) return row;
    const TRowChange& c = announcing_;
    switch (c.kind) {
        case TRowChange::Inserted:
            return row < c.to ? row : row + 1;
        case TRowChange::Removed:
            return row < c.from ? row : row == c.from ? -1 : row - 1;
        case TRowChange::Moved: {
            if (row == c.from) return c.to;
            // The moved row is taken out of the count, then put back at its new place. For a move
            // from 1 to 3, row 3 becomes 2 and stays there, while row 4 becomes 3 and returns to
            // 4.
            const int without = row > c.from ? row - 1 : row;
            return without >= c.to ? without + 1 : without;
        }
        default:
            return row;
    }
}

void TDataSetModel::SetCurrent(int row) {
    if (row == current_) return;
    current_ = row;
    emit currentRowChanged(current_);
}

void TDataSetModel::RefreshCurrentRow() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (ds == nullptr || current_ < 0 || current_ >= rows_ || columns_.empty()) return;
    // A record being inserted is not among the rows yet: leave them alone until it is posted.
    if (ds->State() == TDataSetState::dsInsert) return;
    // On demand there is no copy to renew: the signal below is enough to make the views read the
    // row again.
    if (!onDemand_) {
        // This can stand in for a Rebuild after a layout change, so the fields are looked up by
        // name again instead of through the pointers in fields_. One no longer found clears its
        // cell.
        std::vector<TField*> fields;
        for (const Column& c : columns_) fields.push_back(ds->FindField(c.fieldName));
        ReadRow(*ds, fields, current_);
    }
    emit dataChanged(index(current_, 0), index(current_, static_cast<int>(columns_.size()) - 1));
}

void TDataSetModel::Scrolled() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (onDemand_) {
        TRowAccess* access = Access();
        if (access != nullptr && ds->State() != TDataSetState::dsInsert)
            SetCurrent(access->CursorRow());
        return;
    }
    const int recNo = ds != nullptr ? ds->RecNo() : -1;
    // A record number outside the rows of the snapshot gives -1, so no wrong row is shown as
    // current.
    SetCurrent(recNo >= 1 && recNo <= rows_ ? recNo - 1 : -1);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    // Table cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ ||
        index.column() >= static_cast<int>(columns_.size()))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(alignments_[static_cast<std::size_t>(index.column())]);
    if (role != Qt::DisplayRole && role != RawValueRole) return QVariant();
    if (onDemand_) return Cell(index.row(), index.column(), role);
    const std::size_t cell = static_cast<std::size_t>(index.row()) * columns_.size() +
                             static_cast<std::size_t>(index.column());
    return role == Qt::DisplayRole ? QVariant(texts_[cell]) : values_[cell];
}

QVariant TDataSetModel::Cell(int row, int column, int role) const {
    TField* field = fields_[static_cast<std::size_t>(column)];
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (field == nullptr || ds == nullptr)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    auto read = [field, role] {
        return role == Qt::DisplayRole ? QVariant(Q(field->DisplayText())) : RawValue(*field);
    };
    const int source = SourceRow(row);
    // The record being edited shows its edit.
    if (!isAnnouncing_ && row == current_ && ds->State() == TDataSetState::dsEdit) return read();
    TRowAccess* access = ds->RowAccess();
    // The field objects are read inside the callback, while ReadRow has them on the wanted row,
    // and the result is carried out in `value`. A row that is gone or cannot be read shows as
    // empty text, or as an invalid raw value.
    QVariant value;
    if (access == nullptr || source < 0 || !access->ReadRow(source, [&] { value = read(); }))
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    return value;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headings go to Qt's default, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return Q(c.title);
    if (role == FieldNameRole) return Q(c.fieldName);
    return QVariant();
}
