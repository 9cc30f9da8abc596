// libFuzzer target: a language file (messages and component texts) read from arbitrary bytes,
// its messages looked up and its component texts applied to a small form.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Support/Lingua.h"
#include "Support/Traduzione.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"

namespace {
// Set once in LLVMFuzzerInitialize and rewritten with each input. The process id in the name keeps
// fuzzers running in parallel from overwriting each other's file.
std::string g_path;
QWidget* g_form = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed; offscreen lets the target run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, so that it outlives this function: the widgets below and those used for each input
    // need a living application object.
    static QApplication app(*argc, *argv);
    g_path = "/tmp/zv_language_fuzz_" + std::to_string(getpid()) + ".lng";
    g_form = new QWidget;
    g_form->setObjectName("FormProva");
    auto* button = new QPushButton(g_form);
    button->setObjectName("BtnConferma");
    auto* label = new QLabel(g_form);
    label->setObjectName("LblTitolo");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (std::FILE* f = std::fopen(g_path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    try {
        LoadLanguageMessages(g_path);
        TStringList lines;
        lines.SetText(bytes);
        // At most 64 lines are looked up, which bounds the work for one input however many lines
        // it has.
        for (int i = 0; i < lines.Count() && i < 64; ++i) {
            const std::string& line = lines[i];
            const std::size_t eq = line.find('=');
            // The key is what stands between the star and the first equals sign: "*12=Ciao" has eq
            // = 3, so substr(1, 2) gives "12".
            if (!line.empty() && line[0] == '*' && eq != std::string::npos)
                GetLangText(std::string_view(line).substr(1, eq - 1), "predefinito");
        }
        GetCaptionText(lines, "FormProva", "BtnConferma", "Conferma");
        GetHintText(lines, "FormProva", "LblTitolo", "");
        // The form is shared by all inputs, so texts set by one are still in place when the next
        // is applied.
        TranslateComponentTree(g_form, lines);
        FreeLanguageMessages();
    } catch (const Exception&) {
    }
    return 0;
}
