/*
 * Accumulates a document's totals one line at a time and closes them with the VAT and the
 * withholdings. AggiungiRiga signs the price, takes off VAT and discount, rounds, then adds the
 * result to the running sums and to a VAT summary row. Concludi comes once, after the last line,
 * because it derives the VAT from those rows and the withholdings from the finished sums. Header
 * and totals are held by reference, so both must outlive the calculation, and the sums are added
 * to without being reset, so the totals must start out empty.
 */
#include "documents/CalcoloTotali.h"

#include <algorithm>

#include "documents/Arrotonda.h"
#include "platform/base/SysUtils.h"

void AggiungiRiepilogoIva(std::vector<std::unique_ptr<TRiepilogoIva>>& riepilogo,
                          const std::string& codiceIva, std::string dicituraIva, double aliquota,
                          double imponibile, double scostamento, const std::string& natura,
                          const std::string& esigibilitaIva,
                          const TRiferimentoNormativo& riferimento, int segno) {
    if (dicituraIva.empty()) dicituraIva = "Aliquota IVA " + FormattaNumero(aliquota, 2) + "%";
    bool trovata = false;
    for (auto& riga : riepilogo) {
        // The rate must match exactly, code and wording match regardless of case, and
        // chargeability and nature match with case. Lines that differ in just one of the five end
        // up in separate rows.
        if (riga->Aliquota != aliquota || !AnsiSameText(riga->CodiceIva, codiceIva) ||
            !AnsiSameText(riga->DescrizioneIva, dicituraIva) ||
            riga->EsigibilitaIva != esigibilitaIva || riga->Natura != natura)
            continue;
        trovata = true;
        riga->Imponibile += imponibile;
        // Multiplying by the sign gives the side as seen on an ordinary document: on a credit note
        // a deviation of -0.01 gives +0.01 and goes to the positive side, still stored as -0.01. A
        // zero deviation touches neither side.
        if (scostamento * segno < 0)
            riga->ScostamentoNegativo += scostamento;
        else if (scostamento * segno > 0)
            riga->ScostamentoPositivo += scostamento;
    }
    if (trovata) return;
    // The reference is looked up only for a new row: it is the same for every line of a row.
    std::string rif = riferimento ? riferimento(codiceIva) : std::string();
    riepilogo.push_back(std::make_unique<TRiepilogoIva>(imponibile, aliquota, codiceIva,
                                                        std::move(dicituraIva), scostamento, natura,
                                                        esigibilitaIva, std::move(rif), segno));
}

double SommaIva(const std::vector<std::unique_ptr<TRiepilogoIva>>& riepilogo, bool soloSeparata) {
    double somma = 0;
    for (const auto& riga : riepilogo)
        if (!soloSeparata || riga->GetEsigibilitaIva() == "S") somma += riga->GetImporto();
    return somma;
}

double SommaScostamenti(const std::vector<std::unique_ptr<TRiepilogoIva>>& riepilogo,
                        bool positivi) {
    double somma = 0;
    for (const auto& riga : riepilogo) {
        // The two sides of a row are netted before the row is assigned to one: +0.03 and -0.01
        // count as 0.02 among the positive ones and add nothing to the negative ones. The sum
        // keeps the stored sign, so the positive side of a credit note is a number below 0.
        const double d = riga->GetScostamentoPositivo() + riga->GetScostamentoNegativo();
        const double lato = d * riga->Segno;
        if (positivi ? lato > 0 : lato < 0) somma += d;
    }
    return somma;
}

TCalcoloTotali::TCalcoloTotali(const TTestataCalcolo& testata, TAggregazioneImporti& totali,
                               bool modoListino, TRiferimentoNormativo riferimento)
    : testata_(testata),
      totali_(totali),
      modoListino_(modoListino),
      riferimento_(std::move(riferimento)),
      segno_(UpperCase(testata.Tipologia) == "NA" ? -1 : 1) {
    totali_.Segno = segno_;
}

