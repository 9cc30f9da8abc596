/*
 * Unpacks chosen files from a ZIP archive and packs files into one. Both functions turn any
 * standard exception into an error report, an optional message box and a false result, so callers
 * have only the return value to check.
 */
#include "Support/ArchiviZip.h"

#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace {

// Brings both exception families to one text form: the program's own message is taken as it is,
// any other is converted from UTF-8. The report points at the exception, which lives only until
// the catch block ends.
void ReportHelperFailure(const std::exception& e, const char* function) {
    TErrorInfo error;
    error.message = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                       : Cp1252::FromUtf8(e.what());
    error.functionName = function;
    error.sourceFile = "Supporto";
    error.object = &e;
    error.level = 1;
    ReportException(error);
}

}  // namespace

bool EstraiFiles(std::string_view archive, const TStringList& files, std::string_view folder,
                 bool showErrorBox) {
    try {
        // Old copies go before the archive is opened, so they are gone even if opening fails.
        for (int i = 0; i < files.Count(); ++i) DeleteFile(files[i]);
        TUnZip unzip;
        unzip.Overwrite = true;
        unzip.Open(archive);
        const std::string target = IncludeTrailingPathDelimiter(NormalizePath(folder));
        ForceDirectories(target);
        for (const TZipEntry& entry : unzip.Entries()) {
            // Only the files asked for, and only plain names: nothing may land elsewhere.
            if (!IsSafeMemberName(entry.Name) ||
                entry.Name.find_first_of("/\\") != std::string::npos)
                continue;
            bool expected = false;
            // Only the file name part of a listed path is compared, ignoring case. A listed file
            // the archive lacks does not make the result false.
            for (int i = 0; i < files.Count() && !expected; ++i)
                expected = SameText(ExtractFileName(NormalizePath(files[i])), entry.Name);
            if (expected) unzip.ExtractToFolder(entry.Name, target);
        }
        return true;
    } catch (const std::exception& e) {
        ReportHelperFailure(e, "EstraiFiles");
        if (showErrorBox)
            MsgError("MsgErr.CantUnzip", "Errore estrazione: impossibile estrarre il file.");
        return false;
    }
}

bool ComprimiFiles(std::string_view archive, const TStringList& files, std::string_view,
                   bool deleteFiles, bool showErrorBox) {
    try {
        TZip zip;
        zip.FileName = std::string(archive);
        zip.Overwrite = true;
        for (int i = 0; i < files.Count(); ++i) zip.AddFile(files[i]);
        zip.Save();
        // Reached only when Save did not throw, so a failed archive never costs the source files.
        if (deleteFiles)
            for (int i = 0; i < files.Count(); ++i) DeleteFile(files[i]);
        return true;
    } catch (const std::exception& e) {
        ReportHelperFailure(e, "ComprimiFiles");
        if (showErrorBox)
            MsgError("MsgErr.CantZip", "Errore compressione: impossibile comprimere il file.");
        return false;
    }
}
