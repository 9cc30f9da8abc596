/*
 * Parses an invoice's XML into a small element tree and walks it, gathering findings instead of
 * stopping at the first one. Malformed XML or a missing header ends the check early, while a body
 * lacking its main blocks is skipped and the next one still examined. Inside a body the order
 * matters: lines and contributions first fill the totals and sets per rate, the summaries then add
 * their rounding, and only after that are the two sides compared. The document total and the
 * payment come last, since they build on the summaries' sums. Schema validation is separate and
 * runs xmllint as a child process.
 */
#include "tests/fiscal/ControlliSdi.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace {

// A small element tree: names without prefix, text of leaf elements.
struct Nodo {
    std::string nome;
    std::string testo;
    std::map<std::string, std::string> attributi;
    std::vector<std::unique_ptr<Nodo>> figli;

    // The first direct child with that name, or null; deeper descendants are not searched.
    const Nodo* Figlio(const std::string& n) const {
        for (const auto& f : figli)
            if (f->nome == n) return f.get();
        return nullptr;
    }
    // The pointers are borrowed from the tree and stay valid only as long as it does.
    std::vector<const Nodo*> Figli(const std::string& n) const {
        std::vector<const Nodo*> v;
        for (const auto& f : figli)
            if (f->nome == n) v.push_back(f.get());
        return v;
    }
    // A path of child names, "" when any step is missing.
    std::string Testo(std::initializer_list<const char*> percorso) const {
        // Follows the first match at each step, so repeated elements need Figli instead. A missing
        // element and an empty one both give "", and Ha is the way to tell them apart.
        const Nodo* n = this;
        for (const char* p : percorso) {
            n = n->Figlio(p);
            if (!n) return {};
        }
        return n->testo;
    }
    bool Ha(std::initializer_list<const char*> percorso) const {
        const Nodo* n = this;
        for (const char* p : percorso) {
            n = n->Figlio(p);
            if (!n) return false;
        }
        return true;
    }
};

// `pila` holds the chain of open elements, innermost last. Its raw pointers stay good while the
// tree grows, because the nodes live on the heap and moving a unique_ptr doesn't move its node.
std::unique_ptr<Nodo> Leggi(const std::string& xml, std::string& errore) {
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    std::unique_ptr<Nodo> radice;
    std::vector<Nodo*> pila;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            auto n = std::make_unique<Nodo>();
            n->nome = r.name().toString().toStdString();
            for (const auto& a : r.attributes())
                n->attributi[a.name().toString().toStdString()] =
                    a.value().toString().toStdString();
            // Taken before the move below, which leaves `n` null.
            Nodo* p = n.get();
            if (pila.empty())
                radice = std::move(n);
            else
                pila.back()->figli.push_back(std::move(n));
            pila.push_back(p);
        } else if (r.isCharacters() && !pila.empty()) {
            // Appended because the reader may deliver one element's text in several pieces, for
            // example around a CDATA section.
            pila.back()->testo += r.text().toString().toStdString();
        } else if (r.isEndElement()) {
            pila.pop_back();
        }
    }
    // After an error the part of the tree read so far is still returned, so the caller has to look
    // at `errore` as well as at the root.
    if (r.hasError()) errore = r.errorString().toStdString();
    return radice;
}

// Read as the schema writes them, whatever the C locale.
double Numero(const std::string& s) {
    return s.empty() ? 0.0 : QByteArray::fromStdString(s).toDouble();
}
// Halves round away from zero, so a credit mirrors its debit: 0.125 gives 0.13 and -0.125 gives
// -0.13.
double Cent(double x) {
    return std::round(x * 100.0) / 100.0;
}
// The extra 1e-9 absorbs binary rounding noise, so that a difference of exactly the tolerance
// still passes.
bool Diverso(double a, double b, double tolleranza) {
    return std::fabs(a - b) > tolleranza + 1e-9;
}
std::string Testo(double x) {
    return QString::number(x, 'f', 6).toStdString();
}

// Rates are grouped by this text and not by the double: "22" and "22.00" both become "22.00" and
// share one total.
std::string Chiave(double aliquota) {
    return QString::number(aliquota, 'f', 2).toStdString();
}

}  // namespace