void TCalcoloTotali::AggiungiRiga(const TRigaCalcolo& riga, double prezzo) {
    // Quantities are never negated: a credit note carries negative prices, so negative
    // amounts throughout.
    const long double s = segno_;
    double p = prezzo * segno_;
    const double q = ArrotondaQuantita(riga.Quantita);
    const double sconto = modoListino_ ? 0.0 : riga.Sconto;
    const bool perc = modoListino_ ? false : riga.ScontoPercentuale;
    const double iva = riga.IVA;
    const double k = testata_.Aliquota;

    long double netto = 0;
    double scostamento = 0;
    if (riga.Ivato) {
        const double lordo = p;
        p = Scorpora(lordo, iva);
        // A percentage follows the sign of the price by itself, while a fixed discount is entered
        // unsigned and needs the document's sign: on a credit note -100 with a discount of 10
        // becomes -90, not -110. The discount comes off the price without VAT.
        const long double d = perc ? p * static_cast<long double>(sconto) * 0.01L : s * sconto;
        netto = p - d;
        if (testata_.CorreggiScorporo) {
            // What the rounded VAT-included total should be against what the split gives.
            const long double atteso = (netto + d) * q + (netto + d) * q * iva * 0.01L;
            // Both sides leave the discount out, since netto + d is the split price again. With a
            // gross price of 10.00 at 22%, a split price of 8.20 would give 10.004 against 10.00,
            // a deviation of -0.004.
            const double r = ArrotondaTotale(static_cast<long double>(lordo) * q);
            if (r != atteso) scostamento = static_cast<double>(r - atteso);
        }
    } else {
        p = ArrotondaPrezzo(p);
        netto = perc ? p - p * static_cast<long double>(sconto) * 0.01L : p - s * sconto;
    }
    // The unit price is rounded before it is multiplied by the quantity, so the line amount, the
    // contribution and the taxable amount all start from the same figure.
    const double n = ArrotondaPrezzo(netto);

    const double importo = ArrotondaTotaleRiga(static_cast<long double>(n) * q);
    // The discount is the gap between full and net unit price, so any rounding of the net price
    // falls into it. Price 100, 10% off, quantity 2: 180 goes to the amount and 20 here.
    totali_.ScontoTotale += ArrotondaTotaleRiga((static_cast<long double>(p) - n) * q);
    totali_.ImportoTotale += importo;
    if (!riga.NoContributi)
        totali_.AliquotaTotale += ArrotondaCentesimi(static_cast<long double>(n) * k * 0.01L * q);
    // Excluded lines stay in the document's amount; they are collected apart and subtracted when
    // the withholding base is formed.
    if (riga.NoRitenuta) esclusoRitenuta_ += importo;
    if (riga.NoRitenutaEnasarco) esclusoEnasarco_ += importo;

    // With VAT on contributions the contribution joins the taxable amount: net price 100, rate 4,
    // quantity 2 gives 208 instead of 200.
    const double imponibile =
        testata_.IvaSuContributi && !riga.NoContributi
            ? ArrotondaTotaleRiga((static_cast<long double>(n) * k * 0.01L + n) * q)
            : importo;

    const std::string codice = Trim(riga.CodiceIva);
    std::string dicitura = Trim(riga.DicituraIva);
    // A purely descriptive line, with no code, no wording and nothing taxable, leaves no summary
    // row. A zero line that has a code or a wording still gets one.
    if (!codice.empty() || !dicitura.empty() || imponibile != 0) {
        // The default wording is formatted once per rate, not at every line.
        if (dicitura.empty()) {
            auto it = std::find_if(diciturePredefinite_.begin(), diciturePredefinite_.end(),
                                   [iva](const auto& d) { return d.first == iva; });
            // This text must stay identical to the default in the free AggiungiRiepilogoIva, or
            // lines of one rate coming through the two ways would no longer merge.
            if (it == diciturePredefinite_.end())
                it = diciturePredefinite_.emplace(diciturePredefinite_.end(), iva,
                                                  "Aliquota IVA " + FormattaNumero(iva, 2) + "%");
            dicitura = it->second;
        }
        ::AggiungiRiepilogoIva(totali_.RiepilogoIva, codice, std::move(dicitura), iva, imponibile,
                               scostamento, Trim(riga.Natura), Trim(riga.EsigibilitaIva),
                               riferimento_, segno_);
    }
}

