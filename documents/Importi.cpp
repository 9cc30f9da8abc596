/*
 * Computes the amounts of a document line, of the VAT summary rows and of the whole document.
 * CalcolaImportiRiga turns quantity, price, discount and VAT into a line's figures, while the
 * summary and aggregate classes derive tax and totals from sums they are given. Sums run in long
 * double and are rounded at fixed points, and moving a rounding step can change a printed cent.
 * The last two functions work out the same kind of totals from the fields of a document list row.
 */
#include "documents/Importi.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "documents/Arrotonda.h"
#include "platform/db/DataSet.h"

// Takes the VAT out of a price that includes it: 122 at 22% gives 122 * 100 / 122 = 100. A rate of
// -100 would make the divisor zero and throws instead.
double Scorpora(double prezzoIvato, double iva) {
    const long double divisore = 100.0L + iva;
    if (divisore == 0) throw EZeroDivide("Floating point division by zero");
    return ArrotondaPrezzo(static_cast<long double>(prezzoIvato) * 100 / divisore);
}

// Price 100 without VAT, 10% discount, 22% VAT, quantity 2: the discounted price is 90, the price
// with VAT 109.80 and the line total 180. With VAT included, 122 less a fixed 10 becomes 100, then
// 90.
std::unique_ptr<TImportiRiga> CalcolaImportiRiga(double quantita, double prezzo, double sconto,
                                                 double iva, bool scontoPercentuale, bool ivato) {
    auto r = std::make_unique<TImportiRiga>();
    r->Quantita = ArrotondaQuantita(quantita);
    r->Prezzo = prezzo;
    r->Sconto = sconto;
    r->IVA = iva;
    r->ScontoPercentuale = scontoPercentuale;
    r->Ivato = ivato;
    if (ivato) {
        r->PrezzoIvato = prezzo;
        r->Prezzo = Scorpora(prezzo, iva);
    } else {
        r->Prezzo = ArrotondaPrezzo(prezzo);
    }
    // A fixed discount on a VAT-included line comes off the price without VAT.
    const long double scontato =
        scontoPercentuale ? r->Prezzo - static_cast<long double>(r->Prezzo) * sconto * 0.01L
                          : static_cast<long double>(r->Prezzo) - sconto;
    // Here the price with VAT includes the discount and is not rounded; on a VAT-included line it
    // stays the price as entered, before any discount.
    if (!ivato) r->PrezzoIvato = static_cast<double>(scontato + scontato * iva * 0.01L);
    r->PrezzoScontato = ArrotondaPrezzo(static_cast<double>(scontato));
    // Uses the rounded discounted price and the rounded quantity, so the total agrees with the
    // figures kept in the result.
    r->ImportoTotale =
        ArrotondaTotaleRiga(static_cast<long double>(r->PrezzoScontato) * r->Quantita);
    return r;
}

TRiepilogoIva::TRiepilogoIva(double imponibile, double aliquota, std::string codiceIva,
                             std::string descrizioneIva, double scostamento, std::string natura,
                             std::string esigibilitaIva, std::string riferimentoNormativo,
                             int segno)
    : Imponibile(imponibile),
      Aliquota(aliquota),
      Segno(segno),
      CodiceIva(std::move(codiceIva)),
      DescrizioneIva(std::move(descrizioneIva)),
      Natura(std::move(natura)),
      EsigibilitaIva(std::move(esigibilitaIva)),
      RiferimentoNormativo(std::move(riferimentoNormativo)) {
    // The sign is judged relative to `segno`: with segno -1, a difference of -0.01 counts as
    // positive. The value is stored with its own sign, and a zero leaves both fields untouched.
    if (scostamento * segno > 0)
        ScostamentoPositivo = scostamento;
    else if (scostamento * segno < 0)
        ScostamentoNegativo = scostamento;
}

double TRiepilogoIva::GetImponibile() const {
    return ArrotondaTotale(Imponibile);
}

double TRiepilogoIva::GetImporto() const {
    const double iva =
        ArrotondaCentesimi(static_cast<long double>(GetImponibile()) * Aliquota * 0.01L);
    const double scostamento = ScostamentoPositivo + ScostamentoNegativo;
    // Only a difference in the direction of Segno is added: with Segno 1 and a tax of 22.00, 0.01
    // gives 22.01, while -0.01 leaves 22.00.
    return scostamento * Segno > 0 ? iva + scostamento : iva;
}

// Every term is added, so withholdings reduce the result only if they arrive as negative amounts.
long double TAggregazioneImporti::GetImportoComplessivo() const {
    return static_cast<long double>(ImportoTotale) + ScontoTotale + AliquotaTotale + IvaTotale +
           RitenutaTotale + RitenutaEnasarcoTotale + ScostamentoScorporoNegativo;
}

