// The library's C export, looked up by the program as "MostraHintCasuale".
#include <type_traits>

#include <QWidget>

#include "libs/suggeria/Suggeria.h"

extern "C" __attribute__((visibility("default"))) void MostraHintCasuale(void* window,
                                                                         const char* folder,
                                                                         int startup);

static_assert(std::is_same_v<decltype(&MostraHintCasuale), SuggeriaMostraHintCasualeFn>);

void MostraHintCasuale(void* window, const char* folder, int startup) {
    // Nothing may leave a C export: a failure only means no tip today.
    try {
        QWidget* parent = window ? QWidget::find(reinterpret_cast<WId>(window)) : nullptr;
        suggeria::MostraSuggerimento(parent, folder ? folder : "", startup != 0,
                                     suggeria::FileStato());
    } catch (...) {
    }
}
