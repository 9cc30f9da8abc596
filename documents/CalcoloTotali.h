// The arithmetic of a whole document's totals: line discounts, VAT summary rows, the
// correction of VAT-included prices, contributions, the two withholdings and the credit-note
// sign. It reads values, not tables: the document computation feeds it one line at a time
// from the current document's tables (or from anything else that holds the same values).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "documents/Importi.h"

// The header values the totals depend on.
struct TTestataCalcolo {
    bool CorreggiScorporo = false;
    std::string Tipologia;
    double Aliquota = 0;  // contribution rate, percent
    bool IvaSuContributi = false;
    double Ritenuta = 0;     // withholding rate, percent
    double RitenutaSul = 0;  // percent of the base subject to withholding
    bool RitenutaSuContributi = false;
    double RitenutaEnasarco = 0;
    double RitenutaEnasarcoSul = 0;
    bool RitenutaEnasarcoSuContributi = false;
};

// The line values the totals depend on. The unit price comes separately: it is the line's own
// price or, for the list value of a document, the price of the customer's price list.
struct TRigaCalcolo {
    double Quantita = 0;
    double Sconto = 0;
    double IVA = 0;
    bool ScontoPercentuale = false;
    bool Ivato = false;
    bool NoContributi = false;
    bool NoRitenuta = false;
    bool NoRitenutaEnasarco = false;
    std::string CodiceIva;
    std::string DicituraIva;
    std::string Natura;
    std::string EsigibilitaIva;
};

// The legal reference of a VAT code ("" when the code is unknown).
using TRiferimentoNormativo = std::function<std::string(const std::string& codiceIva)>;

// Adds a line's taxable amount and deviation to the summary row of the same rate, code,
// wording, chargeability and nature, or appends a new row. An empty wording becomes
// "Aliquota IVA " + rate with two decimals + "%". Rows with different natures (N1..N7) never
// merge: the electronic invoice needs one summary per nature. `segno` is the document's (-1
// on a credit note): it decides the side of the deviation.
void AggiungiRiepilogoIva(std::vector<std::unique_ptr<TRiepilogoIva>>& riepilogo,
                          const std::string& codiceIva, std::string dicituraIva, double aliquota,
                          double imponibile, double scostamento, const std::string& natura,
                          const std::string& esigibilitaIva,
                          const TRiferimentoNormativo& riferimento, int segno = 1);

// Sum of the rows' VAT; with `soloSeparata` only the rows paid separately ("S", exact).
double SommaIva(const std::vector<std::unique_ptr<TRiepilogoIva>>& riepilogo, bool soloSeparata);
// Sum of the rows' net deviations that are above 0 (`positivi`) or below 0, each taken on
// its row's side (times the row's sign).
double SommaScostamenti(const std::vector<std::unique_ptr<TRiepilogoIva>>& riepilogo,
                        bool positivi);

// The named totals handed to the print preparation, in their fixed order (18 entries).
using TValoriTotali = std::vector<std::pair<std::string, double>>;

// One computation: construct, add every line in document order, then Concludi.
class TCalcoloTotali {
public:
    // In list-price mode line discounts are ignored (the list value of the document).
    TCalcoloTotali(const TTestataCalcolo& testata, TAggregazioneImporti& totali, bool modoListino,
                   TRiferimentoNormativo riferimento = {});

    // `prezzo` is the unit price as the line or the price list has it, before the credit-note
    // sign.
    void AggiungiRiga(const TRigaCalcolo& riga, double prezzo);
    // Sums the summary, computes the withholdings and the overall amount; fills `valori`
    // when given.
    void Concludi(TValoriTotali* valori);

    // -1 on a credit note, else +1.
    int Segno() const { return segno_; }

private:
    const TTestataCalcolo& testata_;
    TAggregazioneImporti& totali_;
    bool modoListino_;
    TRiferimentoNormativo riferimento_;
    int segno_;
    double esclusoRitenuta_ = 0;
    double esclusoEnasarco_ = 0;
    // Default wordings by rate: a document has few rates.
    std::vector<std::pair<double, std::string>> diciturePredefinite_;
};
