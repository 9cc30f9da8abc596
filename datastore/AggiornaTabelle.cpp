/*
 * Copies records between data sets by field name, and uses that to rewrite stored table files in
 * the design held by a memory table. For one file, the old content is loaded into a scratch table,
 * its extra fields are merged into the design, the rows are copied across, and the file is written
 * only after the whole copy succeeded. Archives go through the same steps on unpacked members and
 * are packed again only when a table changed. The design table is shared working state: each
 * upgrade recreates it, and fields gained from one file stay in its definitions for the next.
 */
#include "datastore/AggiornaTabelle.h"

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/SupportDB.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace {

// The engine's text for a unique index that a copied record would break.
constexpr const char* kDuplicateIndex = "Duplicate index value. Operation aborted.";

}  // namespace

// Without emptyFirst the records are added to those the target already has. An exception on the
// way leaves the records posted so far in the target.
int CopyTable(TDataSet& source, TDataSet& target, bool emptyFirst) {
    if (emptyFirst) {
        // A memory table is emptied in one call. For another kind of data set the cast gives null,
        // and the records are deleted from the front until none is left.
        if (auto* mem = dynamic_cast<TvekCustomMemTable*>(&target)) {
            mem->EmptyTable();
        } else {
            while (!target.IsEmpty()) {
                target.First();
                target.Delete();
            }
        }
    }
    // The position is noted before First and Next move the source's cursor, so that Restore can
    // bring the caller back to its record.
    TKeepPosition position(source);
    int copied = 0;
    source.First();
    while (!source.Eof()) {
        target.Append();
        CopyFieldsByName(source, target);
        target.Post();
        ++copied;
        source.Next();
    }
    position.Restore();
    return copied;
}

namespace {

// The records of `source` into the emptied `target` by field name; with `blankWhenEmpty` an
// empty source leaves one empty record. With `keepNulls` a null value stays null in the new
// record (an emptied one would no longer read as missing).
void CopyAllByName(TDataSet& source, TvekCustomMemTable& target, bool blankWhenEmpty,
                   bool keepNulls = false) {
    TKeepPosition position(source);
    target.EmptyTable();
    target.First();
    source.First();
    while (!source.Eof()) {
        target.Append();
        if (keepNulls)
            CopyFieldsByNameSkipNulls(source, target);
        else
            CopyFieldsByName(source, target);
        target.Post();
        source.Next();
    }
    if (blankWhenEmpty && target.IsEmpty()) {
        target.Append();
        target.Post();
    }
    position.Restore();
}

}  // namespace

bool CopyTableByFieldName(TDataSet& source, TvekCustomMemTable& target) {
    // The result is true whenever the call returns; a failed copy leaves as an exception.
    CopyAllByName(source, target, true);
    return true;
}

// Only the name, type, size and required flag of each field are carried over. Index definitions
// are not copied, so the new table does not enforce the source's unique indexes.
std::unique_ptr<TvekMemTable> CreateTableLikeExcept(const TDataSet& dataSet,
                                                    const TStringList* leaveOut) {
    auto table = std::make_unique<TvekMemTable>();
    const TFieldDefs& defs = dataSet.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        if (leaveOut != nullptr && leaveOut->IndexOf(defs[i].Name) >= 0) continue;
        table->FieldDefs().Add(defs[i].Name, defs[i].DataType, defs[i].Size, defs[i].Required);
    }
    table->CreateTable();
    return table;
}

std::unique_ptr<TvekMemTable> CreateTableLike(const TDataSet& dataSet) {
    return CreateTableLikeExcept(dataSet, nullptr);
}

// Changes definitions only, so the caller closes the table before and creates it again after. With
// old fields Codice and Note and a table having Codice and Prezzo, Note is added at the end and
// the result is 1.
int IntegraCampiVecchi(const TDataSet& oldDataSet, TvekCustomMemTable& table) {
    int added = 0;
    const TFieldDefs& old = oldDataSet.FieldDefs();
    for (int i = 0; i < old.Count(); ++i) {
        if (table.FieldDefs().IndexOf(old[i].Name) >= 0) continue;
        try {
            // The count rises only after Add has returned, so a definition that was refused does
            // not count as a change.
            table.FieldDefs().Add(old[i].Name, old[i].DataType, old[i].Size, old[i].Required);
            ++added;
        } catch (const Exception& e) {
            ReportCaught(e, "", "IntegraCampiVecchi", 1);
        }
    }
    return added;
}

