/*
 * Turns a saved document's header, rows and legal references into the figures of an electronic
 * invoice, and lists what is wrong with them. CalcolaDatiFe passes over the rows once, building a
 * line from each and adding its amount in cents to a group of equal rate, nature and
 * chargeability; contributions are gathered apart and then join the same groups. The groups become
 * the summary, and the document's rounding and the payment are worked out from figures already
 * rounded for the file. ControllaDatiFe and AvvisiDatiFe read that result afterwards and change
 * nothing. The functions share no state beyond what they are passed.
 */
#include "fiscal/DatiFe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Support/Messaggi.h"
#include "documents/Arrotonda.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

namespace {

// Sums of amounts are kept in whole cents, so that a summary is the exact sum of what the
// file writes.
std::int64_t Centesimi(double x) {
    // The product with 100 can fall just short of a whole number (0.29 * 100 gives 28.999...), so
    // it is rounded to the nearest cent, not cut.
    return std::llround(Arrotonda(static_cast<long double>(x), 2) * 100.0);
}
double DaCentesimi(std::int64_t c) {
    return Arrotonda(static_cast<long double>(c) / 100.0L, 2);
}

bool StessaVoce(double aliquota, const std::string& natura, const std::string& esigibilita,
                double a, const std::string& n, const std::string& e) {
    // Comparing rates with == works because callers round both sides to 2 decimals and trim the
    // texts first; an unrounded 22.001 would open a group of its own beside 22.
    return aliquota == a && natura == n && esigibilita == e;
}

std::string Testo(double x) {
    return NumeroFe(x, 2);
}

}  // namespace

std::string NumeroFe(double valore, int decimali) {
    double r = Arrotonda(static_cast<long double>(valore), decimali);
    if (r == 0) r = 0;  // no "-0.00"
    // Both separators are set here, so that the regional settings cannot put a comma into the
    // file.
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = '\0';
    return FloatToStrF(r, TFloatFormat::ffFixed, 18, decimali, fs);
}