// Equals GetImportoComplessivo without ScontoTotale and less IvaSeparata.
long double TAggregazioneImporti::GetImportoPagare() const {
    return static_cast<long double>(ImportoTotale) + AliquotaTotale + IvaTotale + RitenutaTotale +
           RitenutaEnasarcoTotale + ScostamentoScorporoNegativo - IvaSeparata;
}

double TAggregazioneImporti::GetTotaleDocumento() const {
    return TotaleDocumentoStampato(ImportoTotale, AliquotaTotale, IvaTotale);
}

// Each part is rounded before adding, so the total matches the printed parts. With two decimals,
// 10.004 + 0.004 + 2.204 gives 10.00 + 0.00 + 2.20 = 12.20, where rounding the plain sum would
// give 12.21.
double TotaleDocumentoStampato(double importoScontato, double aliquotaTotale, double ivaTotale) {
    return ArrotondaTotale(static_cast<long double>(ArrotondaTotale(importoScontato)) +
                           ArrotondaTotale(aliquotaTotale) + ArrotondaTotale(ivaTotale));
}

// Rounds the tax of each row, then corrects single rows by one unit of the last decimal so that
// the column adds up to `ivaTotale`. With two decimals, rows of 10.01 and 5.00 against a total of
// 15.02 are one unit short, and the first becomes 10.02.
std::vector<double> ImposteStampate(const std::vector<const TRiepilogoIva*>& righe,
                                    double ivaTotale) {
    std::vector<double> stampate;
    std::vector<long double> scarti;  // what the rounding took off each row
    stampate.reserve(righe.size());
    scarti.reserve(righe.size());
    long double somma = 0;
    for (const TRiepilogoIva* r : righe) {
        const double iva = r->GetImporto();
        stampate.push_back(ArrotondaTotale(iva));
        scarti.push_back(static_cast<long double>(iva) - stampate.back());
        somma += stampate.back();
    }
    const long double unita = std::pow(10.0L, -Decimali().Totali);
    // The difference counted in whole units; rounding to the nearest removes floating-point noise
    // that would otherwise look like a missing unit.
    long long mancano = std::llround((ivaTotale - somma) / unita);
    if (mancano == 0) return stampate;
    const int verso = mancano > 0 ? 1 : -1;
    std::vector<std::size_t> ordine(righe.size());
    std::iota(ordine.begin(), ordine.end(), std::size_t{0});
    // When units are missing, the rows that lost most in rounding come first; when there are too
    // many, those that gained most. Equal rows keep their order, so the result is repeatable.
    std::stable_sort(ordine.begin(), ordine.end(), [&](std::size_t a, std::size_t b) {
        return scarti[a] * verso > scarti[b] * verso;
    });
    // A row changes by one unit at most, so a difference of more units than there are rows is only
    // partly absorbed.
    for (std::size_t k = 0; k < ordine.size() && mancano != 0; ++k, mancano -= verso) {
        double& riga = stampate[ordine[k]];
        riga = ArrotondaTotale(riga + verso * unita);
    }
    return stampate;
}

TRiepilogoContributo::TRiepilogoContributo(std::string tipoCassa, double aliquota,
                                           double imponibile, double importo, std::string codiceIva,
                                           double aliquotaIva, std::string dicituraIva,
                                           std::string natura)
    : TipoCassa(std::move(tipoCassa)),
      Aliquota(aliquota),
      Imponibile(imponibile),
      Importo(importo),
      CodiceIva(std::move(codiceIva)),
      AliquotaIva(aliquotaIva),
      DicituraIva(std::move(dicituraIva)),
      Natura(std::move(natura)) {}

// From a total built as in GetImportoComplessivo, these subtractions give the amount of
// GetImportoPagare.
double DaPagareDocumentoElenco(TDataSet& riga) {
    return ArrotondaTotale(
        static_cast<long double>(riga.FieldByName("ImportoComplessivo")->AsFloat()) -
        riga.FieldByName("ScontoTotale")->AsFloat() - riga.FieldByName("IvaSeparata")->AsFloat());
}

double TotaleDocumentoElenco(TDataSet& riga) {
    // A column that is absent or null counts as 0, so the total can still be computed from the
    // others.
    auto campo = [&riga](const char* nome) {
        const TField* f = riga.FindField(nome);
        return f != nullptr && !f->IsNull() ? f->AsFloat() : 0.0;
    };
    return TotaleDocumentoStampato(campo("ImportoTotale"), campo("AliquotaTotale"),
                                   campo("IVATotale"));
}
