// The help every registry window ships with: a quick hint in "Helper.ini" for each control that
// shows one when it gets the focus, the advice of its "H" button and its help page.
#include <QApplication>

#include "platform/base/SysUtils.h"
#include "tests/registries/Registri.h"
#include "tests/testkit/SuggerimentiRapidi.h"

namespace {

class SuggerimentiRegistri : public registri_test::Registri {};

TEST_P(SuggerimentiRegistri, EveryControlHasItsHintAndTheWindowItsAdviceAndPage) {
    std::unique_ptr<TFormTabellaBase> form = GetParam().crea(*dc);
    const std::string nome = S(form->objectName());
    for (const std::string& mancante : SuggerimentiMancanti(form.get(), ZV_HELPER_DIR "Helper.ini"))
        ADD_FAILURE() << "no quick hint for " << mancante;
    EXPECT_TRUE(FileExists(std::string(ZV_HELPER_DIR) + nome + ".hpr")) << nome;
    EXPECT_TRUE(FileExists(std::string(ZV_HELP_DIR) + nome + ".htm")) << nome;
}

INSTANTIATE_TEST_SUITE_P(Registri, SuggerimentiRegistri,
                         ::testing::ValuesIn(registri_test::kRegistri),
                         registri_test::NomeRegistro);

}  // namespace
