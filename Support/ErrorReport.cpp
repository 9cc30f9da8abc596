/*
 * Turns a caught exception into an error record and routes it to a replaceable sink or, without
 * one, to standard error as lines of text. ReportCaught fills the record and hands it to
 * ReportException, which picks the route. ExtendedMessage and BuildReportLines make the text, and
 * both ask FindModuleSection which loaded module holds the error address. The sink is shared
 * between threads and guarded by sinkLock.
 */
#include "Support/ErrorReport.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Support/Cartelle.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

namespace {

constexpr const char* kProgramName = "ZelvanoVantix";
constexpr const char* kProgramVersion = "3.8.0";
constexpr const char* kDataVersion = "3.8.9";

// Held while the sink is swapped or copied, not while it runs.
std::mutex sinkLock;

// The static is built on first use, so a sink can be registered during static initialisation in
// any order. Callers hold sinkLock while they use the returned reference.
TErrorReportSink& Sink() {
    static TErrorReportSink sink;
    return sink;
}

std::string HexAddress(const void* address) {
    return IntToHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)), 8);
}

// The first two fields are the question, the last two the answer. Section 0 means not found,
// because FindSegment numbers from 1.
struct TSearch {
    std::uintptr_t address;
    std::uintptr_t base;
    int section = 0;
    std::uintptr_t offset = 0;
};

