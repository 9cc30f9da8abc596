// The quick hints every wizard page ships with: each control that shows one when it gets the
// focus has its text in "Helper.ini", and each page its advice file.
#include "documents/wizard/InserimentoAccompagnatoria.h"
#include "platform/base/SysUtils.h"
#include "tests/documents/wizard/Pagine.h"
#include "tests/testkit/SuggerimentiRapidi.h"

namespace {

class SuggerimentiPagine : public wizard_test::Pagine {};

TEST_F(SuggerimentiPagine, EveryControlOfEveryPageHasItsHintAndEveryPageItsAdvice) {
    auto* trasporto = InserimentoAccompagnatoria::Create(*dc);
    pagine.emplace_back(trasporto);
    for (QWidget* pagina : {static_cast<QWidget*>(Cliente()), static_cast<QWidget*>(Iva()),
                            static_cast<QWidget*>(Articoli()), static_cast<QWidget*>(trasporto)}) {
        for (const std::string& mancante : SuggerimentiMancanti(pagina, ZV_HELPER_DIR "Helper.ini"))
            ADD_FAILURE() << "no quick hint for " << mancante;
        const std::string nome = S(pagina->objectName());
        EXPECT_TRUE(FileExists(std::string(ZV_HELPER_DIR) + nome + ".hpr")) << nome;
    }
}

}  // namespace
