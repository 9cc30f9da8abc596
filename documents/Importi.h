// The holders that carry computed amounts between the totals computation, the print
// preparation, the document index and the fiscal writers, and the amounts of one line.
//
// Signs are those of an ordinary document; a credit note is the exact negation of the same
// document as an invoice, field by field (prices and fixed discounts enter negated,
// quantities never do). Its deviations keep the invoice's sides: ScostamentoNegativo holds
// the negation of what is negative on the invoice, so 0 or above on a credit note, and every
// "above 0" test is taken on the value times the document's sign.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/StringList.h"

class TDataSet;

// A VAT-included price cannot be split at a rate of -100 percent.
ZV_DECLARE_EXCEPTION(EZeroDivide, Exception);
// Raises EZeroDivide "Floating point division by zero" for that rate.
double Scorpora(double prezzoIvato, double iva);

// The amounts of one line, for display and print.
class TImportiRiga : public TObject {
public:
    double Quantita = 0;  // rounded to the quantity decimals
    double Prezzo = 0;    // without VAT, rounded to the price decimals
    double Sconto = 0;    // as entered: a percentage or an amount per unit
    double IVA = 0;       // rate in percent
    bool ScontoPercentuale = false;
    bool Ivato = false;  // the entered price includes VAT
    double PrezzoScontato = 0;
    // VAT-included line: the entered price, before the discount; any other line: the
    // discounted price plus its VAT, unrounded.
    double PrezzoIvato = 0;
    double ImportoTotale = 0;  // PrezzoScontato x Quantita, rounded to the line decimals
};

// The amounts of a line from its entered values.
std::unique_ptr<TImportiRiga> CalcolaImportiRiga(double quantita, double prezzo, double sconto,
                                                 double iva, bool scontoPercentuale, bool ivato);

// One row of a document's VAT summary.
class TRiepilogoIva : public TObject {
public:
    // A deviation that is positive on the document's side (times `segno`, -1 on a credit
    // note) goes to ScostamentoPositivo, a negative one to ScostamentoNegativo.
    TRiepilogoIva(double imponibile, double aliquota, std::string codiceIva,
                  std::string descrizioneIva, double scostamento, std::string natura,
                  std::string esigibilitaIva, std::string riferimentoNormativo, int segno = 1);

    // The taxable amount rounded to the totals decimals.
    double GetImponibile() const;
    double GetImponibileEsatto() const { return Imponibile; }
    // The VAT, always to the cent, plus the net deviation of the row when that is positive on
    // the document's side.
    double GetImporto() const;
    double GetAliquota() const { return Aliquota; }
    double GetScostamentoPositivo() const { return ScostamentoPositivo; }
    double GetScostamentoNegativo() const { return ScostamentoNegativo; }
    void SetImponibile(double value) { Imponibile = value; }
    void SetScostamentoPositivo(double value) { ScostamentoPositivo = value; }
    void SetScostamentoNegativo(double value) { ScostamentoNegativo = value; }
    const std::string& GetCodiceIva() const { return CodiceIva; }
    const std::string& GetDescrizioneIva() const { return DescrizioneIva; }
    const std::string& GetNatura() const { return Natura; }
    const std::string& GetEsigibilitaIva() const { return EsigibilitaIva; }
    const std::string& GetRiferimentoNormativo() const { return RiferimentoNormativo; }

    // Accumulated, unrounded.
    double Imponibile = 0;
    // Accumulated rounding deviations of VAT-included lines: 0 or below, 0 or above (the
    // other way round on a credit note).
    double ScostamentoNegativo = 0;
    double ScostamentoPositivo = 0;
    double Aliquota = 0;
    // -1 on a credit note, else +1.
    int Segno = 1;
    std::string CodiceIva;
    std::string DescrizioneIva;
    // Electronic-invoice code of a non-taxed operation.
    std::string Natura;
    // "S": VAT paid separately by the customer (split payment).
    std::string EsigibilitaIva;
    std::string RiferimentoNormativo;
};

// The totals of one document.
class TAggregazioneImporti : public TObject {
public:
    double ImportoTotale = 0;  // lines after their discounts
    double IvaTotale = 0;
    double IvaSeparata = 0;     // VAT of the rows paid separately ("S")
    double AliquotaTotale = 0;  // contributions to the professional fund
    double RitenutaTotale = 0;  // 0 or negative
    double RitenutaTotaleApplicataSu = 0;
    double RitenutaEnasarcoTotale = 0;  // 0 or negative
    double RitenutaEnasarcoApplicataSu = 0;
    double ScontoTotale = 0;  // positive for a discount
    double ScostamentoScorporoPositivo = 0;
    double ScostamentoScorporoNegativo = 0;
    double ImportoComplessivo = 0;
    // -1 on a credit note, else +1; set by the totals computation.
    int Segno = 1;
    // Owned, in the order of their first line.
    std::vector<std::unique_ptr<TRiepilogoIva>> RiepilogoIva;

    // Adds the line discounts back and leaves the positive deviations out (they are inside
    // IvaTotale already); unrounded, added in extended precision as every total is until it
    // is stored. Consumers that need the document total subtract ScontoTotale.
    long double GetImportoComplessivo() const;
    // What the customer pays: no discount term, less the VAT paid separately; unrounded, in
    // extended precision.
    long double GetImportoPagare() const;
    // The document's total as printed on it (TotaleDocumentoStampato of these totals).
    double GetTotaleDocumento() const;
};

// The document's total as printed on it, what was invoiced: the lines after their discounts,
// the contributions and the VAT, each rounded to the totals' decimals, then summed and rounded
// again (the print's "TotaleFattura" row with the contributions in the body). The discounts
// are already out of the lines; withholdings and the VAT-included deviations come after it.
double TotaleDocumentoStampato(double importoScontato, double aliquotaTotale, double ivaTotale);

// The VAT of each summary row as printed, in the order of `righe`: each row's VAT
// (GetImporto) rounded to the totals' decimals, then the units that the rounding leaves
// between those and the printed total `ivaTotale` (the document's IvaTotale rounded) given,
// one each, to the rows whose rounding moved them furthest the other way (ties: the first
// listed). The rows then add up to the printed total and each stays within one unit of its
// own VAT; the document's totals do not change. Deviations under a cent on several rows, a 0%
// row's among them, are where the two part.
std::vector<double> ImposteStampate(const std::vector<const TRiepilogoIva*>& righe,
                                    double ivaTotale);

// One row of the contribution summary of the print preparation.
class TRiepilogoContributo : public TObject {
public:
    TRiepilogoContributo(std::string tipoCassa, double aliquota, double imponibile, double importo,
                         std::string codiceIva, double aliquotaIva, std::string dicituraIva,
                         std::string natura);

    std::string TipoCassa;
    double Aliquota = 0;
    double Imponibile = 0;
    double Importo = 0;
    std::string CodiceIva;
    double AliquotaIva = 0;
    std::string DicituraIva;
    std::string Natura;
};

// What the customer pays for a stored document, from its row of a document index (or a list
// with the index's fields): the index keeps the overall total with the line discounts added
// back (GetImportoComplessivo), so they come off again, and so does the VAT paid separately.
// Rounded as totals. The amount a window shows to pay for a stored document reads it here.
double DaPagareDocumentoElenco(TDataSet& riga);

// The total printed on a stored document, from its row of a document index (or a list with the
// index's fields): TotaleDocumentoStampato of the row's lines after their discounts, its
// contributions and its VAT. A field the row lacks counts 0. What a window shows as a stored
// document's total reads it here; the index's own overall total stays as it is stored.
double TotaleDocumentoElenco(TDataSet& riga);
