// The table designs, as the data modules create them. See TableDesigns.h.
#include "datastore/TableDesigns.h"

#include <string>

#include "datastore/ElencoTabelle.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"

namespace {

// Turns the two table lists into ready descriptions of fields, indexes, links, data sources and
// report data sets, and builds live in-memory tables from them. The one-letter helpers make field
// designs, the Progetto functions combine them into one table each, and the list macros collect
// those into function-local statics. The statics are built at first use, each one calling the
// lists it needs, and then live for the rest of the run, so pointers into them stay valid. Lookup
// by name searches both modules, and creating a table applies the design found and then opens the
// table unless the design says otherwise.
constexpr TFieldDesign S(const char* name, int size) {
    return TFieldDesign{name, ftString, size};
}
// Types without a declared length pass size 0; DesignDisplayWidth then picks their width from the
// type, which is 5 for a boolean.
constexpr TFieldDesign B(const char* name) {
    return TFieldDesign{name, ftBoolean, 0};
}
constexpr TFieldDesign F(const char* name) {
    return TFieldDesign{name, ftFloat, 0};
}
constexpr TFieldDesign I(const char* name) {
    return TFieldDesign{name, ftInteger, 0};
}
constexpr TFieldDesign A(const char* name) {
    return TFieldDesign{name, ftAutoInc, 0};
}
constexpr TFieldDesign D(const char* name) {
    return TFieldDesign{name, ftDate, 0};
}
constexpr TFieldDesign T(const char* name) {
    return TFieldDesign{name, ftTime, 0};
}
constexpr TFieldDesign DT(const char* name) {
    return TFieldDesign{name, ftDateTime, 0};
}

// One design per table of ElencoTabelle.h, named after it: the name it is given, fields,
// index definitions, master link (source, fields), current index fields, created closed. A
// table of the list without its design does not compile; a design left out of the list is
// an unused function, which the warnings catch.
TTableDesign ProgettoTabellaArticoliInFattura(const char* nome) {
    // The label set on Quantita changes only the caption: code still finds the field as Quantita.
    // ScaricaMagazzino and IdLinea are kept per row, so one document can mix rows with different
    // stock settings. A text that fits in TabellaArticoli also fits here, since Misura is 5
    // characters against 4 and DicituraIva 256 against 128.
    return {nome,
            {S("Nome", 64),
             S("Descrizione", 1024),
             B("Descrittivo"),
             F("Quantita").WithLabel("QUANTc"),
             S("Misura", 5),
             S("Valuta", 4),
             F("Prezzo"),
             B("ScontoPercentuale"),
             F("Sconto"),
             F("IVA"),
             B("Ivato"),
             S("CodiceIva", 16),
             S("DicituraIva", 256),
             B("NoContributi"),
             B("NoRitenuta"),
             B("NoRitenutaEnasarco"),
             B("ScaricaMagazzino"),
             I("IdLinea"),
             S("Natura", 4),
             S("EsigibilitaIva", 1),
             S("TipoSpesa", 2),
             S("FlagTipoSpesa", 1)},
            {},
            {},
            nullptr,
            false};
}

// Provincia is marked required, as it is for agents, suppliers and the filtered customer list, but
// not in TabellaClienteInFattura or TabellaDitta. Code that adds a customer has to give it a
// value, while a document can be written without one.
TTableDesign ProgettoTabellaClienti(const char* nome) {
    return {nome,
            {S("Denominazione", 128),
             S("CodiceFiscale", 24),
             S("PartitaIVA", 24),
             S("Indirizzo", 128),
             S("Citta", 32),
             S("CAP", 5),
             S("Provincia", 4).Required(),
             S("Stato", 16),
             S("Telefono", 24),
             S("TelefonoAlternativo", 24),
             S("Fax", 24),
             S("IndirizzoMail", 64),
             S("BancaAppoggio", 128),
             S("ModalitaPagamento", 1024),
             S("Destinazione", 1024),
             S("CodiceIva", 16),
             S("Listino", 16),
             S("Commenti", 1024),
             S("CodiceModalitaPagamento", 4),
             S("CodiceStato", 2),
             S("CodiceDestinatario", 7),
             S("TipoFatturaElettronica", 16),
             S("PecDestinatario", 256),
             S("Id", 32),
             S("Modalita", 2)},
            {},
            {},
            nullptr,
            false};
}

// One record holds both the customer's details as they stand on the document and the document's
// own number, dates, rates and totals. It is the one design marked as created closed, so
// CreateDesignedTable returns it unopened and the caller must open it before adding a record.
// ImportoComplessivoConRitenuta is also the one field declared as internally calculated.
TTableDesign ProgettoTabellaClienteInFattura(const char* nome) {
    return {nome,
            {S("Denominazione", 128),
             S("CodiceFiscale", 24),
             S("PartitaIVA", 24),
             S("Indirizzo", 128),
             S("Citta", 32),
             S("CAP", 5),
             S("Provincia", 4),
             S("Stato", 16),
             S("IndirizzoMail", 64),
             S("Telefono", 24),
             S("TelefonoAlternativo", 24),
             S("Fax", 24),
             S("BancaAppoggio", 128),
             S("Destinazione", 1024),
             F("Iva"),
             B("IvaSuContributi"),
             F("Aliquota"),
             F("Ritenuta"),
             F("RitenutaSul"),
             F("RitenutaTotale"),
             B("RitenutaSuContributi"),
             F("RitenutaEnasarco"),
             F("RitenutaEnasarcoSul"),
             F("RitenutaEnasarcoTotale"),
             B("RitenutaEnasarcoSuContributi"),
             I("Numero"),
             S("Modificatore", 5),
             D("Data"),
             S("Commenti", 1024),
             I("IdContributo"),
             S("Dicitura", 24),
             B("ContributiCorpoFattura"),
             F("ImportoTotale"),
             F("ScontoTotale"),
             F("AliquotaTotale"),
             F("IVATotale"),
             B("Accompagnatoria"),
             I("NumeroColli"),
             F("Peso"),
             S("UnitaPeso", 4),
             S("AspettoEsteriore", 128),
             S("ModalitaPagamento", 1024),
             S("CuratoreTrasporto", 24),
             S("CausaleTrasporto", 64),
             D("DataTrasporto"),
             T("OraTrasporto"),
             D("DataRitiro"),
             T("OraRitiro"),
             S("Vettore", 128),
             S("Tipologia", 2),
             D("DataScadenza"),
             S("CodiceIva", 16),
             B("Pagato"),
             D("DataPagamento"),
             I("IdAgente"),
             B("CaricoAgente"),
             F("ScostamentoScorporoNegativo"),
             F("ScostamentoScorporoPositivo"),
             B("CorreggiScorporo"),
             S("CodiceModalitaPagamento", 4),
             S("AnagraficaVettore", 80),
             S("CodiceStato", 2),
             S("CodiceCondizioniPagamento", 4),
             S("CodiceDestinatario", 7),
             F("ImportoComplessivo"),
             F("ImportoPagare"),
             F("IvaSeparata"),
             S("BolloVirtuale", 1),
             F("ImportoBollo"),
             S("CausalePagamento", 2),
             S("TipoRitenuta", 4),
             S("TipoCassa", 4),
             F("ImportoComplessivoConRitenuta").InternalCalc(),
             S("TipoFatturaElettronica", 16),
             S("PecDestinatario", 256),
             S("Modalita", 2),
             S("Avanzamento", 2),
             B("Elettronica")},
            {},
            {},
            nullptr,
            true};
}

// The nine Cnd flags each end in the short name of a main-module table, for instance CndClienti
// and TabellaClienti, so renaming either side breaks that pairing. Abi, Cab and Conto are text,
// which keeps leading zeros. DenominazioneBreve has the same width as in TabellaFeDitta and
// TabellaFeCount, the tables that carry it to name their company.
TTableDesign ProgettoTabellaDitta(const char* nome) {
    return {nome,
            {S("DenominazioneBreve", 32),
             S("Denominazione", 192),
             S("CodiceFiscale", 24),
             S("PartitaIVA", 24),
             S("Indirizzo", 128),
             S("Citta", 32),
             S("CAP", 5),
             S("Provincia", 4),
             S("NumeroTelefono", 16),
             S("NumeroFax", 16),
             S("NumeroCellulare", 16),
             S("IndirizzoMail", 64),
             S("Banca", 64),
             S("IBAN", 34),
             S("BIC", 11),
             S("Abi", 5),
             S("Cab", 5),
             S("Conto", 12),
             S("CodiceSIA", 5),
             I("Colore"),
             B("CndArticoli"),
             B("CndClienti"),
             B("CndAppunti"),
             B("CndContributi"),
             B("CndAliquoteIva"),
             B("CndUnitaMisura"),
             B("CndCommenti"),
             B("CndDiciture"),
             B("CndFormati"),
             S("Stato", 16),
             S("CodiceStato", 2),
             I("FeProgressivoGlobale"),
             S("FeSoggettoEmittente", 2),
             S("TerzoCodiceFiscale", 16),
             S("TerzoIdentificativo", 28),
             S("TerzoCodiceStato", 2),
             S("TerzoStato", 32),
             S("TerzoDenominazione", 256),
             S("TerzoCodEori", 17),
             I("Ordine")},
            {},
            {},
            nullptr,
            false};
}

// These fields are a subset of TabellaFatture's, with the same names, types and widths, so an
// archive row can be copied by field name. ReportDocumenti reads this table, so a field a template
// is to print through it must be added here as well as to the archive.
TTableDesign ProgettoTabellaFattureReport(const char* nome) {
    return {nome,
            {I("Fattura"),
             S("Modificatore", 5),
             D("Data"),
             S("Denominazione", 128),
             F("Aliquota"),
             F("IVA"),
             F("Ritenuta"),
             F("ImportoTotale"),
             F("ScontoTotale"),
             F("AliquotaTotale"),
             F("IVATotale"),
             F("RitenutaTotale"),
             F("RitenutaEnasarcoTotale"),
             D("DataScadenza"),
             B("Pagato"),
             D("DataPagamento"),
             S("Tipologia", 2),
             B("Protetta"),
             F("ScostamentoScorporoPositivo"),
             F("ScostamentoScorporoNegativo"),
             F("ImportoComplessivo"),
             F("ImportoPagare"),
             F("IvaSeparata")},
            {},
            {},
            nullptr,
            false};
}

// The primary key is name plus price list: item "A" may appear once under list "1" and once under
// list "2", but not twice under the same list. The second index serves the master link, which
// shows the items of the current price list. The link names SrcListini, the special source name
// made in MakeSourcesDC, so the two spellings must stay equal.
TTableDesign ProgettoTabellaArticoli(const char* nome) {
    return {nome,
            {S("Nome", 64),
             S("Descrizione", 1024),
             B("Descrittivo"),
             S("Misura", 4),
             F("Prezzo"),
             B("ScontoPercentuale"),
             F("Sconto"),
             S("CodiceIva", 16),
             F("IVA"),
             B("Ivato"),
             S("DicituraIva", 128),
             B("NoContributi"),
             B("NoRitenuta"),
             B("NoRitenutaEnasarco"),
             S("Listino", 16),
             S("Natura", 4),
             S("EsigibilitaIva", 1),
             S("TipoSpesa", 2),
             S("FlagTipoSpesa", 1),
             S("Id", 32)},
            {{"ArticoliKey", "Nome;Listino", ixPrimary | ixUnique}, {"ListinoKey", "Listino", 0}},
            {"SrcListini", "Listino"},
            nullptr,
            false};
}

// A document is identified here by Tipologia, Fattura, Modificatore and Data together, and other
// tables repeat those four fields to refer to it. The index on Tipologia is not unique, since many
// documents share a type. The "0.00" format affects display alone: 12.345 is shown with two
// decimals but keeps its stored value.
TTableDesign ProgettoTabellaFatture(const char* nome) {
    return {nome,
            {I("Fattura"),
             S("Modificatore", 5),
             D("Data"),
             S("Denominazione", 128),
             F("Aliquota"),
             F("IVA"),
             F("Ritenuta"),
             F("ImportoTotale"),
             F("ScontoTotale"),
             F("AliquotaTotale"),
             F("IVATotale"),
             F("RitenutaTotale"),
             F("RitenutaEnasarcoTotale"),
             D("DataScadenza"),
             B("Pagato"),
             D("DataPagamento"),
             S("Tipologia", 2),
             B("Protetta"),
             B("Selezione"),
             F("ImportoComplessivo").WithFormat("0.00"),
             S("Checksum", 40),
             I("Esportazione"),
             I("IdAgente"),
             F("ScostamentoScorporoPositivo"),
             F("ScostamentoScorporoNegativo"),
             I("FeProgressivo"),
             F("ImportoPagare"),
             F("IvaSeparata"),
             S("Protocollo", 24),
             D("DataAccoglienza"),
             S("Appunto", 128),
             S("MemoAppunto", 2048),
             I("Priorita"),
             S("Avanzamento", 2),
             B("Elettronica")},
            {{"TabellaFattureIndex0", "Tipologia", 0}},
            {},
            nullptr,
            false};
}

// This holds the rows as printed, next to the rows being composed in TabellaArticoliInFattura.
// PrezzoScontato, PrezzoIvato, ImportoTotale, NumeroRiga and TipoRiga exist only on this side and
// are ordinary stored fields, so whoever fills the table has to work them out before the report
// runs.
TTableDesign ProgettoTabellaStampaArticoli(const char* nome) {
    return {
        nome,
        {S("Nome", 60), S("Descrizione", 1024), B("Descrittivo"), F("Quantita").WithLabel("QUANTc"),
         S("Misura", 5), F("Prezzo"), F("PrezzoScontato"), F("PrezzoIvato"), B("ScontoPercentuale"),
         F("Sconto"), S("Valuta", 4), S("CodiceIva", 16), F("IVA"), B("Ivato"), F("ImportoTotale"),
         I("IdLinea"), S("Natura", 4), I("NumeroRiga"), S("TipoRiga", 2)},
        {},
        {},
        nullptr,
        false};
}

// Apart from DescContributo and LabelContributo, these fields recur in TabellaClienteInFattura
// with the same type and width. A document can therefore carry its own copy of the settings, and a
// later change here does not alter it. A field added for the calculation normally belongs in both
// designs.
TTableDesign ProgettoTabellaContributi(const char* nome) {
    return {nome,
            {I("IdContributo"), S("DescContributo", 64), S("LabelContributo", 20),
             S("Dicitura", 24), S("TipoCassa", 4), F("Aliquota"), B("IvaSuContributi"),
             F("Ritenuta"), F("RitenutaSul"), B("RitenutaSuContributi"), F("RitenutaEnasarco"),
             F("RitenutaEnasarcoSul"), B("RitenutaEnasarcoSuContributi"),
             B("ContributiCorpoFattura"), S("CausalePagamento", 2), S("TipoRitenuta", 4)},
            {},
            {},
            nullptr,
            false};
}

// The list keeps one field of its own after the index's: TotaleDocumento, the total printed on
// the document, worked out by the list's fill (the index's overall total adds the line
// discounts back).
TTableDesign ProgettoTabellaFattureFiltrate(const char* nome) {
    // Compared with TabellaFatture this list leaves out Checksum, FeProgressivo and the three note
    // fields Appunto, MemoAppunto and Priorita. Code that needs one of those has to go back to the
    // archive row. No index is declared, so the rows have no design-given order by type.
    return {nome,
            {I("Fattura"),
             S("Modificatore", 5),
             D("Data"),
             S("Denominazione", 128),
             F("Aliquota"),
             F("IVA"),
             F("Ritenuta"),
             F("ImportoTotale"),
             F("ScontoTotale"),
             F("AliquotaTotale"),
             F("IVATotale"),
             F("RitenutaTotale"),
             F("RitenutaEnasarcoTotale"),
             D("DataScadenza"),
             B("Pagato"),
             D("DataPagamento"),
             S("Tipologia", 2),
             B("Protetta"),
             B("Selezione"),
             F("ImportoComplessivo"),
             I("Esportazione"),
             I("IdAgente"),
             F("ScostamentoScorporoPositivo"),
             F("ScostamentoScorporoNegativo"),
             F("ImportoPagare"),
             F("IvaSeparata"),
             S("Protocollo", 24),
             D("DataAccoglienza"),
             B("Elettronica"),
             S("Avanzamento", 2),
             F("TotaleDocumento")},
            {},
            {},
            nullptr,
            false};
}

// Totale is an ordinary field, not a calculated one: the code that fills the ledger must supply
// the value for each row, and must refill the later rows if an earlier amount changes and Totale
// is kept as a running figure. The three amounts are displayed with two decimals.
TTableDesign ProgettoTabellaMastrino(const char* nome) {
    return {nome,
            {D("Data"), S("Descrizione", 128), F("Dare").WithFormat("0.00"),
             F("Avere").WithFormat("0.00"), F("Totale").WithFormat("0.00"), S("Cliente", 128),
             S("Valuta", 4)},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaRiepilogo(const char* nome) {
    return {nome, {S("Descrizione", 128), F("Importo")}, {}, {}, nullptr, false};
}

TTableDesign ProgettoTabellaAppunti(const char* nome) {
    return {nome,
            {S("Appunto", 128), S("MemoAppunto", 2048), I("Priorita"), D("DataScadenza"),
             T("OraScadenza"), B("Allarme"), I("OrePreavviso"), I("MinutiPreavviso"), I("Numero"),
             S("Modificatore", 5), S("Tipologia", 2)},
            {},
            {},
            nullptr,
            false};
}

// The descriptive fields have the widths of TabellaAliquoteIva (256 for the wording, 100 for the
// legal reference, 4 for Natura), so a rate's texts fit here uncut. The wording is called
// DescrizioneIva here and DicituraIva there, so a copy by field name would miss it.
TTableDesign ProgettoTabellaRiepilogoIva(const char* nome) {
    return {nome,
            {S("CodiceIva", 16), F("Imponibile"), S("DescrizioneIva", 256), F("Aliquota"),
             F("Importo"), S("Natura", 4), S("EsigibilitaIva", 1), S("RiferimentoNormativo", 100),
             F("ImponibileAssoluto")},
            {},
            {},
            nullptr,
            false};
}

// Natura is four characters wide because the electronic invoice's codes can carry a subcode, such
// as N2.1. No unique index is declared on CodiceIva, so the design itself does not stop two rows
// from having the same code.
TTableDesign ProgettoTabellaAliquoteIva(const char* nome) {
    return {nome,
            {S("CodiceIva", 16), F("IVA"), S("DicituraIva", 256), S("Natura", 4),
             S("EsigibilitaIva", 1), S("RiferimentoNormativo", 100), I("Ordine")},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaRiepilogoContributi(const char* nome) {
    return {nome,    {F("ImportoContributo"), S("CodiceIva", 16), F("Iva"), S("DicituraIva", 28)},
            {},      {},
            nullptr, false};
}

TTableDesign ProgettoTabellaDettaglioCalcolo(const char* nome) {
    return {nome, {S("Descrizione", 96), F("Importo")}, {}, {}, nullptr, false};
}

// A row points to its document through Tipologia, Fattura, Modificatore and Data, typed as in
// TabellaFatture. There is no index over them, so the table neither speeds up that lookup nor
// refuses a second row for the same document; the code that adds rows has to check.
TTableDesign ProgettoTabellaAltroFatture(const char* nome) {
    return {nome,
            {S("Tipologia", 2), I("Fattura"), S("Modificatore", 5), D("Data"), D("DataInvioMail"),
             I("Anno")},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaUnitaMisura(const char* nome) {
    return {nome, {S("Unita", 6), S("Descrizione", 32)}, {}, {}, nullptr, false};
}

TTableDesign ProgettoTabellaDiciture(const char* nome) {
    return {nome, {S("IdDicitura", 32), S("Dicitura", 256)}, {}, {}, nullptr, false};
}

TTableDesign ProgettoTabellaCommenti(const char* nome) {
    return {nome, {S("IdCommento", 32), S("IdTipologia", 2), S("Commento", 1024)}, {}, {}, nullptr,
            false};
}

// The bank details name their customer only by Denominazione, as wide as in TabellaClienti. A
// customer whose name changes is no longer matched until the name is changed here too;
// TabellaGruppiClienti depends on the name in the same way.
TTableDesign ProgettoTabellaFiscaleClienti(const char* nome) {
    return {nome,
            {S("Denominazione", 128), S("Abi", 5), S("Cab", 5), S("Conto", 12), S("Banca", 128),
             S("Filiale", 128)},
            {},
            {},
            nullptr,
            false};
}

// This has the fields of TabellaFattureFiltrate without TotaleDocumento, but Selezione and
// ImportoComplessivo come in the opposite order. Copying between the two must therefore go by
// field name, not by position. The index name is shared with several other document tables; that
// causes no clash, because index definitions belong to their own table.
TTableDesign ProgettoTabellaDocumenti(const char* nome) {
    return {nome,
            {I("Fattura"), S("Modificatore", 5), D("Data"), S("Denominazione", 128), F("Aliquota"),
             F("IVA"), F("Ritenuta"), F("ImportoTotale"), F("ScontoTotale"), F("AliquotaTotale"),
             F("IVATotale"), F("RitenutaTotale"), F("RitenutaEnasarcoTotale"), D("DataScadenza"),
             B("Pagato"), D("DataPagamento"), S("Tipologia", 2), B("Protetta"),
             F("ImportoComplessivo").WithFormat("0.00"), B("Selezione"), I("Esportazione"),
             I("IdAgente"), F("ScostamentoScorporoPositivo"), F("ScostamentoScorporoNegativo"),
             // The index's amount to pay and VAT paid by the buyer: the list shows and sums them.
             F("ImportoPagare"), F("IvaSeparata"), S("Protocollo", 24), D("DataAccoglienza"),
             B("Elettronica"), S("Avanzamento", 2)},
            {{"TabellaFattureIndex0", "Tipologia", 0}},
            {},
            nullptr,
            false};
}

// It extends TabellaDocumenti with three fields that the source list does not have, so a fill that
// copies matching fields leaves them empty and has to set them separately.
TTableDesign ProgettoTabellaDocumentiFiltrati(const char* nome) {
    return {nome,
            {I("Fattura"), S("Modificatore", 5), D("Data"), S("Denominazione", 128), F("Aliquota"),
             F("IVA"), F("Ritenuta"), F("ImportoTotale"), F("ScontoTotale"), F("AliquotaTotale"),
             F("IVATotale"), F("RitenutaTotale"), F("RitenutaEnasarcoTotale"), D("DataScadenza"),
             B("Pagato"), D("DataPagamento"), S("Tipologia", 2), B("Protetta"),
             F("ImportoComplessivo").WithFormat("0.00"), B("Selezione"), I("Esportazione"),
             I("IdAgente"), F("ScostamentoScorporoPositivo"), F("ScostamentoScorporoNegativo"),
             F("ImportoPagare"), F("IvaSeparata"), S("Protocollo", 24), D("DataAccoglienza"),
             B("Elettronica"), S("Avanzamento", 2),
             // The health-expense export's own choices for a listed document: the citizen
             // opposes, and the payment is traced ("SI", "NO"; empty: as the document says).
             B("OpposizioneTS"), S("PagamentoTracciatoTS", 2),
             // The total printed on the document, as in the archive's list.
             F("TotaleDocumento")},
            {{"TabellaFattureIndex0", "Tipologia", 0}},
            {},
            nullptr,
            false};
}

// Each row ties a document, by its four identifying fields, to an authorisation number and a
// receipt date. The authorisation number is an integer here and in TabellaRibaCreditore, so the
// two compare without conversion.
TTableDesign ProgettoTabellaRiba(const char* nome) {
    return {nome,
            {I("NumeroAutorizzazione"), I("Fattura"), S("Modificatore", 5), D("Data"),
             S("Tipologia", 2), D("DataRiba"), I("Anno")},
            {{"TabellaFattureIndex0", "Tipologia", 0}},
            {},
            nullptr,
            false};
}

// The unique key allows one Formato per Tipologia, so a changed format has to be an edit of the
// existing row and not a second row. Tipologia is 5 characters wide here, while the document
// tables use 2.
TTableDesign ProgettoTabellaFormati(const char* nome) {
    return {nome,
            {S("Tipologia", 5), S("Formato", 256)},
            {{"FormatiTipologiaIdx", "Tipologia", ixPrimary | ixUnique}},
            {},
            nullptr,
            false};
}

// TipoDocumento is as wide as Tipologia in the document tables. Its index is not unique, so a
// lookup by type should not count on the table itself to have refused duplicates.
TTableDesign ProgettoTabellaTipologieDocumenti(const char* nome) {
    return {nome,
            {S("TipoArchivio", 2), S("TipoDocumento", 2), S("Descrizione", 32),
             S("DescrizionePlurale", 32), I("IndiceImmagine"), S("DescrizioneBreve", 16),
             B("DatiTrasporto"), B("DefaultMagazzino"), B("Maschile")},
            {{"TipologieDocIdx", "TipoDocumento", 0}},
            {},
            nullptr,
            false};
}

// The paper receipts' print tables are filled row by row and never computed: a calculated field
// there would lose the debtor's name, CAP, province and medium name at every post.
TTableDesign ProgettoTabellaRibaDebitore(const char* nome) {
    // The bank and branch codes are integers here but text in TabellaFiscaleClienti, so leading
    // zeros are lost: "01234" becomes 1234, and printing five digits needs padding. Several texts
    // are narrower than in TabellaClienti, for example the address with 30 characters against 128
    // and the town with 25 against 32, so a longer value does not fit whole.
    return {nome,
            {I("ProgressivoDisposizione"),
             D("DataScadenza"),
             F("Importo"),
             S("NumeroDocumento", 16),
             D("DataDocumento"),
             I("AbiDebitore"),
             I("CabDebitore"),
             S("ContoDebitore", 12),
             S("BancaDebitore", 128),
             S("FilialeDebitore", 128),
             S("CodiceDebitore", 16),
             S("DescrizioneDebitore", 60),
             S("RiferimentoDebito", 80),
             S("CodiceFiscaleDebitore", 16),
             S("IndirizzoDebitore", 30),
             S("CapDebitore", 5),
             S("LocalitaDebitore", 25),
             S("SportelloDebitore", 30),
             S("TipoDocDebitore", 1),
             S("RichiestaEsito", 1),
             S("StampaAvviso", 1),
             S("ChiaveControllo", 16)},
            {},
            {},
            nullptr,
            false};
}

// NumeroDisposizioni and ImportoDisposizioni are stored, not derived from the debtor rows by the
// table. They must be set again whenever those rows change, or the printed count and total no
// longer agree with them.
TTableDesign ProgettoTabellaRibaCreditore(const char* nome) {
    return {nome,
            {I("AbiAzienda"), I("CabAzienda"), S("ContoAzienda", 12), S("CodiceSia", 5),
             S("DescrizioneAzienda", 96), I("NumeroAutorizzazione"), DT("DataAutorizzazione"),
             S("ProvinciaFinanza", 15), S("NomeSupporto", 20), DT("DataCreazione"),
             I("NumeroRecord"), I("NumeroDisposizioni"), F("ImportoDisposizioni")},
            {},
            {},
            nullptr,
            false};
}

// The single space given as the label of Selezione is deliberate. ApplyTableDesign skips an empty
// label, which would leave the field's default caption on the column, whereas " " counts as a
// label and shows a blank heading.
TTableDesign ProgettoTabellaClientiFiltrati(const char* nome) {
    return {nome,
            {S("Denominazione", 128), S("CodiceFiscale", 24), S("PartitaIVA", 24),
             S("Indirizzo", 128), S("Citta", 32), S("CAP", 5), S("Provincia", 4).Required(),
             S("Stato", 16), S("Telefono", 24), S("TelefonoAlternativo", 24), S("Fax", 24),
             S("IndirizzoMail", 64), S("BancaAppoggio", 128), S("ModalitaPagamento", 128),
             S("Destinazione", 1024), S("CodiceIva", 16), B("Selezione").WithLabel(" ")},
            {},
            {},
            nullptr,
            false};
}

// This is the link between customers and groups: Denominazione leads to TabellaClienti and Gruppo
// to TabellaGruppi, which in turn names a price list. The widths match on both sides. No unique
// index is declared, so the design lets a customer belong to more than one group.
TTableDesign ProgettoTabellaGruppiClienti(const char* nome) {
    return {nome, {S("Denominazione", 128), S("Gruppo", 64)}, {}, {}, nullptr, false};
}

TTableDesign ProgettoTabellaGruppi(const char* nome) {
    return {nome, {S("Gruppo", 64), S("Listino", 16)}, {}, {}, nullptr, false};
}

// Everything but Identificativo has the name, type and width of the matching transport field in
// TabellaClienteInFattura, so a stored set of transport details can be copied into a document
// field by field. Changing a width here means changing it there too.
TTableDesign ProgettoTabellaTrasporto(const char* nome) {
    return {nome,
            {S("Identificativo", 32), S("Vettore", 128), S("CausaleTrasporto", 64),
             S("AspettoEsteriore", 128), S("CuratoreTrasporto", 24), I("NumeroColli"), F("Peso"),
             S("UnitaPeso", 4)},
            {},
            {},
            nullptr,
            false};
}

// One row relates two documents: the plain fields identify one and the fields ending in Exp the
// other, with the same four parts each. The index covers the plain Tipologia only, so a search
// from the Exp side has no index to use.
TTableDesign ProgettoTabellaDocumentiImportati(const char* nome) {
    return {nome,
            {I("Fattura"), S("Modificatore", 5), S("Tipologia", 2), D("Data"), I("FatturaExp"),
             S("ModificatoreExp", 5), S("TipologiaExp", 2), D("DataExp")},
            {{"TabellaFattureIndex0", "Tipologia", 0}},
            {},
            nullptr,
            false};
}

// Unlike TabellaArticoliInFattura, these rows have no IdLinea, Natura, EsigibilitaIva or expense
// type, and no stock flag of their own: in this pair of tables ScaricaMagazzino stands in
// TabellaVecchioClienteInFattura. Code moving rows to the other layout must take the flag from the
// document and leave or fill the remaining fields itself.
TTableDesign ProgettoTabellaVecchiArticoliInFattura(const char* nome) {
    return {nome,
            {S("Nome", 64), S("Descrizione", 1024), B("Descrittivo"),
             F("Quantita").WithLabel("QUANTc"), S("Misura", 5), S("Valuta", 4), F("Prezzo"),
             B("ScontoPercentuale"), F("Sconto"), F("IVA"), B("Ivato"), S("CodiceIva", 16),
             S("DicituraIva", 128), B("NoContributi"), B("NoRitenuta"), B("NoRitenutaEnasarco")},
            {},
            {},
            nullptr,
            false};
}

// ScaricaMagazzino is a single flag for the whole document here, where the current layout has one
// per row. Commenti holds 512 characters against 1024 in TabellaClienteInFattura and
// ModalitaPagamento 128 against 1024, so texts fit when copied from here to there but not always
// the other way. This table is created open, unlike its counterpart.
TTableDesign ProgettoTabellaVecchioClienteInFattura(const char* nome) {
    return {nome,
            {S("Denominazione", 128),
             S("CodiceFiscale", 24),
             S("PartitaIVA", 24),
             S("Indirizzo", 128),
             S("Citta", 32),
             S("CAP", 5),
             S("Provincia", 4),
             S("Stato", 16),
             S("IndirizzoMail", 64),
             S("Telefono", 24),
             S("TelefonoAlternativo", 24),
             S("Fax", 24),
             S("BancaAppoggio", 128),
             S("Destinazione", 1024),
             F("Iva"),
             B("IvaSuContributi"),
             F("Aliquota"),
             F("Ritenuta"),
             F("RitenutaSul"),
             F("RitenutaTotale"),
             B("RitenutaSuContributi"),
             F("RitenutaEnasarco"),
             F("RitenutaEnasarcoSul"),
             F("RitenutaEnasarcoTotale"),
             B("RitenutaEnasarcoSuContributi"),
             I("Numero"),
             S("Modificatore", 5),
             D("Data"),
             S("Commenti", 512),
             I("IdContributo"),
             S("Dicitura", 24),
             B("ContributiCorpoFattura"),
             F("ImportoTotale"),
             F("ScontoTotale"),
             F("AliquotaTotale"),
             F("IVATotale"),
             B("Accompagnatoria"),
             I("NumeroColli"),
             F("Peso"),
             S("UnitaPeso", 4),
             S("AspettoEsteriore", 128),
             S("ModalitaPagamento", 128),
             S("CuratoreTrasporto", 24),
             S("CausaleTrasporto", 64),
             D("DataTrasporto"),
             T("OraTrasporto"),
             D("DataRitiro"),
             T("OraRitiro"),
             S("Vettore", 128),
             S("Tipologia", 2),
             D("DataScadenza"),
             S("CodiceIva", 16),
             B("Pagato"),
             D("DataPagamento"),
             B("ScaricaMagazzino"),
             I("IdAgente"),
             B("CaricoAgente")},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaListini(const char* nome) {
    return {nome, {S("Listino", 16)}, {}, {}, nullptr, false};
}

// Ritenuta is text in this print table, while in TabellaContributi the field of that name is a
// number, so the value cannot simply be copied across by name.
TTableDesign ProgettoTabellaStampaContributi(const char* nome) {
    return {nome,
            {S("TipoCassa", 4), F("Aliquota"), F("Importo"), F("Imponibile"), F("AliquotaIva"),
             S("Natura", 4), S("Ritenuta", 20), S("RiferimentoAmministrativo", 20)},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaComunicazioni(const char* nome) {
    return {nome, {S("IdMessaggio", 32), B("Letto")}, {}, {}, nullptr, false};
}

// The width is given explicitly because a string column otherwise takes its full size: without it
// the customer column would be 256 characters wide instead of 128.
TTableDesign ProgettoTabellaScontiCliente(const char* nome) {
    return {nome,
            {S("DenominazioneCliente", 256).WithWidth(128), S("NomeArticolo", 64), F("Sconto"),
             B("ScontoPercentuale")},
            {},
            {},
            nullptr,
            false};
}

// The macro turns each list entry into a call that passes the entry's own name: TabellaClienti
// becomes ProgettoTabellaClienti("TabellaClienti"). The name is a string literal, so a design can
// keep pointing to it. The vector is built once, at the first call, and is not changed afterwards,
// which keeps the addresses of its elements stable.
const std::vector<TTableDesign>& TablesDC() {
    // The list's order is the design order.
    static const std::vector<TTableDesign> tables{
#define ZV_PROGETTO(tabella) Progetto##tabella(#tabella),
        ZV_TABELLE_DC(ZV_PROGETTO)
#undef ZV_PROGETTO
    };
    return tables;
}

// IdAgente is generated here and refers to the agent in the movement, condition and item tables,
// so an agent removed and added again gets no link to the old rows unless the number is kept. The
// explicit widths replace the column widths that would follow from the sizes, for instance 35
// instead of 128 for the name.
TTableDesign ProgettoTabellaAgenti(const char* nome) {
    return {nome,
            {A("IdAgente"), S("Denominazione", 128).WithWidth(35),
             S("CodiceFiscale", 24).WithWidth(22), S("PartitaIVA", 24).WithWidth(20),
             S("Indirizzo", 128).WithWidth(32), S("Citta", 32).WithWidth(14),
             S("CAP", 5).WithWidth(6), S("Provincia", 4).Required().WithWidth(9),
             S("Stato", 16).WithWidth(19), S("Telefono", 24).WithWidth(29),
             S("TelefonoAlternativo", 24).WithWidth(29), S("Fax", 24).WithWidth(29),
             S("IndirizzoMail", 64).WithWidth(77), S("BancaAppoggio", 128).WithWidth(154),
             S("ModalitaPagamento", 128).WithWidth(154), S("Destinazione", 1024).WithWidth(1229),
             S("CodiceIva", 16).WithWidth(19), S("TipologiaProvvigione", 2)},
            {{"IdxIdAgente", "IdAgente", ixPrimary | ixUnique}},
            {},
            nullptr,
            false};
}

// The index on IdAgente and Data gives one agent's movements in date order, the one on IdAgente
// alone selects them, and the unique one finds a single movement by number. No master link is
// declared, so moving to another agent does not by itself filter this table.
TTableDesign ProgettoTabellaMovimentiAgente(const char* nome) {
    return {nome,
            {A("IdMovimento"), I("IdAgente"), S("Descrizione", 256), DT("Data"), F("Importo"),
             F("ImportoBase"), F("ImportoAgente"), S("TipoMovimento", 2), S("Identificativo", 32),
             B("Forzato"), I("Anno")},
            {{"IdxDetailAgente", "IdAgente", 0},
             {"IdxOrderMovimenti", "IdAgente;Data", 0},
             {"IdxIdMovimento", "IdMovimento", ixPrimary | ixUnique}},
            {},
            nullptr,
            false};
}

// An agent can have several rows, one for each band between the two limits, which is why the index
// on IdAgente is not unique. The link to SrcAgenti narrows the rows to the current agent, and the
// current index is set to IdAgente to match the link field. Nothing in the design prevents bands
// from overlapping or leaving gaps.
TTableDesign ProgettoTabellaCondizioniAgente(const char* nome) {
    return {nome,
            {I("IdAgente"), F("LimiteInferiore"), F("LimiteSuperiore"), F("Provvigione")},
            {{"IdxIdAgente", "IdAgente", 0}},
            {"SrcAgenti", "IdAgente"},
            "IdAgente",
            false};
}

// Stock is kept by item name alone, while TabellaArticoli is keyed by name and price list. An item
// sold under two lists therefore shares one quantity, and renaming an item separates it from its
// stock row. The index is not unique, so the code that adds rows must first look for an existing
// one.
TTableDesign ProgettoTabellaMagazzino(const char* nome) {
    return {nome, {S("Nome", 64), F("Quantita")}, {{"IdxNome", "Nome", 0}}, {}, nullptr, false};
}

// Suppliers are identified by the generated number, the value that loads and supplier invoices
// store in IdFornitore. The index on the name is not unique, so two suppliers may have the same
// name and a search by name can find more than one.
TTableDesign ProgettoTabellaFornitori(const char* nome) {
    return {nome,
            {A("IdFornitore"), S("Denominazione", 128), S("CodiceFiscale", 24), S("PartitaIVA", 24),
             S("Indirizzo", 128), S("Citta", 32), S("CAP", 5), S("Provincia", 4).Required(),
             S("Stato", 16), S("Telefono", 24), S("TelefonoAlternativo", 24), S("Fax", 24),
             S("IndirizzoMail", 64), S("BancaAppoggio", 128), S("ModalitaPagamento", 128),
             S("Destinazione", 1024), S("CodiceIva", 16)},
            {{"IdxIdFornitore", "IdFornitore", ixPrimary | ixUnique},
             {"IdxDenominazioneFornitore", "Denominazione", 0}},
            {},
            nullptr,
            false};
}

// A load names its item by Nome, as TabellaMagazzino does, and its supplier by number. It is a
// separate record from the stock quantity: neither table's design updates the other, so the code
// that adds or removes a load must also adjust the stock.
TTableDesign ProgettoTabellaCarichi(const char* nome) {
    return {
        nome,    {S("Nome", 64), F("Quantita"), D("Data"), S("Riferimento", 16), I("IdFornitore")},
        {},      {},
        nullptr, false};
}

// The fields are those of TabellaMovimentiAgente, but IdMovimento is a plain integer without a
// unique key. A movement copied here can thus keep its original number, where a generated field
// would be given a new one. TabellaAvereAgente is laid out identically, so the two can be filled
// by the same code.
TTableDesign ProgettoTabellaDareAgente(const char* nome) {
    return {nome,
            {I("IdMovimento"), I("IdAgente"), S("Descrizione", 256), DT("Data"), F("Importo"),
             F("ImportoBase"), F("ImportoAgente"), S("TipoMovimento", 2), S("Identificativo", 32),
             B("Forzato"), I("Anno")},
            {{"IdxDetailAgente", "IdAgente", 0}, {"IdxOrderMovimenti", "IdAgente;Data", 0}},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaAvereAgente(const char* nome) {
    return {nome,
            {I("IdMovimento"), I("IdAgente"), S("Descrizione", 256), DT("Data"), F("Importo"),
             F("ImportoBase"), F("ImportoAgente"), S("TipoMovimento", 2), S("Identificativo", 32),
             B("Forzato"), I("Anno")},
            {{"IdxDetailAgente", "IdAgente", 0}, {"IdxOrderMovimenti", "IdAgente;Data", 0}},
            {},
            nullptr,
            false};
}

// Prices are kept per agent and item name, and follow the current agent through SrcAgenti like the
// commission bands do. The link field and the current index field must both stay IdAgente.
TTableDesign ProgettoTabellaArticoliAgente(const char* nome) {
    return {nome,
            {I("IdAgente"), S("Nome", 64), F("Prezzo")},
            {{"IdxIdAgente", "IdAgente", 0}},
            {"SrcAgenti", "IdAgente"},
            "IdAgente",
            false};
}

// This is a movement with three print fields added: separate debit and credit amounts and Ordine,
// a text. Since Ordine is a string, any sorting on it compares characters: "10" comes before "9"
// unless the numbers are padded to equal length.
TTableDesign ProgettoTabellaStampaMovAgente(const char* nome) {
    return {nome,
            {A("IdMovimento"), I("IdAgente"), S("Descrizione", 256), DT("Data"), F("Importo"),
             F("ImportoBase"), F("ImportoAgente"), S("TipoMovimento", 2), S("Identificativo", 32),
             B("Forzato"), I("Anno"), F("ImportoDare"), F("ImportoAvere"), S("Ordine", 48)},
            {},
            {},
            nullptr,
            false};
}

// IdLinea is text here but an integer in TabellaArticoliInFattura, so matching a reference to its
// row needs a conversion: 12 there is "12" here. FeData is text too, which means the table accepts
// it without checking that it is a date.
TTableDesign ProgettoTabellaFeDettaglio(const char* nome) {
    return {nome,
            {S("IdDoc", 28), S("IdLinea", 20), I("FeTipoRecord"), S("FeIdDocumento", 20),
             S("FeData", 20), S("FeNumItem", 20), S("FeCodiceCommConv", 100), S("FeCodiceCUP", 15),
             S("FeCodiceCIG", 20)},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaFe(const char* nome) {
    return {nome,
            {S("TipoDocumento", 4), S("Divisa", 3), I("Anno"), S("Art73", 2), I("Progressivo"),
             S("Identificativo", 32)},
            {},
            {},
            nullptr,
            false};
}

// The company is named by DenominazioneBreve, as in TabellaDitta, so a change of short name must
// reach both tables. The mail ports are text and have to be converted before they are used as
// numbers.
TTableDesign ProgettoTabellaFeDitta(const char* nome) {
    return {nome,
            {S("DenominazioneBreve", 32), S("RegimeFiscale", 4), D("DataIscrizioneAlbo"),
             S("NumeroIscrizioneAlbo", 60), S("ProvinciaAlbo", 2), S("AlboProfessionale", 60),
             S("CodEori", 24), S("MailPec", 256), S("Pop3Password", 512), S("Pop3Port", 8),
             S("Pop3User", 256), S("Pop3Server", 256), S("SmtpPassword", 512), S("SmtpPort", 8),
             S("SmtpUser", 256), S("SmtpServer", 256)},
            {},
            {},
            nullptr,
            false};
}

// Tipologia, Numero, Modificatore and Data identify the document and are repeated in
// TabellaSpeseTS to attach its expense rows. The four fields ending in Rimborso identify in the
// same way the document being refunded, which is a different one. The flags are one-character
// texts, not booleans, so an empty value remains distinct from a yes or a no.
TTableDesign ProgettoTabellaFattureTS(const char* nome) {
    return {nome,
            {S("Tipologia", 2),
             I("Numero"),
             S("Modificatore", 5),
             D("Data"),
             D("DataPagamento"),
             S("Denominazione", 128),
             F("ImportoTotale"),
             F("ScontoTotale"),
             F("AliquotaTotale"),
             F("IVATotale"),
             F("RitenutaTotale"),
             F("RitenutaEnasarcoTotale"),
             B("Pagato"),
             F("ImportoComplessivo"),
             F("ScostamentoScorporoPositivo"),
             F("ScostamentoScorporoNegativo"),
             F("ImportoPagare"),
             F("IvaSeparata"),
             S("CodiceFiscale", 24),
             S("PartitaIva", 24),
             S("FlagPagamentoAnticipato", 1),
             S("FlagOperazione", 1),
             D("DataRimborso"),
             I("NumeroRimborso"),
             S("ModificatoreRimborso", 5),
             S("TipologiaRimborso", 2),
             S("NumeroDocumento", 20),
             S("PagamentoTracciato", 2),
             S("TipoDocumento", 1),
             S("FlagOpposizione", 1),
             S("DocumentoRimborso", 20)},
            {},
            {},
            nullptr,
            false};
}

// One document can have several rows here, each with its own expense type and amount. AliquotaIVA
// is text, unlike the numeric rates elsewhere, so it must be formatted when a row is filled and
// converted before any calculation.
TTableDesign ProgettoTabellaSpeseTS(const char* nome) {
    return {nome,
            {I("IdxArticolo"), S("TipoSpesa", 4), S("FlagTipoSpesa", 1), F("Importo"),
             S("Tipologia", 2), I("Numero"), S("Modificatore", 5), D("Data"), S("AliquotaIVA", 6),
             S("NaturaIVA", 10)},
            {},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaSistemaTS(const char* nome) {
    return {nome,
            {S("CodiceRegione", 3), S("CodiceAsl", 3), S("CodiceSsa", 6), S("TipoSpesa", 2),
             S("FlagTipoSpesa", 1), B("EsportaTotale"), S("Utente", 32), S("Password", 64),
             S("Pincode", 64), S("PathJava", 2048), S("CertPassphrase", 256), I("Ambiente"),
             B("IncludiContributi"), B("IncludiIva")},
            {},
            {},
            nullptr,
            false};
}

// Id is a plain integer, so the code that adds an invoice has to choose an unused value; a
// repeated one would make two invoices show the same summary rows in TabellaFattFornRiep.
// ImportoPagamento is text and needs converting before it can be summed.
TTableDesign ProgettoTabellaFattureFornitori(const char* nome) {
    return {nome,
            {I("Anno"), D("Data"), S("Riferimento", 16), I("IdFornitore"), S("TipoDocumento", 4),
             S("Divisa", 3), S("Causale", 1024), S("ImportoPagamento", 20), S("Denominazione", 128),
             I("Id")},
            {},
            {},
            nullptr,
            false};
}

// The summary has one row per VAT rate, so an invoice with items at 22 and 10 has two rows with
// the same Id, and the index cannot be unique. The link to SrcFattureFornitori limits the rows to
// the current invoice.
TTableDesign ProgettoTabellaFattFornRiep(const char* nome) {
    return {
        nome,
        {I("Id"), F("AliquotaIva"), F("ImponibileImporto"), F("Imposta"), S("EsigibilitaIva", 2)},
        {{"TabellaFattFornRiepIndex0", "Id", 0}},
        {"SrcFattureFornitori", "Id"},
        nullptr,
        false};
}

// A sending is unique by IdInvio, the program-side identifier that outcomes and sent documents
// repeat. IdInvioSistema is a separate field without a key, so it can stay empty until a value for
// it is known.
TTableDesign ProgettoTabellaFeInvio(const char* nome) {
    return {nome,
            {S("IdInvio", 32), S("IdInvioSistema", 32), S("IdInvioMail", 256), D("DataOperazione"),
             D("DataRicezione"), S("Esito", 32), S("RiferimentoArchivio", 32), S("NomeFile", 256),
             S("DescrizioneEsito", 256)},
            {{"TabellaFeInvioIndex0", "IdInvio", ixPrimary | ixUnique}},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaFeEsito(const char* nome) {
    return {nome,
            {S("IdInvioSistema", 32), S("Codice", 16), S("Suggerimento", 512),
             S("Descrizione", 512), I("ProgressivoFile"), S("IdInvio", 32)},
            {},
            {},
            nullptr,
            false};
}

// The unique key is on ProgressivoFile, not on IdInvio: one sending may cover files 5 and 6 as two
// rows, but number 5 cannot appear again under any other sending in the same table. The numbers
// must therefore not be restarted for each sending.
TTableDesign ProgettoTabellaFeInvioFatture(const char* nome) {
    return {nome,
            {S("IdInvio", 32), I("Numero"), S("Modificatore", 5), D("Data"), S("Tipologia", 2),
             I("ProgressivoFile"), D("DataInvio"), S("IdFattura", 32)},
            {{"TabellaFeInvioFattureIndex0", "ProgressivoFile", ixPrimary | ixUnique}},
            {},
            nullptr,
            false};
}

TTableDesign ProgettoTabellaFeCount(const char* nome) {
    return {nome,    {S("DenominazioneBreve", 32), I("ProgressivoArchivio"), I("ProgressivoFile")},
            {},      {},
            nullptr, false};
}

const std::vector<TTableDesign>& TablesDcVantix() {
    // The list's order is the design order.
    static const std::vector<TTableDesign> tables{
#define ZV_PROGETTO(tabella) Progetto##tabella(#tabella),
        ZV_TABELLE_DCVANTIX(ZV_PROGETTO)
#undef ZV_PROGETTO
    };
    return tables;
}

// Every table of the main module has a data source named "Source" and its short name, except
// the price lists, whose source carries the items' master link under its own name, and the
// bank-receipt debtors, whose "Source" name belongs to their report data set.
std::vector<TSourceDesign> MakeSourcesDC() {
    // Each source name is derived from its table, so a table added to the list gets a source
    // without further work: TabellaDitta gives SourceDitta. ReportsDC spells some of these names
    // out, so changing the rule here means changing them there.
    std::vector<TSourceDesign> sources;
    sources.reserve(TablesDC().size());
    for (const TTableDesign& t : TablesDC()) {
        std::string_view table = t.Name;
        // Without this skip the rule would produce SourceRibaDebitore, the very name ReportsDC
        // gives to a report data set.
        if (table == "TabellaRibaDebitore") continue;
        sources.push_back({table == "TabellaListini"
                               ? std::string("SrcListini")
                               : "Source" + std::string(TableShortName(table)),
                           t.Name});
    }
    return sources;
}

const std::vector<TSourceDesign>& SourcesDC() {
    static const std::vector<TSourceDesign> sources = MakeSourcesDC();
    return sources;
}

// Only the tables that act as masters have a source here: agents for the commission bands and the
// item prices, supplier invoices for their VAT summary. The names must equal both the master links
// in the designs and the two TDataSource members of TDcVantix.
const std::vector<TSourceDesign>& SourcesDcVantix() {
    static const std::vector<TSourceDesign> sources{
        {"SrcAgenti", "TabellaAgenti"},
        {"SrcFattureFornitori", "TabellaFattureFornitori"},
    };
    return sources;
}

// Each entry gives the name templates use, the table it reads and the data source, or null where
// none is named. The source names must be ones that MakeSourcesDC produces. The names on the left
// are part of the templates, so renaming one here stops templates that mention it from finding
// their data.
const std::vector<TReportDataSetDesign>& ReportsDC() {
    static const std::vector<TReportDataSetDesign> reports{
        {"ReportDocumenti", "TabellaFattureReport", "SourceFattureReport"},
        {"ReportSourceDocumenti", "TabellaFattureFiltrate", nullptr},
        {"ReportMastrini", "TabellaMastrino", "SourceMastrino"},
        {"ReportArticoli", "TabellaArticoli", nullptr},
        {"ReportClienti", "TabellaClienti", nullptr},
        // The printed item rows, not the rows being composed.
        {"ReportArticoliInFattura", "TabellaStampaArticoli", "SourceStampaArticoli"},
        {"ReportClienteInFattura", "TabellaClienteInFattura", "SourceClienteInFattura"},
        {"ReportDitta", "TabellaDitta", "SourceDitta"},
        {"ReportDettaglioCalcolo", "TabellaDettaglioCalcolo", "SourceDettaglioCalcolo"},
        // The VAT summary and the summary lines, which the shipped templates print as lists.
        {"ReportRiepilogoIva", "TabellaRiepilogoIva", "SourceRiepilogoIva"},
        {"ReportRiepilogo", "TabellaRiepilogo", "SourceRiepilogo"},
        // A report data set despite its name; the templates know it so.
        {"SourceRibaDebitore", "TabellaRibaDebitore", nullptr},
    };
    return reports;
}

const std::vector<TReportDataSetDesign>& ReportsDcVantix() {
    // The templates know this name as written.
    static const std::vector<TReportDataSetDesign> reports{
        {"ReporMovimentiAgente", "TabellaStampaMovAgente", nullptr},
    };
    return reports;
}

}  // namespace

// Asking for the module builds its tables, sources and reports on the first call and returns the
// same object afterwards. Because everything is reached through functions, code running during
// program start gets finished lists whatever the order of the source files.
const TModuleDesign& DesignDC() {
    static const TModuleDesign module{"DC", TablesDC(), SourcesDC(), ReportsDC()};
    return module;
}

const TModuleDesign& DesignDcVantix() {
    static const TModuleDesign module{"DcVantix", TablesDcVantix(), SourcesDcVantix(),
                                      ReportsDcVantix()};
    return module;
}

// The comparison is exact, including case and the Tabella prefix: "TabellaClienti" is found,
// "Clienti" is not. The main module is searched first, and the two lists have no name in common.
// The caller gets a pointer into static data, which it must not delete, or null for an unknown
// name.
const TTableDesign* FindTableDesign(std::string_view tableName) {
    for (const TModuleDesign* m : {&DesignDC(), &DesignDcVantix()})
        for (const TTableDesign& t : m->Tables)
            if (tableName == t.Name) return &t;
    return nullptr;
}

// A width set in the design wins; 0 means none was set, and the type decides. A string takes its
// full size, so a 1024-character description gets a width of 1024 unless WithWidth reduces it.
// Integers get 11, enough for -2147483648 with its sign, and types not listed, such as floats, get
// 10.
int DesignDisplayWidth(const TFieldDesign& field) {
    if (field.Width > 0) return field.Width;
    switch (field.Type) {
        case ftString:
            return field.Size;
        case ftInteger:
        case ftAutoInc:
            return 11;
        case ftBoolean:
            return 5;
        case ftDate:
        case ftTime:
            return 10;
        case ftDateTime:
            return 18;
        default:
            return 10;
    }
}

// The result is a view into the caller's text, so it is valid only as long as that text is. A name
// without the prefix comes back unchanged, one shorter than the prefix is handled too because
// substr stops at the end, and "Tabella" alone gives an empty view.
std::string_view TableShortName(std::string_view tableName) {
    constexpr std::string_view prefix = "Tabella";
    if (tableName.substr(0, prefix.size()) == prefix) tableName.remove_prefix(prefix.size());
    return tableName;
}

// Meant for a new table that is still closed: it adds fields and index definitions without
// removing earlier ones, so applying a design twice would add them twice. It does not set the
// master link, nor does it open the table; CreateDesignedTable does the opening.
void ApplyTableDesign(TvekMemTable& table, const TTableDesign& design) {
    table.Name = design.Name;
    for (const TFieldDesign& f : design.Fields) {
        TField* field = table.CreateField(f.Name, f.Type, f.Size, f.Kind);
        field->Required = f.IsRequired;
        // Label and DisplayFormat are dereferenced without a null test, so a design must hold an
        // empty text, not null, when it has none.
        if (*f.Label) field->SetDisplayLabel(f.Label);
        field->SetDisplayWidth(DesignDisplayWidth(f));
        // The format property belongs to the numeric and date field classes, not to the common
        // base, hence the casts. A format given to a string or boolean field would be ignored
        // without an error.
        if (*f.DisplayFormat) {
            if (auto* numeric = dynamic_cast<TNumericField*>(field))
                numeric->DisplayFormat = f.DisplayFormat;
            else if (auto* date = dynamic_cast<TDateTimeField*>(field))
                date->DisplayFormat = f.DisplayFormat;
        }
    }
    // The definitions are added before the current index is chosen by its fields. For
    // TabellaCondizioniAgente this means that IdxIdAgente already exists when the index fields are
    // set to IdAgente.
    for (const TIndexDesign& i : design.Indexes) table.IndexDefs().Add(i.Name, i.Fields, i.Options);
    if (design.IndexFieldNames) table.SetIndexFieldNames(design.IndexFieldNames);
}

// An unknown name raises an exception instead of returning null, so callers need no test on the
// result. The table belongs to the caller, and if applying the design or opening fails, the unique
// pointer frees the half-built table.
std::unique_ptr<TvekMemTable> CreateDesignedTable(std::string_view tableName) {
    const TTableDesign* design = FindTableDesign(tableName);
    if (!design) throw Exception("Tabella sconosciuta: " + std::string(tableName));
    auto table = std::make_unique<TvekMemTable>();
    ApplyTableDesign(*table, *design);
    // Opening comes last because the fields and indexes must be in place by then.
    // TabellaClienteInFattura is returned closed.
    if (!design->CreatedClosed) table->Open();
    return table;
}

// Names come in design order and are copied into strings. Without calculated fields, only the kind
// fkCalculated is dropped; a field of any other kind stays in the list, so callers should not take
// the short list as holding nothing but plain data fields.
std::vector<std::string> DesignFieldNames(const TTableDesign& design, bool withCalculated) {
    std::vector<std::string> names;
    names.reserve(design.Fields.size());
    for (const TFieldDesign& f : design.Fields)
        if (withCalculated || f.Kind != fkCalculated) names.emplace_back(f.Name);
    return names;
}