std::vector<TScartoSdi> ControllaFileSdi(const std::string& xml) {
    std::vector<TScartoSdi> s;
    auto scarto = [&s](const char* codice, std::string dettaglio) {
        s.push_back({codice, std::move(dettaglio)});
    };
    std::string errore;
    const std::unique_ptr<Nodo> radice = Leggi(xml, errore);
    if (!radice || !errore.empty()) {
        scarto("xml", "not well-formed: " + errore);
        return s;
    }
    const Nodo* header = radice->Figlio("FatturaElettronicaHeader");
    if (!header) {
        scarto("xml", "no header");
        return s;
    }
    const std::string formato = header->Testo({"DatiTrasmissione", "FormatoTrasmissione"});
    const auto versione = radice->attributi.find("versione");
    // A missing FormatoTrasmissione reads as "", so it is reported here too unless `versione` is
    // also empty.
    if (versione == radice->attributi.end() || versione->second != formato)
        scarto("00428", "versione and FormatoTrasmissione " + formato + " differ");
    const std::string destinatario = header->Testo({"DatiTrasmissione", "CodiceDestinatario"});
    // Only these two pairings are reported: six characters with FPR12 and seven with FPA12. Other
    // lengths are left to the schema.
    if ((destinatario.size() == 6 && formato == "FPR12") ||
        (destinatario.size() == 7 && formato == "FPA12"))
        scarto("00427", "CodiceDestinatario " + destinatario + " with " + formato);
    const Nodo* cliente = header->Figlio("CessionarioCommittente");
    if (!cliente || (!cliente->Ha({"DatiAnagrafici", "IdFiscaleIVA"}) &&
                     !cliente->Ha({"DatiAnagrafici", "CodiceFiscale"})))
        scarto("00417", "customer without IdFiscaleIVA and CodiceFiscale");

    for (const Nodo* body : radice->Figli("FatturaElettronicaBody")) {
        const Nodo* generali = body->Figlio("DatiGenerali");
        const Nodo* doc = generali ? generali->Figlio("DatiGeneraliDocumento") : nullptr;
        const Nodo* beni = body->Figlio("DatiBeniServizi");
        if (!doc || !beni) {
            scarto("xml", "body without DatiGeneraliDocumento or DatiBeniServizi");
            continue;
        }
        const std::string numero = doc->Testo({"Numero"});
        // One digit anywhere is enough: "A-7" passes, while "A" or a missing number does not.
        if (numero.find_first_of("0123456789") == std::string::npos)
            scarto("00425", "Numero " + numero);
        // A missing or unreadable date gives year 0, which keeps the check on bare Natura codes
        // below from firing.
        const int anno = QByteArray::fromStdString(doc->Testo({"Data"}).substr(0, 4)).toInt();
        const bool ritenute = !doc->Figli("DatiRitenuta").empty();
        bool segnateRitenuta = false;

        std::map<std::string, double> sommaAliquota;  // lines + contributions per rate
        std::set<std::string> aliquoteUsate, natureUsate;
        // Lines, contributions and summaries share these rules but have different rejection codes,
        // so the caller passes the code for a zero rate and the one for a non-zero rate. The tests
        // are independent, and one element can yield several findings.
        auto natura = [&](const Nodo& n, const char* zero, const char* nonZero,
                          const std::string& dove) {
            const double aliquota = Numero(n.Testo({"AliquotaIVA"}));
            const bool haNatura = n.Ha({"Natura"});
            // Comparing with exactly 0 works because the rate is parsed and never computed. A
            // missing rate counts as 0 as well.
            if (aliquota == 0 && !haNatura) scarto(zero, dove + ": rate 0 without Natura");
            if (aliquota != 0 && haNatura) scarto(nonZero, dove + ": Natura with rate");
            // Catches 0.22 written where 22.00 is meant.
            if (aliquota > 0 && aliquota < 1) scarto("00424", dove + ": rate as a fraction");
            const std::string nat = n.Testo({"Natura"});
            // Equality and not a prefix test: "N3" is reported from 2021 on, "N3.1" is not.
            if (anno >= 2021 && (nat == "N2" || nat == "N3" || nat == "N6"))
                scarto("00445", dove + ": bare Natura " + nat);
        };

        for (const Nodo* l : beni->Figli("DettaglioLinee")) {
            const std::string dove = "line " + l->Testo({"NumeroLinea"});
            natura(*l, "00400", "00401", dove);
            // Discounts and surcharges apply in file order, which changes the result: 100 less 10%
            // and then less 5 is 85, while 100 less 5 and then less 10% is 85.50.
            double prezzo = Numero(l->Testo({"PrezzoUnitario"}));
            for (const Nodo* sm : l->Figli("ScontoMaggiorazione")) {
                const bool sconto = sm->Testo({"Tipo"}) == "SC";
                if (!sm->Ha({"Percentuale"}) && !sm->Ha({"Importo"}))
                    scarto("00437", dove + ": ScontoMaggiorazione without amount");
                // Importo wins when both are given. With neither, the percentage reads as 0 and
                // the price stays as it was, so the line's total can still be checked.
                if (sm->Ha({"Importo"}))
                    prezzo += (sconto ? -1 : 1) * Numero(sm->Testo({"Importo"}));
                else
                    prezzo *= 1 + (sconto ? -1 : 1) * Numero(sm->Testo({"Percentuale"})) / 100;
            }
            // A line may omit Quantita and then counts as one unit; reading the missing element as
            // a number would give 0.
            const double quantita = l->Ha({"Quantita"}) ? Numero(l->Testo({"Quantita"})) : 1.0;
            const double totale = Numero(l->Testo({"PrezzoTotale"}));
            // The product is not rounded first: 3 x 33.333 = 99.999 agrees with a written 100.00.
            if (Diverso(totale, prezzo * quantita, 0.01))
                scarto("00423", dove + ": PrezzoTotale " + l->Testo({"PrezzoTotale"}) +
                                    " against " + Testo(prezzo * quantita));
            if (l->Testo({"Ritenuta"}) == "SI") {
                segnateRitenuta = true;
                if (!ritenute) scarto("00411", dove + ": Ritenuta SI without DatiRitenuta");
            }
            const std::string k = Chiave(Numero(l->Testo({"AliquotaIVA"})));
            // Adds the total as written and not the recomputed one, since the summary has to match
            // what the lines declare.
            sommaAliquota[k] += totale;
            aliquoteUsate.insert(k);
            if (l->Ha({"Natura"})) natureUsate.insert(l->Testo({"Natura"}));
        }
        for (const Nodo* c : doc->Figli("DatiCassaPrevidenziale")) {
            natura(*c, "00413", "00414", "contribution");
            if (c->Testo({"Ritenuta"}) == "SI") {
                segnateRitenuta = true;
                if (!ritenute) scarto("00415", "contribution: Ritenuta SI without DatiRitenuta");
            }
            const std::string k = Chiave(Numero(c->Testo({"AliquotaIVA"})));
            // A contribution is taxed like a line, so its amount joins the taxable total of its
            // rate.
            sommaAliquota[k] += Numero(c->Testo({"ImportoContributoCassa"}));
            aliquoteUsate.insert(k);
            if (c->Ha({"Natura"})) natureUsate.insert(c->Testo({"Natura"}));
        }
        // The reverse of 00411 and 00415: withholding is declared, but nothing says what it
        // applies to.
        if (ritenute && !segnateRitenuta)
            scarto("ritenuta", "DatiRitenuta without any line or contribution marked");

        // Several summaries may share a rate, such as two at 0 with different Natura codes. Their
        // taxable amounts are added under one key before the comparison with the lines.
        std::map<std::string, double> riepilogoAliquota;
        std::set<std::string> aliquoteRiepilogo, natureRiepilogo;
        double somma = 0, separata = 0;
        for (const Nodo* r : beni->Figli("DatiRiepilogo")) {
            natura(*r, "00429", "00430", "summary");
            const double aliquota = Numero(r->Testo({"AliquotaIVA"}));
            const double imponibile = Numero(r->Testo({"ImponibileImporto"}));
            const double imposta = Numero(r->Testo({"Imposta"}));
            const std::string nat = r->Testo({"Natura"});
            const std::string esigibilita = r->Testo({"EsigibilitaIVA"});
            if (nat.starts_with("N6") && esigibilita == "S")
                scarto("00420", "summary " + nat + " with split payment");
            // 100.00 at 22% gives 22.00, so 22.01 passes and 22.02 is reported.
            if (Diverso(imposta, Cent(imponibile * aliquota / 100), 0.01))
                scarto("00421", "summary " + Chiave(aliquota) + ": Imposta " +
                                    r->Testo({"Imposta"}) + " on " +
                                    r->Testo({"ImponibileImporto"}));
            const std::string k = Chiave(aliquota);
            riepilogoAliquota[k] += imponibile;
            // The summary's rounding goes on the lines' side: lines of 99.60 with a rounding of
            // 0.40 match a taxable amount of 100.00. It has to be added before the comparison
            // below.
            sommaAliquota[k] += Numero(r->Testo({"Arrotondamento"}));
            aliquoteRiepilogo.insert(k);
            if (!nat.empty()) natureRiepilogo.insert(nat);
            somma += imponibile + imposta;
            // Tax under split payment is not paid to the seller, so it is kept apart and later
            // taken off the expected payment.
            if (esigibilita == "S") separata += imposta;
        }
        for (const std::string& k : aliquoteUsate)
            if (!aliquoteRiepilogo.count(k)) scarto("00419", "rate " + k + " without summary");
        for (const std::string& n : natureUsate)
            if (!natureRiepilogo.count(n)) scarto("00444", "Natura " + n + " without summary");
        // The tolerance is one whole unit of currency, far wider than the cent used elsewhere. The
        // reference is signed, so a summary of -100 against lines of 100 differs by 200.
        for (const auto& [k, imponibile] : riepilogoAliquota)
            if (Diverso(imponibile, sommaAliquota[k], 1.00))
                scarto("00422", "rate " + k + ": summary " + Testo(imponibile) + " against lines " +
                                    Testo(sommaAliquota[k]));

        // What a receiver's software relies on.
        const double bollo = Numero(doc->Testo({"DatiBollo", "ImportoBollo"}));
        const double arrotondamento = Numero(doc->Testo({"Arrotondamento"}));
        // Without ImportoTotaleDocumento the summaries' sum stands in for it in the checks that
        // follow.
        double totale = somma;
        if (doc->Ha({"ImportoTotaleDocumento"})) {
            totale = Numero(doc->Testo({"ImportoTotaleDocumento"}));
            // The stamp duty may be inside the total or left out. With summaries of 100 and a
            // stamp of 2, both 100 and 102 are accepted.
            if (Diverso(totale, somma + arrotondamento, 0.01) &&
                Diverso(totale, somma + bollo + arrotondamento, 0.01))
                scarto("totale", "ImportoTotaleDocumento " +
                                     doc->Testo({"ImportoTotaleDocumento"}) + " against summary " +
                                     Testo(somma));
        }
        if (doc->Testo({"TipoDocumento"}) == "TD04" && totale < 0)
            scarto("segno", "credit note with a negative total");
        double trattenute = 0;
        for (const Nodo* r : doc->Figli("DatiRitenuta"))
            trattenute += Numero(r->Testo({"ImportoRitenuta"}));
        for (const Nodo* p : body->Figli("DatiPagamento")) {
            const auto dettagli = p->Figli("DettaglioPagamento");
            // Only a payment block with a single instalment is compared; several instalments are
            // not added up.
            if (dettagli.size() != 1) continue;
            const double pagamento = Numero(dettagli[0]->Testo({"ImportoPagamento"}));
            // A total of 122 with 20 withheld expects a payment of 102. Tax under split payment
            // comes off in the same way, and the stamp duty may or may not be included.
            if (Diverso(pagamento, totale - trattenute - separata, 0.01) &&
                Diverso(pagamento, totale - bollo - trattenute - separata, 0.01))
                scarto("pagamento", "ImportoPagamento " + dettagli[0]->Testo({"ImportoPagamento"}) +
                                        " against " + Testo(totale - trattenute - separata));
        }
    }
    return s;
}

