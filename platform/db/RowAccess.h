// Random access to the rows a data set's cursor visits, for views that read on demand (the table
// model of grids): how many rows there are, the row at a position and its field values, and the
// row-level changes since a view last looked. A data set offers it through TDataSet::RowAccess;
// one without it is read by walking its cursor.
//
// Positions count the rows the cursor would visit, in the current order, with filters, ranges and
// master-detail links applied. Reading never moves the cursor, never posts an edit and sends no
// notice.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct TRowChange {
    enum Kind : std::uint8_t {
        // Anything that is not one of the row changes below: read the whole set again.
        Reset,
        // A row appeared at `to`.
        Inserted,
        // The row at `from` went away.
        Removed,
        // The row at `from` moved to `to` (`to` counted after the row left `from`).
        Moved,
        // The row at `from` stayed in place with new values.
        Changed
    };
    Kind kind = Reset;
    int from = -1;
    int to = -1;
};

class TRowAccess {
public:
    virtual ~TRowAccess() = default;

    // The rows the cursor visits now.
    virtual int RowCount() = 0;
    // Runs `read` with the data set's fields showing the row at `position` (the cursor and the
    // active record stay); false when there is no such row.
    virtual bool ReadRow(int position, const std::function<void()>& read) = 0;
    // The position of the cursor's record, -1 when it shows none.
    virtual int CursorRow() = 0;

    // The number of the latest change; a view keeps it and later asks for what came after.
    virtual std::uint64_t LastChange() const = 0;
    // Appends the changes after `since` in order; false when they are no longer known (the view
    // reads everything again).
    virtual bool ChangesSince(std::uint64_t since, std::vector<TRowChange>& changes) const = 0;
};
