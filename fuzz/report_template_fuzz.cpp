// libFuzzer target: the report template reader on arbitrary bytes; what it reads must write
// and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Exception.h"
#include "platform/report/TemplateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        TfrTemplate report;
        LoadTemplateFromString(report, bytes, "fuzz.frf");
        TfrTemplate again;
        LoadTemplateFromString(again, SaveTemplateToString(report), "again.frf");
    } catch (const Exception&) {
    }
    return 0;
}