TDatiFe CalcolaDatiFe(const TTestataDocumentoFe& t, const std::vector<TRigaDocumentoFe>& righe,
                      const std::vector<TRiferimentoFe>& riferimenti, int decimaliQuantita,
                      int decimaliPrezzi) {
    TDatiFe d;
    // Out-of-range settings are pulled to the nearest limit: 0 becomes 2 and 9 becomes 8. The
    // lines below round with these values, not with the parameters.
    d.DecimaliQuantita = std::clamp(decimaliQuantita, 2, 8);
    d.DecimaliPrezzi = std::clamp(decimaliPrezzi, 2, 8);
    const std::string tipoFe = UpperCase(Trim(t.TipoFatturaElettronica));
    // Either sign is enough for FPA12: the document's type or a recipient code of 6 characters. A
    // type of FPA12 with a code of another length keeps FPA12 here, and ControllaDatiFe reports
    // it.
    d.FormatoTrasmissione =
        tipoFe.starts_with("FPA12") || Trim(t.CodiceDestinatario).size() == 6 ? "FPA12" : "FPR12";

    // A credit note stores negative totals; its file states the same figures as positive.
    const double segno = UpperCase(Trim(t.Tipologia)) == "NA" ? -1.0 : 1.0;
    const bool ritenuta = t.RitenutaTotale != 0;
    const bool enasarco = t.EnasarcoTotale != 0;

    struct Voce {
        double aliquota;
        std::string natura, esigibilita;
        std::int64_t imponibile = 0;
    };
    std::vector<Voce> voci;
    // Adds to the group with the same three keys or opens a new one at the end, so the groups stay
    // in order of first appearance, which the sort further down relies on.
    auto somma = [&voci](double aliquota, const std::string& natura, const std::string& esigibilita,
                         std::int64_t centesimi) {
        for (Voce& v : voci)
            if (StessaVoce(aliquota, natura, esigibilita, v.aliquota, v.natura, v.esigibilita)) {
                v.imponibile += centesimi;
                return;
            }
        voci.push_back({aliquota, natura, esigibilita, centesimi});
    };

    // The amount adds up contributions already rounded row by row, while the taxable base stays
    // unrounded until the end. Two rows of 10.10 at 4% give 0.40 each, so 0.80 on a base of 20.20.
    struct Contributo {
        double aliquotaIva;
        std::string natura, esigibilita;
        std::int64_t importo = 0;
        long double imponibile = 0;
    };
    std::vector<Contributo> contributi;
    const double k = t.AliquotaContributi;

    d.Linee.reserve(righe.size());
    int numero = 0;
    for (const TRigaDocumentoFe& r : righe) {
        TLineaFe l;
        l.Numero = ++numero;
        l.Codice = Trim(r.Nome);
        l.Descrizione = r.Descrizione;
        l.Misura = r.Misura;
        l.CodiceIva = r.CodiceIva;
        l.EsigibilitaIva = Trim(r.EsigibilitaIva);
        l.Aliquota = Arrotonda(r.IVA, 2);
        l.Natura = Trim(r.Natura);
        l.Descrittivo = r.Descrittivo;
        // The schema's quantity has no sign: a return carries it on the price.
        const double verso = r.Quantita < 0 ? -1.0 : 1.0;
        // A return of -2 pieces at 10.00 becomes quantity 2, price -10.00 and total -20.00.
        l.Quantita = Arrotonda(std::fabs(r.Quantita), d.DecimaliQuantita);
        l.PrezzoUnitario = Arrotonda(verso * r.PrezzoScontato, d.DecimaliPrezzi);
        // Multiplies the rounded figures, so that the total agrees with the price and quantity the
        // file shows: 3 pieces at 3.333 with 2 decimals give 3.33 * 3 = 9.99, not 10.00.
        l.PrezzoTotale = Arrotonda(static_cast<long double>(l.PrezzoUnitario) * l.Quantita, 2);
        // One flag covers both withholdings; a row is free of it only when each one the document
        // has is switched off for that row.
        l.Ritenuta = (ritenuta && !r.NoRitenuta) || (enasarco && !r.NoRitenutaEnasarco);
        somma(l.Aliquota, l.Natura, l.EsigibilitaIva, Centesimi(l.PrezzoTotale));

        if (k != 0 && !r.NoContributi) {
            // Starts from the price before the file's rounding and keeps the quantity's sign, so a
            // returned row lowers the contribution.
            const long double base = static_cast<long double>(r.PrezzoScontato) * r.Quantita;
            const std::int64_t importo = Centesimi(Arrotonda(base * k * 0.01L, 2));
            // A contribution that rounds to zero opens no group, and its base is not counted
            // either.
            if (importo != 0) {
                // Without VAT the contribution stands at 0% and needs a nature.
                const double aliquotaIva = t.IvaSuContributi ? l.Aliquota : 0.0;
                // A nature goes only with a 0% rate. When contributions bear no VAT, a 22% row
                // without a nature gives its contribution 0% and the default nature, while a row
                // that has a nature passes its own on.
                std::string natura = aliquotaIva == 0 ? l.Natura : std::string();
                if (aliquotaIva == 0 && natura.empty()) natura = NaturaContributoSenzaIva;
                const std::string esigibilita = t.IvaSuContributi ? l.EsigibilitaIva : "";
                auto it = std::find_if(contributi.begin(), contributi.end(), [&](const auto& c) {
                    return StessaVoce(aliquotaIva, natura, esigibilita, c.aliquotaIva, c.natura,
                                      c.esigibilita);
                });
                if (it == contributi.end())
                    it = contributi.insert(contributi.end(),
                                           Contributo{aliquotaIva, natura, esigibilita});
                it->importo += importo;
                it->imponibile += base;
            }
        }
        // The move comes last because the contribution step above still reads the line's rate,
        // nature and chargeability.
        d.Linee.push_back(std::move(l));
    }

    const bool ritenutaCassa =
        (ritenuta && t.RitenutaSuContributi) || (enasarco && t.EnasarcoSuContributi);
    for (const Contributo& c : contributi) {
        TCassaFe cassa;
        cassa.TipoCassa = Trim(t.TipoCassa);
        cassa.AlCassa = Arrotonda(k, 2);
        cassa.Importo = DaCentesimi(c.importo);
        cassa.Imponibile = Arrotonda(c.imponibile, 2);
        cassa.AliquotaIva = c.aliquotaIva;
        cassa.Natura = c.natura;
        cassa.EsigibilitaIva = c.esigibilita;
        cassa.Ritenuta = ritenutaCassa;
        // Has to run before the groups are sorted and summed: the contribution raises the taxable
        // amount of its group, or opens one when no row has the same keys.
        somma(c.aliquotaIva, c.natura, c.esigibilita, c.importo);
        d.Cassa.push_back(std::move(cassa));
    }

    // The sort is stable, so groups of equal rate, such as two natures at 0%, keep their order of
    // appearance.
    std::stable_sort(voci.begin(), voci.end(),
                     [](const Voce& a, const Voce& b) { return a.aliquota > b.aliquota; });
    std::int64_t riepilogo = 0;
    for (const Voce& v : voci) {
        TRiepilogoFe r;
        r.Aliquota = v.aliquota;
        r.Natura = v.natura;
        r.EsigibilitaIva = v.esigibilita;
        // The first matching reference with a text wins. Its rate is rounded and its texts trimmed
        // here because the group's keys already are.
        for (const TRiferimentoFe& f : riferimenti)
            if (StessaVoce(v.aliquota, v.natura, v.esigibilita, Arrotonda(f.Aliquota, 2),
                           Trim(f.Natura), Trim(f.EsigibilitaIva)) &&
                !Trim(f.Riferimento).empty()) {
                r.Riferimento = Trim(f.Riferimento);
                break;
            }
        r.Imponibile = DaCentesimi(v.imponibile);
        // The tax is taken on the group's sum, not row by row: three rows of 1.02 at 22% give 3.06
        // and a tax of 0.67, where three separate taxes of 0.22 would give 0.66.
        r.Imposta = Arrotonda(static_cast<long double>(r.Imponibile) * r.Aliquota / 100.0L, 2);
        riepilogo += v.imponibile + Centesimi(r.Imposta);
        d.Riepilogo.push_back(std::move(r));
    }

    // The stored total adds the line discounts back and holds the withholdings: the file's is
    // taxable amount plus VAT, before any withholding.
    const long double totale = static_cast<long double>(t.ImportoComplessivo) - t.ScontoTotale -
                               t.RitenutaTotale - t.EnasarcoTotale;
    // With 100 taxable after a discount of 10, 22 of VAT and a withholding of -20, the stored
    // total is 112, and 112 - 10 + 20 = 122. On a credit note the sign turns a stored -122 into
    // 122.
    d.ImportoTotaleDocumento = Arrotonda(segno * totale, 2);
    // Positive when the document's total exceeds the summary: 122.01 against 122.00 gives 0.01.
    d.Arrotondamento = DaCentesimi(Centesimi(d.ImportoTotaleDocumento) - riepilogo);
    // The withholding is stored with the sign opposite to the document's, so it is turned round:
    // -20 on an invoice and 20 on a credit note both give 20.
    d.ImportoRitenuta = Arrotonda(-segno * static_cast<long double>(t.RitenutaTotale), 2);
    d.ImportoEnasarco = Arrotonda(-segno * static_cast<long double>(t.EnasarcoTotale), 2);
    // What the customer pays, from the file's own figures: the total less the withholdings and
    // the VAT the customer pays to the State (split payment).
    std::int64_t pagamento = Centesimi(d.ImportoTotaleDocumento) - Centesimi(d.ImportoRitenuta) -
                             Centesimi(d.ImportoEnasarco);
    // With a total of 122, a withholding of 20 and 22 of VAT under split payment, the payment is
    // 80.
    for (const TRiepilogoFe& r : d.Riepilogo)
        if (r.EsigibilitaIva == "S") pagamento -= Centesimi(r.Imposta);
    d.ImportoPagamento = DaCentesimi(pagamento);
    d.ImportoBollo = Arrotonda(t.ImportoBollo, 2);
    const std::string stato = UpperCase(Trim(t.CodiceStato));
    // An empty country code counts as Italy and keeps the customer's own postcode.
    d.CapCessionario = stato.empty() || stato == "IT" ? Trim(t.CAP) : "00000";
    return d;
}