// Callback of dl_iterate_phdr, called per loaded object; a nonzero return ends the walk. Only
// PT_LOAD headers are counted, so an address in the second of them gives section 2 even when other
// headers stand before it.
int FindSegment(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<TSearch*>(data);
    if (info->dlpi_addr != search->base) return 0;
    int number = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        ++number;
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        // Zero-filled data makes the size in memory larger than the size in the file, so the
        // larger one bounds the segment. With load address 0x7000 and p_vaddr 0x1000 the segment
        // starts at 0x8000, and address 0x8234 gives offset 0x234.
        std::uintptr_t end = start + std::max(header.p_memsz, header.p_filesz);
        if (search->address >= start && search->address <= end) {
            search->section = number;
            search->offset = search->address - start;
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Works in two steps: dladdr finds the module and its base, then the program headers give the
// segment. `found` is written only on success.
bool FindModuleSection(const void* address, TModuleSection& found) {
    if (!address) return false;
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fbase) return false;
    TSearch search{reinterpret_cast<std::uintptr_t>(address),
                   reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
    // The executable itself is listed with load address 0 when it is not position-independent.
    dl_iterate_phdr(FindSegment, &search);
    // dladdr gives the address where the file is mapped, dlpi_addr the shift from its linked
    // addresses. For an executable linked at a fixed address the two differ, so the first walk
    // matches nothing.
    if (search.section == 0) {
        search.base = 0;
        dl_iterate_phdr(FindSegment, &search);
    }
    if (search.section == 0) return false;
    // The whole path: a cut one names no file.
    std::string path = info.dli_fname ? info.dli_fname : "";
    // A relative name is resolved against the current directory. realpath allocates its result
    // here, hence the free.
    if (!path.empty() && path[0] != '/') {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        } else {
            // An unresolved name is dropped so that the fallback below can supply the executable's
            // path.
            path.clear();
        }
    }
    if (path.empty()) {
        char exe[4096];
        // readlink adds no terminating null, so the string is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) path.assign(exe, static_cast<std::size_t>(n));
    }
    found.modulePath = Cp1252::FromUtf8(path);
    found.section = search.section;
    found.offset = search.offset;
    return true;
}

std::string ExtendedMessage(const TErrorInfo& error) {
    if (!error.object) return "No message";
    const auto* ours = dynamic_cast<const Exception*>(error.object);
    std::string cls = ours ? ours->ClassName() : "Exception";
    std::string message = ours ? ours->Message() : Cp1252::FromUtf8(error.object->what());
    TModuleSection module;
    std::string moduleName = FindModuleSection(error.address, module)
                                 ? ExtractFileName(module.modulePath)
                                 : ProgramName();
    std::string text = "Exception " + cls + " in module " + moduleName + " at " +
                       HexAddress(error.address) + ". " + message + ".";
    // Cuts only text longer than 2048 characters; a shorter one passes unchanged.
    return text.substr(0, 2048);
}

TStringList BuildReportLines(const TErrorInfo& e, std::string_view extended) {
    TStringList lines;
    // Read once, so that the date and the time belong to the same moment.
    TDateTime now = Now();
    lines.Add("Errore livello " + IntToStr(e.level) + " in " + ApplicationTitle() + "(" +
              kProgramName + ")");
    lines.Add(DateToStr(now) + " - " + TimeToStr(now) + ": '" + e.message + "'.");
    lines.Add("Messaggio visualizzato: '" + e.displayText + "'.");
    lines.Add("Eccezione: '" + e.message + "'.");
    lines.Add("Indirizzo: '" + HexAddress(e.address) + "'.");
    lines.Add("Eccezione estesa: '" + std::string(extended) + "'.");
    lines.Add("Throw: " + e.thrownClass + ", modulo " + e.throwFile + ", riga " + e.throwLine +
              ".");
    lines.Add("Catch: Modulo " + e.sourceFile + ", riga " + IntToStr(e.line) + ", funzione " +
              e.functionName + ".");
    std::string userDir;
    // A folder that cannot be found must not cost the whole report: the line is then written with
    // an empty path.
    try {
        userDir = UserAppDir();
    } catch (const Exception&) {
    }
    lines.Add("AppUserDir: '" + userDir + "'");
    lines.Add(std::string("App: ") + kProgramVersion + " Arc:" + kDataVersion +
              " OS: " + WindowsVersionName() + " " + WindowsServicePackText());
    TModuleSection module;
    if (FindModuleSection(e.address, module))
        lines.Add("Map: " + module.modulePath + " " + IntToStr(module.section) + " 0x" +
                  IntToHex(static_cast<std::uint64_t>(module.offset), 8));
    return lines;
}

void ShowErrorBoxIfText(std::string_view text) {
    if (!text.empty()) ShowErrorBox(text);
}

TErrorReportSink SetErrorReportSink(TErrorReportSink sink) {
    std::lock_guard lock(sinkLock);
    // After the swap the parameter holds the previous sink, which is what the caller gets back.
    std::swap(Sink(), sink);
    return sink;
}

void ReportException(const TErrorInfo& error) {
    TErrorReportSink sink;
    {
        // The sink is copied under the lock and called after its release. A sink that reports
        // another error or replaces the sink would otherwise lock the same mutex twice.
        std::lock_guard lock(sinkLock);
        sink = Sink();
    }
    if (sink) {
        // The sink receives every level and decides for itself; the level test below serves only
        // the standard error route.
        sink(error);
        return;
    }
    // Nobody to show it: the report goes to standard error, background work's stays silent.
    if (error.level > 1) return;
    const TStringList lines = BuildReportLines(error, ExtendedMessage(error));
    for (int i = 0; i < lines.Count(); ++i)
        std::fprintf(stderr, "%s\n", Cp1252::ToUtf8(lines[i]).c_str());
}

void ReportCaught(const std::exception& caught, std::string_view displayText,
                  std::string_view functionName, int level, std::source_location where) {
    TErrorInfo error;
    error.displayText = std::string(displayText);
    error.functionName = std::string(functionName);
    error.line = static_cast<int>(where.line());
    error.sourceFile = where.file_name();
    // A plain pointer to the caught exception, valid only while the catch block runs. A sink that
    // keeps the record for later must not follow it.
    error.object = &caught;
    // This address lies in the caller of ReportCaught, so the reported module is that of the catch
    // site, not of the throw.
    error.address = __builtin_return_address(0);
    error.level = level;
    // Other standard exceptions carry no throw site, so their class, file and line stay empty in
    // the report.
    if (const auto* ours = dynamic_cast<const Exception*>(&caught)) {
        error.message = ours->Message();
        error.thrownClass = ours->ClassName();
        error.throwFile = ours->Where().file_name();
        error.throwLine = IntToStr(ours->Where().line());
    } else {
        error.message = Cp1252::FromUtf8(caught.what());
    }
    ReportException(error);
}