namespace {

// The base of one withholding and its amount (0 or negative on an ordinary document).
struct TRitenuta {
    double base = 0;
    double importo = 0;
};

// Excluded amounts are net of contributions, so the contributions of excluded lines still count
// when suContributi is set. Amount 1000, excluded 200, contributions 40, 50% subject, rate 20%:
// the base is 420 and the result -84. The base is returned unrounded.
TRitenuta CalcolaRitenuta(const TAggregazioneImporti& t, double escluso, bool suContributi,
                          double aliquota, double sul) {
    const long double soggetto = static_cast<long double>(t.ImportoTotale) - escluso;
    TRitenuta r;
    r.base =
        static_cast<double>((suContributi ? soggetto + t.AliquotaTotale : soggetto) * sul * 0.01L);
    r.importo = -ArrotondaTotale(static_cast<long double>(r.base) * aliquota * 0.01L);
    return r;
}

}  // namespace

void TCalcoloTotali::Concludi(TValoriTotali* valori) {
    auto& t = totali_;
    t.IvaTotale = SommaIva(t.RiepilogoIva, false);
    t.IvaSeparata = SommaIva(t.RiepilogoIva, true);
    t.ScostamentoScorporoPositivo = SommaScostamenti(t.RiepilogoIva, true);
    t.ScostamentoScorporoNegativo = SommaScostamenti(t.RiepilogoIva, false);

    auto aggiungi = [valori](const char* nome, double valore) {
        if (valori) valori->emplace_back(nome, valore);
    };
    // Taken before the withholdings exist: these two hold no withholding terms.
    aggiungi("ScontoTotale", ArrotondaTotale(t.ScontoTotale));
    // The names shift here: the field ImportoTotale is already net of discounts and goes out as
    // "ImportoScontato", while the value named "ImportoTotale" has the discounts added back.
    aggiungi("ImportoScontato", ArrotondaTotale(t.ImportoTotale));
    aggiungi("ImportoTotale",
             ArrotondaTotale(static_cast<long double>(t.ImportoTotale) + t.ScontoTotale));
    aggiungi("AliquotaTotale", ArrotondaTotale(t.AliquotaTotale));
    aggiungi("IvaTotale", ArrotondaTotale(t.IvaTotale));
    aggiungi("IvaSeparata", ArrotondaTotale(t.IvaSeparata));
    aggiungi("ImportoComplessivo", ArrotondaTotale(t.GetImportoComplessivo()));
    aggiungi("ImportoPagare", ArrotondaTotale(t.GetImportoPagare()));
    aggiungi("ScostamentoScorporoPositivo", ArrotondaTotale(t.ScostamentoScorporoPositivo));
    aggiungi("ScostamentoScorporoNegativo", ArrotondaTotale(t.ScostamentoScorporoNegativo));

    // The withholdings are computed with these rounded rates, the same ones that go into the list,
    // so the listed rates and amounts agree.
    const double rit = ArrotondaTotale(testata_.Ritenuta);
    const double ritSul = ArrotondaCentesimi(testata_.RitenutaSul);
    const double ena = Arrotonda(testata_.RitenutaEnasarco, 3);
    const double enaSul = ArrotondaCentesimi(testata_.RitenutaEnasarcoSul);
    aggiungi("Ritenuta", rit);
    aggiungi("RitenutaSul", ritSul);
    aggiungi("RitenutaEnasarco", ena);
    aggiungi("RitenutaEnasarcoSul", enaSul);

    const TRitenuta ritenuta =
        CalcolaRitenuta(t, esclusoRitenuta_, testata_.RitenutaSuContributi, rit, ritSul);
    t.RitenutaTotaleApplicataSu = ritenuta.base;
    t.RitenutaTotale = ritenuta.importo;
    aggiungi("RitenutaTotaleApplicataSu", ArrotondaCentesimi(ritenuta.base));
    aggiungi("RitenutaTotale", ArrotondaTotale(t.RitenutaTotale));

    const TRitenuta enasarco =
        CalcolaRitenuta(t, esclusoEnasarco_, testata_.RitenutaEnasarcoSuContributi, ena, enaSul);
    t.RitenutaEnasarcoApplicataSu = enasarco.base;
    t.RitenutaEnasarcoTotale = enasarco.importo;
    aggiungi("RitenutaEnasarcoApplicataSu", ArrotondaCentesimi(enasarco.base));
    aggiungi("RitenutaEnasarcoTotale", ArrotondaTotale(t.RitenutaEnasarcoTotale));

    // The same sum as the first value, now with the withholdings.
    t.ImportoComplessivo = ArrotondaTotale(t.GetImportoComplessivo());
}