// Gathers every problem instead of stopping at the first: the lines' in line order, then the
// customer's.
std::vector<std::string> ControllaDatiFe(const TDatiFe& d, const TTestataDocumentoFe& t) {
    std::vector<std::string> m;
    auto aggiungi = [&m](std::string_view testo, const TMessageParams& p) {
        m.push_back(ReplaceMessageParams(testo, &p));
    };
    for (const TLineaFe& l : d.Linee) {
        // The order matters, since the messages refer to these by position: {0} line number, {1}
        // VAT code, {2} nature, {3} rate.
        const TMessageParams p{IntToStr(l.Numero), l.CodiceIva, l.Natura, Testo(l.Aliquota)};
        if (l.Aliquota == 0 && l.Natura.empty())
            aggiungi(
                "Riga {0}: l'aliquota IVA è 0% ma manca la natura dell'operazione. Indicare la "
                "natura nel codice IVA \"{1}\" (archivio Aliquote IVA, campo Natura).",
                p);
        else if (l.Aliquota != 0 && !l.Natura.empty())
            aggiungi(
                "Riga {0}: la natura {2} vale solo per l'aliquota 0%, non per il {3}%. Togliere "
                "la natura dal codice IVA \"{1}\" o usare un codice a 0% (archivio Aliquote IVA, "
                "campo Natura).",
                p);
        // Tested apart from the two cases above, so one line can give two messages: 22% with an N6
        // nature and chargeability S breaks both rules.
        if (l.EsigibilitaIva == "S" && l.Natura.starts_with("N6"))
            aggiungi(
                "Riga {0}: la scissione dei pagamenti (esigibilità S) non è ammessa con "
                "l'inversione contabile ({2}). Correggere l'esigibilità del codice IVA \"{1}\" "
                "(archivio Aliquote IVA, campo Esigibilità IVA).",
                p);
    }
    if (Trim(t.PartitaIva).empty() && Trim(t.CodiceFiscale).empty())
        m.push_back(
            "Il cliente non ha né la partita IVA né il codice fiscale: indicarne almeno uno "
            "nell'anagrafica del cliente (campi Partita IVA e Codice fiscale).");
    const std::string codice = Trim(t.CodiceDestinatario);
    // Fires only when the document's type asked for FPA12, because a format chosen by the code's
    // length already has 6 characters.
    if (d.FormatoTrasmissione == "FPA12" && codice.size() != 6)
        aggiungi(
            "Il cliente è una pubblica amministrazione (FPA12) ma il codice destinatario "
            "\"{0}\" non è il codice univoco ufficio di 6 caratteri: indicarlo nell'anagrafica "
            "del cliente (campo Codice destinatario).",
            TMessageParams{codice});
    return m;
}

// Gives one notice however many descriptive lines there are.
std::vector<std::string> AvvisiDatiFe(const TDatiFe& d) {
    std::vector<std::string> m;
    if (std::any_of(d.Linee.begin(), d.Linee.end(),
                    [](const TLineaFe& l) { return l.Descrittivo; }))
        m.push_back(
            "La fattura contiene una riga descrittiva. Le righe descrittive non sono supportate "
            "nella fattura elettronica.");
    return m;
}
