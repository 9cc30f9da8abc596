// The figures an electronic invoice states, computed from a saved document by the rules of the
// exchange system rather than by the display settings: lines with their quantity unsigned and
// the sign on the price, prices and quantities with 2 to 8 decimals, amounts with exactly 2; a
// credit note in positive figures; contributions declared at a rate or a nature and counted in
// the summary row of that rate or nature; every summary row's tax its taxable amount times its
// rate, the document's own rounding (VAT-included corrections, other decimals) carried by the
// document's rounding amount; the total before withholding, the payment after it.
//
// It reads values, not tables: the writer fills the input from the loaded document. The checks
// name, in Italian, what the exchange system would reject and where to put it right.
#pragma once

#include <string>
#include <vector>

// One item row of the document, as the print preparation computes it.
struct TRigaDocumentoFe {
    std::string Nome;
    std::string Descrizione;
    std::string Misura;
    std::string CodiceIva;
    std::string Natura;
    std::string EsigibilitaIva;
    double Quantita = 0;        // rounded to the quantity decimals
    double PrezzoScontato = 0;  // unit price after the line's discount, without VAT
    double IVA = 0;             // rate in percent
    bool Descrittivo = false;
    bool NoRitenuta = false;
    bool NoRitenutaEnasarco = false;
    bool NoContributi = false;
};

// The header values of the document as it stores them (a credit note's totals are negative).
struct TTestataDocumentoFe {
    std::string Tipologia;
    double AliquotaContributi = 0;  // percent
    std::string TipoCassa;
    bool IvaSuContributi = false;
    bool RitenutaSuContributi = false;
    bool EnasarcoSuContributi = false;
    double RitenutaTotale = 0;  // 0 or negative on an invoice
    double EnasarcoTotale = 0;
    double ImportoComplessivo = 0;  // with the line discounts added back and the withholdings
    double ScontoTotale = 0;
    double ImportoBollo = 0;
    std::string TipoFatturaElettronica;
    std::string CodiceDestinatario;
    std::string PartitaIva;
    std::string CodiceFiscale;
    std::string CodiceStato;
    std::string CAP;
};

// A legal reference of the document's VAT summary, by rate, nature and chargeability.
struct TRiferimentoFe {
    double Aliquota = 0;
    std::string Natura;
    std::string EsigibilitaIva;
    std::string Riferimento;
};

struct TLineaFe {
    int Numero = 0;
    std::string Codice;
    std::string Descrizione;
    std::string Misura;
    std::string CodiceIva;  // for the messages
    std::string EsigibilitaIva;
    double Quantita = 0;        // unsigned, rounded to the file's decimals
    double PrezzoUnitario = 0;  // signed, rounded to the file's decimals
    double PrezzoTotale = 0;    // to the cent
    double Aliquota = 0;
    std::string Natura;
    bool Ritenuta = false;
    bool Descrittivo = false;
};

struct TCassaFe {
    std::string TipoCassa;
    double AlCassa = 0;
    double Importo = 0;
    double Imponibile = 0;
    double AliquotaIva = 0;
    std::string Natura;
    std::string EsigibilitaIva;
    bool Ritenuta = false;
};

struct TRiepilogoFe {
    double Aliquota = 0;
    std::string Natura;
    std::string EsigibilitaIva;
    std::string Riferimento;
    double Imponibile = 0;
    double Imposta = 0;
};

struct TDatiFe {
    std::string FormatoTrasmissione;  // "FPA12" or "FPR12"
    std::vector<TLineaFe> Linee;
    std::vector<TCassaFe> Cassa;
    std::vector<TRiepilogoFe> Riepilogo;  // highest rate first, then in order of appearance
    double ImportoTotaleDocumento = 0;
    double Arrotondamento = 0;  // the document's total less the summary's
    double ImportoPagamento = 0;
    double ImportoRitenuta = 0;
    double ImportoEnasarco = 0;
    double ImportoBollo = 0;
    // The customer's postcode; "00000" abroad, where the schema's five digits do not apply.
    std::string CapCessionario;
    // The decimals of the file's quantities and prices.
    int DecimaliQuantita = 2;
    int DecimaliPrezzi = 2;
};

// The nature a contribution without VAT is declared at when its line has none: outside the
// scope of VAT, other cases.
inline constexpr const char* NaturaContributoSenzaIva = "N2.2";

// `decimaliQuantita` and `decimaliPrezzi` are the program's; the file takes them within 2..8.
TDatiFe CalcolaDatiFe(const TTestataDocumentoFe& testata,
                      const std::vector<TRigaDocumentoFe>& righe,
                      const std::vector<TRiferimentoFe>& riferimenti, int decimaliQuantita,
                      int decimaliPrezzi);

// A number as the file writes it: rounded half away from zero, "." before the decimals, no
// thousands separator, never "-0.00".
std::string NumeroFe(double valore, int decimali);

// What the exchange system would reject, one Italian message each naming what to fix and in
// which registry; empty when the file would pass.
std::vector<std::string> ControllaDatiFe(const TDatiFe& dati, const TTestataDocumentoFe& testata);

// What deserves the user's attention without making the file rejected.
std::vector<std::string> AvvisiDatiFe(const TDatiFe& dati);