bool UpgradeTableFile(TvekCustomMemTable& table, const std::string& path,
                      TvekStreamFormatInterface& format, bool) {
    if (!FileExists(path)) return false;
    TvekMemTable scratch;
    // The whole file is read before the design table is touched, so an unreadable file throws
    // while that table is still as it was.
    scratch.LoadFromFileViaFormat(path, &format);

    table.Close();
    const int added = IntegraCampiVecchi(scratch, table);
    table.CreateTable();
    table.Open();

    // The loop checks that each design field is in the file with equal type and size. The other
    // direction is covered by the count, since a file field unknown to the design has just been
    // added. A design size of 20 against a stored 10 is enough to rewrite the file; a different
    // required flag is not.
    bool same = added == 0;
    for (int i = 0; same && i < table.FieldDefs().Count(); ++i) {
        const TFieldDef& def = table.FieldDefs()[i];
        const TFieldDef* stored = scratch.FieldDefs().Find(def.Name);
        same = stored != nullptr && stored->DataType == def.DataType && stored->Size == def.Size;
    }
    if (same) return false;

    try {
        // An empty stored table stays empty in its new design, and a value the older version
        // never set stays unset: the later stages tell those rows by it (a null price list
        // becomes "Standard").
        CopyAllByName(scratch, table, false, true);
    } catch (const EMemTableError& e) {
        // The case is recognised by the message text, so the constant must match the engine's
        // wording exactly. It only decides whether the message box is shown, as the exception is
        // thrown again either way.
        if (e.Message() == kDuplicateIndex) {
            MsgErrorParams("MsgErr.ImportOldDuplicateIndex",
                           "E' stato rilevato un indice duplicato nella tabella '{0}'. Sarà "
                           "necessario correggere il duplicato nella tabella originale.",
                           {FileNameWithoutExt(path)});
        }
        // A partial copy must never replace the stored table.
        throw;
    }
    table.SaveToFileViaFormat(path, &format);
    return true;
}

// Fields gained from one file remain in the table's definitions, so a later file that lacks them
// is rewritten with them too. An exception from one file ends the loop and the remaining files are
// not visited.
void UpgradeTableFiles(const std::string& mask, TvekCustomMemTable& table,
                       TvekStreamFormatInterface& format, bool unused) {
    const TStringList files = ListFilePaths(mask);
    for (int i = 0; i < files.Count(); ++i) UpgradeTableFile(table, files[i], format, unused);
}

int UpgradeArchiveTables(const std::string& mask, const std::string& folder,
                         const std::vector<TArchiveTable>& tables,
                         TvekStreamFormatInterface& format, bool unused,
                         const std::string& sampleFolder) {
    (void)folder;  // the listed paths already lie in it
    TStringList messages;
    const TStringList archives = ListFilePaths(mask);
    int opened = 0;
    for (int a = 0; a < archives.Count(); ++a) {
        const std::string& archive = archives[a];
        // Files left from the previous archive are removed first. Otherwise an archive lacking one
        // of the members would be given the table of another document.
        for (const TArchiveTable& t : tables) DeleteFile(t.path);
        try {
            // Only the listed members come out, each to the path the caller chose.
            TUnZip unzip;
            unzip.Overwrite = true;
            unzip.Open(archive);
            for (const TArchiveTable& t : tables) {
                const std::string member = ExtractFileName(t.path);
                // A member the archive does not have is passed over. Its path then does not exist,
                // and UpgradeTableFile answers false for it.
                if (unzip.IndexOf(member) >= 0) unzip.ExtractToFile(member, t.path);
            }
        } catch (const Exception&) {
            messages.Add("Impossibile aprire il file '" + archive + "'.");
            // Extraction may have failed after some members were already written, so those are
            // removed. The archive is not counted as opened.
            for (const TArchiveTable& t : tables) DeleteFile(t.path);
            continue;
        }

        bool changed = false;
        for (const TArchiveTable& t : tables) {
            try {
                if (UpgradeTableFile(*t.table, t.path, format, unused)) {
                    // Set before the sample is written, so that a failure while saving the sample
                    // does not stop the upgraded table from being packed.
                    changed = true;
                    if (a == 0 && !sampleFolder.empty()) {
                        ForceDirectories(sampleFolder);
                        // The table still holds the document's rows after the upgrade. They can be
                        // dropped here because the upgraded file has already been saved; emptying
                        // it earlier would lose them.
                        t.table->EmptyTable();
                        t.table->SaveToFileViaFormat(
                            PathJoin(sampleFolder, ExtractFileName(t.path)), &format);
                    }
                }
            } catch (const Exception&) {
                messages.Add("Errore importando il file '" + t.path + "'.");
            }
        }

        if (changed) {
            try {
                // A new archive renamed over the old one: a failure keeps the old archive.
                TZip zip;
                zip.FileName = archive;
                zip.Overwrite = true;
                // Tables that needed no change are added as well, because the new archive is built
                // from the listed files alone.
                for (const TArchiveTable& t : tables) zip.AddFile(t.path, ExtractFileName(t.path));
                zip.Save();
            } catch (const Exception&) {
                messages.Add("Impossibile chiudere il file '" + archive + "'.");
            }
        }
        for (const TArchiveTable& t : tables) DeleteFile(t.path);
        // Counts each archive that was unpacked, also when nothing changed or a later step added a
        // message.
        ++opened;
    }
    messages.SaveToFile(PathJoin(UserAppSubDir("logs"), "import.err"));
    return opened;
}
