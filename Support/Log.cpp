/*
 * Appends stamped lines to log files. Both TLog writers build the complete bytes first and pass
 * them to Append; TraceLog filters by level and then writes through the one shared TLog.
 */
#include "Support/Log.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Support/Cartelle.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

std::unique_ptr<TLog> traceLog;
int traceLevel = 0;

bool Append(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(SystemPath(path).c_str(), "ab");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes the buffered bytes, so its result counts as well. It stands before "&& ok" so
    // that the file is closed even after a short write.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

std::string Stamp() {
    return DateTimeToStr(Now()) + ": ";
}

}  // namespace

TLog::TLog(std::string_view folder) {
    std::string dir = IncludeTrailingPathDelimiter(NormalizePath(folder));
    if (!DirectoryExists(dir)) ForceDirectories(dir);
    fileName_ = ResolvePath(dir) + (ResolvePath(dir).back() == '/' ? "" : "/") + "Log_" +
                DateToFileNameText(Date()) + ".log";
}

bool TLog::Write(std::string_view text) {
    return Append(fileName_, Stamp() + std::string(text) + "\r\n");
}

bool TLog::WriteList(const TStringList& lines) {
    const std::string stamp = Stamp();
    std::string bytes;
    // The lines are joined and appended in one go, with the single stamp taken above.
    for (int i = 0; i < lines.Count(); ++i) bytes += stamp + lines[i] + "\r\n";
    return Append(fileName_, bytes);
}

void InitTraceLog(std::string_view folder, int level) {
    // Set before the test, so a second call changes the level of a running log but not its folder.
    traceLevel = level;
    if (!traceLog) traceLog = std::make_unique<TLog>(folder);
}

bool InitTraceLogFromCommandLine(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "-log") == arguments.end()) return false;
    InitTraceLog(UserAppSubDir("app_logs"), 0);
    return true;
}

void TraceLog(std::string_view sourceFile, int line, std::string_view text, int level) {
    // At trace level 0, entries of level 0 are written and those of level 1 are dropped.
    if (!traceLog || level > traceLevel) return;
    traceLog->Write("Entering '" + std::string(sourceFile) + " at line " + IntToStr(line) + "->" +
                    std::string(text));
}

const TLog* TraceLogFile() {
    return traceLog.get();
}

void FreeTraceLog() {
    traceLog.reset();
    traceLevel = 0;
}
