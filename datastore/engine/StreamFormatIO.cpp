/*
 * Runs a stream format's save or load between its Before and After steps while the format holds
 * the target stream. The stream calls pass the caller's stream on; the file calls supply their
 * own, a memory buffer for saving and the opened file for loading, and then take the same path.
 * Null formats are refused before any of these steps begins.
 */
#include "datastore/engine/StreamFormatIO.h"

#include "datastore/engine/StreamFormatErrors.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {

TvekCustomStreamFormat& Need(TvekCustomStreamFormat* format) {
    if (format == nullptr) throw EMemTableError("No format specified.");
    return *format;
}

// Runs the After step in every case; when the operation already failed, that failure wins.
template <typename Run, typename After>
void Guarded(TvekCustomStreamFormat& format, TStream& stream, Run run, After after) {
    // The stream stays set until the After step has ended, so AfterSave and AfterLoad can still
    // use it.
    format.SetTargetStream(&stream);
    try {
        run();
    } catch (...) {
        // An exception leaving this handler would replace the first one; swallowing it here lets
        // the bare throw below rethrow the original.
        try {
            after();
        } catch (...) {
            // The first failure is the one to report.
        }
        format.SetTargetStream(nullptr);
        throw;
    }
    // Kept outside the first try block, so a failing After step is reported but not run a second
    // time.
    try {
        after();
    } catch (...) {
        format.SetTargetStream(nullptr);
        throw;
    }
    format.SetTargetStream(nullptr);
}

void CheckOpen(TvekFormatTable& table) {
    if (!table.IsOpen()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

}  // namespace

void InternalSaveToStreamViaFormat(TvekFormatTable& table, TStream& stream,
                                   TvekCustomStreamFormat* format) {
    TvekCustomStreamFormat& f = Need(format);
    Guarded(
        f, stream,
        [&] {
            // A throw from BeforeSave also leads to AfterSave, which must therefore cope with a
            // save that has hardly begun.
            f.BeforeSave(table);
            f.Save(table);
        },
        [&] { f.AfterSave(table); });
}

void InternalLoadFromStreamViaFormat(TvekFormatTable& table, TStream& stream,
                                     TvekCustomStreamFormat* format) {
    TvekCustomStreamFormat& f = Need(format);
    Guarded(
        f, stream,
        [&] {
            f.BeforeLoad(table);
            f.Load(table);
        },
        [&] { f.AfterLoad(table); });
}

void SaveToStreamViaFormat(TvekFormatTable& table, TStream& stream,
                           TvekCustomStreamFormat* format) {
    CheckOpen(table);
    InternalSaveToStreamViaFormat(table, stream, format);
}

void LoadFromStreamViaFormat(TvekFormatTable& table, TStream& stream,
                             TvekCustomStreamFormat* format) {
    // There is no open check as in saving: a format may replace the structure and open the table
    // itself during the load.
    InternalLoadFromStreamViaFormat(table, stream, format);
}

void SaveToFileViaFormat(TvekFormatTable& table, std::string_view fileName,
                         TvekCustomStreamFormat* format) {
    CheckOpen(table);
    // Must come before the next line, which reads through the pointer.
    Need(format);
    TMemoryStream bytes;
    if (format->sfAppend.Contains(sfSaveAppend) && FileExists(fileName)) {
        bytes.LoadFromFile(fileName);
        // The format writes from the current position: 100 old bytes and 40 new ones give a file
        // of 140.
        bytes.Seek(0, TSeekOrigin::soEnd);
    }
    InternalSaveToStreamViaFormat(table, bytes, format);
    // Reached only when the save and AfterSave both returned, so a failed save leaves the old file
    // as it was.
    WriteFileAtomically(fileName, bytes.Bytes());
}

void LoadFromFileViaFormat(TvekFormatTable& table, std::string_view fileName,
                           TvekCustomStreamFormat* format) {
    // Read piece by piece as the format asks: a large table never has the whole file's bytes
    // in memory beside its rows.
    TFileStream file(fileName, fmOpenRead);
    InternalLoadFromStreamViaFormat(table, file, format);
}
