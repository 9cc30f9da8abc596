// Every registry window built on the base table form captions each grid column in Italian:
// never a field's name with its words run together or its accent missing.
#include <QApplication>
#include <QRegularExpression>

#include "Support/DataSetModel.h"
#include "platform/base/Codec.h"
#include "tests/registries/Registri.h"

namespace {

using registri_test::Registri;
class ColonneRegistro : public Registri {};

}  // namespace

TEST_P(ColonneRegistro, EveryGridColumnHasAnItalianTitle) {
    std::unique_ptr<TFormTabellaBase> form = GetParam().crea(*dc);
    form->show();
    QApplication::processEvents();
    const QRegularExpression nomeDiCampo(
        QStringLiteral("[a-z][A-Z]|\\b(Citta|Quantita|Modalita)\\b"));
    ASSERT_GT(form->Model->columnCount(), 0);
    for (int c = 0; c < form->Model->columnCount(); ++c) {
        const QString titolo = form->Model->headerData(c, Qt::Horizontal).toString();
        const QString campo =
            form->Model->headerData(c, Qt::Horizontal, TDataSetModel::FieldNameRole).toString();
        EXPECT_FALSE(titolo.trimmed().isEmpty() && campo != "Selezione") << S(campo);
        EXPECT_FALSE(nomeDiCampo.match(titolo).hasMatch()) << S(campo) << ": " << S(titolo);
    }
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(Registri, ColonneRegistro, ::testing::ValuesIn(registri_test::kRegistri),
                         registri_test::NomeRegistro);
