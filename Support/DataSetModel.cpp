#include "Support/DataSetModel.h"

#include <set>

#include "platform/base/Codec.h"

namespace {

// Data sets whose notices every model ignores while one of them takes a snapshot.
std::multiset<const TDataSet*>& Walking() {
    static std::multiset<const TDataSet*> walking;
    return walking;
}

bool IsWalking(const TDataSet* ds) {
    return Walking().count(ds) > 0;
}

class WalkGuard {
public:
    explicit WalkGuard(TDataSet& ds) : ds_(ds), it_(Walking().insert(&ds)) {
        ds_.DisableControls();
    }
    ~WalkGuard() {
        ds_.EnableControls();  // its notice arrives while the data set is still marked
        Walking().erase(it_);
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    TDataSet& ds_;
    std::multiset<const TDataSet*>::iterator it_;
};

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
            return QVariant(Q(field.AsString()));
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
    void DataSetChanged() override { Changed(); }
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
    requested_ = std::move(columns);
    Rebuild();
}

void TDataSetModel::ReadRow(const TDataSet&, std::vector<TField*>& fields, int row) {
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

void TDataSetModel::Rebuild() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (ds != nullptr && ds->State() != TDataSetState::dsBrowse) {
        // Never move a data set that is being edited; show the edit in place.
        RefreshCurrentRow();
        return;
    }
    beginResetModel();
    columns_.clear();
    alignments_.clear();
    texts_.clear();
    values_.clear();
    rows_ = 0;
    current_ = -1;
    if (ds != nullptr) {
        std::vector<TField*> fields;
        if (requested_.empty()) {
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField* f = ds->Fields()[i];
                if (!f->Visible) continue;
                columns_.push_back({f->FieldName(), f->DisplayLabel(), 0});
                fields.push_back(f);
            }
        } else {
            for (const Column& c : requested_) {
                TField* f = ds->FindField(c.fieldName);
                Column col = c;
                if (col.title.empty() && f != nullptr) col.title = f->DisplayLabel();
                columns_.push_back(col);
                fields.push_back(f);
            }
        }
        for (TField* f : fields) alignments_.push_back(AlignmentOf(f));

        if (!ds->IsEmpty()) {
            WalkGuard guard(*ds);
            // The walk must leave the cursor exactly as it was, end-of-data flags included:
            // a loop that has just reached the end must still see it.
            const bool wasBof = ds->Bof();
            const bool wasEof = ds->Eof();
            const TBookmark here = ds->GetBookmark();
            const int reserve = ds->RecordCount();
            if (reserve > 0) {
                texts_.reserve(static_cast<std::size_t>(reserve) * columns_.size());
                values_.reserve(static_cast<std::size_t>(reserve) * columns_.size());
            }
            ds->First();
            while (!ds->Eof()) {
                texts_.resize(texts_.size() + columns_.size());
                values_.resize(values_.size() + columns_.size());
                ReadRow(*ds, fields, rows_);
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
            current_ = recNo >= 1 && recNo <= rows_ ? recNo - 1 : -1;
        }
    }
    endResetModel();
    emit currentRowChanged(current_);
}

void TDataSetModel::RefreshCurrentRow() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (ds == nullptr || current_ < 0 || current_ >= rows_ || columns_.empty()) return;
    // A record being inserted is not in the snapshot yet: leave the rows alone until it is posted.
    if (ds->State() == TDataSetState::dsInsert) return;
    std::vector<TField*> fields;
    for (const Column& c : columns_) fields.push_back(ds->FindField(c.fieldName));
    ReadRow(*ds, fields, current_);
    emit dataChanged(index(current_, 0), index(current_, static_cast<int>(columns_.size()) - 1));
}

void TDataSetModel::Scrolled() {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    const int recNo = ds != nullptr ? ds->RecNo() : -1;
    const int row = recNo >= 1 && recNo <= rows_ ? recNo - 1 : -1;
    if (row != current_) {
        current_ = row;
        emit currentRowChanged(current_);
    }
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ ||
        index.column() >= static_cast<int>(columns_.size()))
        return QVariant();
    const std::size_t cell = static_cast<std::size_t>(index.row()) * columns_.size() +
                             static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return texts_[cell];
        case RawValueRole:
            return values_[cell];
        case Qt::TextAlignmentRole:
            return static_cast<int>(alignments_[static_cast<std::size_t>(index.column())]);
        default:
            return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return Q(c.title);
    if (role == FieldNameRole) return Q(c.fieldName);
    return QVariant();
}
