// "Formati di stampa predefiniti": the default style of each document type (TabellaFormati of
// the data module), one row per type, which can only be modified. The type's combo lists every
// type as "code - plural"; the style combo offers the styles found in the company's templates
// and takes any typed text too.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "registries/TabellaBase.h"

class TComboBox;
class TDC;
class TGroupBox;

class TFormTabellaFormati : public TFormTabellaBase {
    Q_OBJECT
public:
    // `elencoFormati`: the styles of a type code; empty means the current company's templates.
    explicit TFormTabellaFormati(
        TDC& dc, std::function<std::vector<std::string>(const std::string&)> elencoFormati = {},
        QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    void AllaVisualizzazione() override;
    void MostraRecord() override;
    void EditKS_TipologiaChange();

    TGroupBox* GrpCampiFormato;
    TComboBox* EditKS_Tipologia;
    TComboBox* EditS_Formato;

private:
    TDC& dc_;
    std::function<std::vector<std::string>(const std::string&)> elencoFormati_;
};

namespace TabellaFormati {
// Shows the form modally over the data module's table; a failure to make it is reported.
void Mostra(TDC& dc);
}  // namespace TabellaFormati