std::string DescriviScarti(const std::vector<TScartoSdi>& scarti) {
    std::string t;
    for (const TScartoSdi& s : scarti) t += s.codice + ": " + s.dettaglio + "\n";
    return t;
}

std::string ValidaSchemaFe(const std::vector<std::string>& file) {
    const std::string cartella = std::string(ZV_SHARED_DIR) + "/formats/fatturapa/";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libxml2 reads its catalogues from this variable. With --nonet, schemas imported by web
    // address have to be found through it on disk.
    env.insert("XML_CATALOG_FILES", QString::fromStdString(cartella + "catalog.xml"));
    p.setProcessEnvironment(env);
    // xmllint writes its messages to standard error, and merging the channels lets readAll return
    // them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList argomenti{
        "--noout", "--nonet", "--schema",
        QString::fromStdString(cartella + "Schema_del_file_xml_FatturaPA_v1.2.2.xsd")};
    for (const std::string& f : file) argomenti << QString::fromStdString(f);
    p.start("xmllint", argomenti);
    // Waits up to five minutes for all the files together. The result is also false when xmllint
    // could not be started, so that case gives the same message.
    if (!p.waitForFinished(300000)) return "xmllint did not finish";
    // The exit code means something only after a normal exit, so a crash must not count as a valid
    // file.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return "";
    return p.readAll().toStdString();
}
