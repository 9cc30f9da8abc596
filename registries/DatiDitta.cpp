/*
 * Builds the companies registry form and keeps what hangs on a company's short name in step with
 * it: its row in TabellaFeDitta, its folder under the shared "Data" folder, and the table files it
 * shares or keeps to itself. ModificaConsentita checks the name, copies the folder on a rename and
 * lets GestisciCondivisione move table files. Modifica, once the base class has accepted the edit,
 * brings the second table into line and notes the rename. ApriRegistroAziende shows the form
 * modally and uses the noted renames to tell its caller what the company is called now.
 */
#include "registries/DatiDitta.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <memory>

#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/PagineAnagrafica.h"

namespace {

using F = TFormDatiDitta;

// Each row gives a page's object name and its tab title. Righe creates the sheets from this table
// and the constructor then attaches them to Pages; the names must match those the constructor
// looks up.
const TPaginaRegistro kPagine[] = {{"PageDitta", "Dati generici"},
                                   {"PageFiscale", "Dati fiscali"},
                                   {"TabFatturaElettronica", "Fattura elettronica"},
                                   {"TabPec", "PEC"},
                                   {"PageCondivisione", "Condivisione tabelle"}};

// Object name, factory, parent container and label of each editor. The part after the prefix is
// tied to data by text: MostraRecord joins "EditS_", "EditKS_" or "EditPW_" with a field name, and
// GestisciCondivisione joins "EditB_Cnd" with a table name. For example "Articoli" gives the box
// EditB_CndArticoli, the field CndArticoli and the file Articoli.dat. A renamed box is not found
// and its table is silently skipped.
const TCampoPagina kCampiDitta[] = {
    {"EditS_DenominazioneBreve", &CreaControllo<TEdit>, "ColDitta1", "Denominazione Breve"},
    {"EditS_Denominazione", &CreaControllo<TEdit>, "ColDitta1", "Denominazione Ditta"},
    {"EditS_PartitaIVA", &CreaControllo<TEdit>, "ColDitta1", "Partita IVA"},
    {"EditS_CodiceFiscale", &CreaControllo<TEdit>, "ColDitta1", "Codice Fiscale"},
    {"EditS_Indirizzo", &CreaControllo<TEdit>, "ColDitta1", "Indirizzo"},
    {"EditS_Citta", &CreaControllo<TEdit>, "ColDitta1", "Città"},
    {"EditS_Provincia", &CreaControllo<TEdit>, "ColDitta1", "Provincia"},
    {"EditS_CAP", &CreaControllo<TEdit>, "ColDitta1", "CAP"},
    {"EditS_Stato", &CreaControllo<TEdit>, "ColDitta2", "Stato"},
    {"EditS_CodiceStato", &CreaControllo<TEdit>, "ColDitta2", "Codice Stato"},
    {"EditS_NumeroTelefono", &CreaControllo<TEdit>, "ColDitta2", "Numero telefonico"},
    {"EditS_NumeroFax", &CreaControllo<TEdit>, "ColDitta2", "Numero Fax"},
    {"EditS_NumeroCellulare", &CreaControllo<TEdit>, "ColDitta2", "Numero Cellulare"},
    {"EditS_IndirizzoMail", &CreaControllo<TEdit>, "ColDitta2", "Indirizzo Mail"},
    {"EditS_Colore", &CreaControllo<TEdit>, "ColDitta2", "Colore"},
    {"EditS_Ordine", &CreaControllo<TRxSpinEdit>, "ColDitta2", "Ordine"},
    {"EditS_Banca", &CreaControllo<TEdit>, "ColFiscale1", "Banca"},
    {"EditS_IBAN", &CreaControllo<TEdit>, "ColFiscale1", "IBAN"},
    {"EditS_BIC", &CreaControllo<TEdit>, "ColFiscale1", "BIC"},
    {"EditS_Abi", &CreaControllo<TEdit>, "ColFiscale2", "Abi"},
    {"EditS_Cab", &CreaControllo<TEdit>, "ColFiscale2", "Cab"},
    {"EditS_Conto", &CreaControllo<TEdit>, "ColFiscale2", "Conto corrente"},
    {"EditS_CodiceSIA", &CreaControllo<TEdit>, "ColFiscale2", "Codice SIA"},
    {"EditKS_FeSoggettoEmittente", &CreaControllo<TComboBox>, "PnlFeTesta", "Soggetto emittente"},
    {"EditKS_RegimeFiscale", &CreaControllo<TComboBox>, "PnlFeTesta", "Regime fiscale"},
    {"EditS_AlboProfessionale", &CreaControllo<TEdit>, "GrpAlbo", "Albo"},
    {"EditS_ProvinciaAlbo", &CreaControllo<TEdit>, "GrpAlbo", "Provincia"},
    {"EditS_NumeroIscrizioneAlbo", &CreaControllo<TEdit>, "GrpAlbo", "Numero iscrizione"},
    {"EditS_DataIscrizioneAlbo", &CreaControllo<TDateEdit>, "GrpAlbo", "Data iscrizione"},
    {"EditS_TerzoStato", &CreaControllo<TEdit>, "GrpTerzo", "Stato"},
    {"EditS_TerzoCodiceStato", &CreaControllo<TEdit>, "GrpTerzo", "Codice Stato"},
    {"EditS_TerzoIdentificativo", &CreaControllo<TEdit>, "GrpTerzo", "Identificativo fiscale"},
    {"EditS_TerzoDenominazione", &CreaControllo<TEdit>, "GrpTerzo", "Denominazione"},
    {"EditS_TerzoCodiceFiscale", &CreaControllo<TEdit>, "GrpTerzo", "Codice fiscale"},
    {"EditS_TerzoCodEori", &CreaControllo<TEdit>, "GrpTerzo", "Cod EORI"},
    {"EditS_MailPec", &CreaControllo<TEdit>, "TabPec", "Indirizzo mail"},
    {"EditS_Pop3User", &CreaControllo<TEdit>, "GrpPop3", "Utente"},
    {"EditPW_Pop3Password", &CreaControllo<TEdit>, "GrpPop3", "Password"},
    {"EditS_Pop3Server", &CreaControllo<TEdit>, "GrpPop3", "Server"},
    {"EditS_Pop3Port", &CreaControllo<TEdit>, "GrpPop3", "Porta"},
    {"EditS_SmtpUser", &CreaControllo<TEdit>, "GrpSmtp", "Utente"},
    {"EditPW_SmtpPassword", &CreaControllo<TEdit>, "GrpSmtp", "Password"},
    {"EditS_SmtpServer", &CreaControllo<TEdit>, "GrpSmtp", "Server"},
    {"EditS_SmtpPort", &CreaControllo<TEdit>, "GrpSmtp", "Porta"},
    {"EditB_CndArticoli", &CreaControllo<TCheckBox>, "GrpCondivisione", "Articoli"},
    {"EditB_CndClienti", &CreaControllo<TCheckBox>, "GrpCondivisione", "Clienti"},
    {"EditB_CndAppunti", &CreaControllo<TCheckBox>, "GrpCondivisione", "Appunti"},
    {"EditB_CndContributi", &CreaControllo<TCheckBox>, "GrpCondivisione", "Contributi"},
    {"EditB_CndAliquoteIva", &CreaControllo<TCheckBox>, "GrpCondivisione", "Aliquote IVA"},
    {"EditB_CndUnitaMisura", &CreaControllo<TCheckBox>, "GrpCondivisione", "Unità di misura"},
    {"EditB_CndCommenti", &CreaControllo<TCheckBox>, "GrpCondivisione", "Commenti"},
    {"EditB_CndDiciture", &CreaControllo<TCheckBox>, "GrpCondivisione", "Diciture stampa"},
    {"EditB_CndFormati", &CreaControllo<TCheckBox>, "GrpCondivisione", "Formati stampa"},
};

// The tax regimes of the electronic invoice, shown as code, " - " and the standard's wording.
const char* const kRegimiFiscali[] = {
    "",
    "RF01 - Ordinario ",
    "RF02 - Contribuenti minimi (art.1, c.96-117, L. 244/07)",
    "RF03 - Nuove iniziative produttive (art.13, L. 388/00)",
    "RF04 - Agricoltura e attività connesse e pesca (artt.34 e 34-bis, DPR 633/72)",
    "RF05 - Vendita sali e tabacchi (art.74, c.1, DPR 633/72)",
    "RF06 - Commercio fiammiferi (art.74, c.1, DPR 633/72)",
    "RF07 - Editoria (art.74, c.1, DPR 633/72)",
    "RF08 - Gestione servizi telefonia pubblica (art.74, c.1, DPR 633/72)",
    "RF09 - Rivendita documenti di trasporto pubblico e di sosta (art.74, c.1, DPR 633/72)",
    "RF10 - Intrattenimenti, giochi e altre attività di cui alla tariffa allegata al DPR "
    "640/72 (art.74, c.6, DPR 633/72)",
    "RF11 - Agenzie viaggi e turismo (art.74-ter, DPR 633/72)",
    "RF12 - Agriturismo (art.5, c.2, L. 413/91)",
    "RF13 - Vendite a domicilio (art.25-bis, c.6, DPR 600/73)",
    "RF14 - Rivendita beni usati, oggetti d'arte, d'antiquariato o da collezione (art.36, DL "
    "41/95)",
    "RF15 - Agenzie di vendite all'asta di oggetti d'arte, antiquariato o da collezione "
    "(art.40-bis, DL 41/95)",
    "RF16 - IVA per cassa P.A. (art.6, c.5, DPR 633/72)",
    "RF17 - IVA per cassa (art. 32-bis, DL 83/2012)",
    "RF18 - Altro",
    "RF19 - Regime forfettario (art.1, c.54-89, L. 190/2014 )",
};

// Lists the components as rows, with containers ahead of the editors that name them as parent. The
// form is captured by reference in the colour button's handler, so the rows must be used for that
// same form.
std::vector<TComponentRow> Righe(F& f) {
    std::vector<TComponentRow> r;
    auto contenitore = [&r](const char* nome, const char* padre, TLayout layout,
                            const char* didascalia = "",
                            QWidget * (*crea)(QWidget*) = &CreaControllo<TPanel>) {
        r.push_back({.name = nome,
                     .make = crea,
                     .parent = padre,
                     .caption = didascalia,
                     .layout = layout,
                     .stretch = 1});
    };
    contenitore("Pages", "", TLayout::None, "", &CreaControllo<TPageControl>);
    // The sheets take their names from kPagine, so a page added there needs no line here, but its
    // contents still have to name it as parent.
    for (const TPaginaRegistro& p : kPagine)
        contenitore(p.nome, "Pages", TLayout::Row, "", &CreaControllo<TTabSheet>);
    contenitore("ColDitta1", "PageDitta", TLayout::Column);
    contenitore("ColDitta2", "PageDitta", TLayout::Column);
    contenitore("ColFiscale1", "PageFiscale", TLayout::Column);
    contenitore("ColFiscale2", "PageFiscale", TLayout::Column);
    contenitore("ColFe1", "TabFatturaElettronica", TLayout::Column);
    contenitore("PnlFeTesta", "ColFe1", TLayout::Column);
    contenitore("GrpAlbo", "ColFe1", TLayout::Column, "Albo professionale",
                &CreaControllo<TGroupBox>);
    contenitore("GrpTerzo", "TabFatturaElettronica", TLayout::Column, "Terzo Intermediario",
                &CreaControllo<TGroupBox>);
    contenitore("GrpPop3", "TabPec", TLayout::Column, "Server POP3 (Ricezione)",
                &CreaControllo<TGroupBox>);
    contenitore("GrpSmtp", "TabPec", TLayout::Column, "Server SMTP (Invio)",
                &CreaControllo<TGroupBox>);
    contenitore("GrpCondivisione", "PageCondivisione", TLayout::Column,
                "Escudi le seguenti tabelle dalla condivisione", &CreaControllo<TGroupBox>);
    r.push_back({.name = "LblCondivisione",
                 .make = &CreaControllo<TLabel>,
                 .parent = "PageCondivisione",
                 .caption = "Le tabelle contrassegnate verranno escluse dalla condivisione "
                            "multiazienda, risultando pertanto esclusivamente collegate "
                            "all'azienda corrente.",
                 .stretch = 1});
    AggiungiCampiRegistro(r, kCampiDitta);
    // The parent panel is named after the editor EditS_Colore and is not among the containers
    // above, so this row has to stay after AggiungiCampiRegistro.
    r.push_back({.name = "BtnColore",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlEditS_Colore",
                 .caption = "...",
                 .hint = "Sceglie il colore dell'azienda",
                 .handler = [&f] { f.BtnColoreClick(); }});
    // These rows have neither name nor factory. They are added last so that they follow the fields
    // already placed in each column.
    for (const char* c : {"ColDitta1", "ColDitta2", "ColFiscale1", "ColFiscale2", "ColFe1",
                          "GrpTerzo", "GrpPop3", "GrpSmtp", "GrpCondivisione"})
        r.push_back({.make = nullptr, .parent = c});
    return r;
}

std::string Testo(const QLineEdit* edit) {
    return S(edit->text());
}

// Tells whether a byte above ASCII is a letter, read as Windows-1252. From 0xC0 up everything is a
// letter except the multiplication sign 0xD7 and the division sign 0xF7; below that only the few
// listed S, Z, OE and Y forms count. So 0xE0 passes and 0xD7 does not.
bool LetteraCp1252(unsigned char c) {
    if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
    return c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}

// The row of the companies table other than the current one that has the short name, compared
// without regard to case (folder names are found that way); the table keeps its position.
bool AltraDittaConNome(TDataSet& ditte, const std::string& nome) {
    // Taken before the loop moves the cursor: this row number is what keeps the edited company
    // from clashing with itself.
    const int corrente = ditte.RecNo();
    TKeepPosition posizione(ditte);
    bool trovata = false;
    for (ditte.First(); !ditte.Eof() && !trovata; ditte.Next())
        trovata = ditte.RecNo() != corrente &&
                  AnsiSameText(ditte.FieldByName("DenominazioneBreve")->AsString(), nome);
    // After a hit the loop has already stepped one row further. The cursor must be back before the
    // caller goes on, because GestisciCondivisione reads the stored flags from the current row.
    posizione.Restore();
    return trovata;
}

// Gives the company's folder with a trailing slash, so callers append file names directly: "Alfa"
// becomes the Data folder followed by "Alfa/". It creates nothing on disk. An unusable name ends
// in ENomeFileNonValido, which both callers catch and turn into a message.
std::string CartellaDitta(const std::string& breve) {
    const std::string dati = SharedSubDir("Data");
    const std::string cartella =
        PathJoin(dati, NomeSicuroPerFile(breve, "cartella dell'azienda")) + "/";
    // The folder must lie inside the data folder and must not be the data folder itself. In the
    // second case the company's own files and the shared ones would be the same files, and a copy
    // between them would make no sense.
    if (!IsPathInside(cartella, dati) || AnsiSameText(ResolvePath(cartella), ResolvePath(dati)))
        throw ENomeFileNonValido("Il percorso '" + cartella +
                                 "' esce dalla cartella dei dati condivisi.");
    return cartella;
}

std::string TestoDuplicato(const std::string& nome) {
    return "Esiste già un record con campo 'Denominazione Breve' valorizzato a '" + nome + "'";
}

}  // namespace

// Returns an empty string for a usable name, otherwise the message to show. The name becomes a
// folder name, so characters barred from file names are reported first with their own text, and
// then the rest is held to a fixed list of accepted characters.
std::string VerificaDenominazioneBreve(std::string_view nome) {
    if (HasInvalidFileChars(nome) > 0)
        return "Il campo 'Denominazione Breve' contiene dei caratteri non validi (\\/:*?\"<>)";
    // Dots are accepted characters, so a name such as ".." would pass the character test although
    // it means a parent folder. This flag rejects names made of dots alone, while "S.r.l." passes.
    bool soloPunti = true;
    // The test for an empty name comes first because front() and back() may not be called on an
    // empty string. Spaces are accepted inside the name but not at either end.
    bool valida = !nome.empty() && nome.front() != ' ' && nome.back() != ' ';
    for (char ch : nome) {
        const auto c = static_cast<unsigned char>(ch);
        soloPunti = soloPunti && c == '.';
        valida = valida && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || LetteraCp1252(c) ||
                            std::string_view(" -_.,&'()+").find(ch) != std::string_view::npos);
    }
    if (valida && !soloPunti) return {};
    return "Il campo 'Denominazione Breve' non può dare il nome alla cartella dell'azienda: usare "
           "lettere, cifre, spazi interni e i caratteri - _ . , & ' ( ) +";
}

TFormDatiDitta::TFormDatiDitta(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormDatiDitta");
    setWindowTitle(Q("Dati ditta"));
    // Has to come before every lookup below: the controls exist only once the rows are built, and
    // they are then found by object name.
    BuildComponents(*PnlCampi, Righe(*this), TLayout::None);
    Pages = TrovaControllo<TPageControl>(*this, "Pages");
    AggiungiPagine(*this, *Pages, kPagine);
    PageDitta = TrovaControllo<TTabSheet>(*this, "PageDitta");
    PageFiscale = TrovaControllo<TTabSheet>(*this, "PageFiscale");
    TabFatturaElettronica = TrovaControllo<TTabSheet>(*this, "TabFatturaElettronica");
    TabPec = TrovaControllo<TTabSheet>(*this, "TabPec");
    PageCondivisione = TrovaControllo<TTabSheet>(*this, "PageCondivisione");
    EditS_DenominazioneBreve = TrovaControllo<TEdit>(*this, "EditS_DenominazioneBreve");
    EditS_Colore = TrovaControllo<TEdit>(*this, "EditS_Colore");
    BtnColore = TrovaControllo<TBitBtn>(*this, "BtnColore");
    EditS_Ordine = TrovaControllo<TRxSpinEdit>(*this, "EditS_Ordine");
    EditS_Provincia = TrovaControllo<TEdit>(*this, "EditS_Provincia");
    EditKS_FeSoggettoEmittente = TrovaControllo<TComboBox>(*this, "EditKS_FeSoggettoEmittente");
    EditKS_RegimeFiscale = TrovaControllo<TComboBox>(*this, "EditKS_RegimeFiscale");
    EditS_ProvinciaAlbo = TrovaControllo<TEdit>(*this, "EditS_ProvinciaAlbo");
    EditPW_Pop3Password = TrovaControllo<TEdit>(*this, "EditPW_Pop3Password");
    EditPW_SmtpPassword = TrovaControllo<TEdit>(*this, "EditPW_SmtpPassword");
    TrovaControllo<TLabel>(*this, "LblCondivisione")->setWordWrap(true);

    // The entries start with the code, followed by " - " and the wording. The first, empty entry
    // lets the user leave the field without a value.
    for (const char* voce : {"", "CC - Cessionario / committente", "TZ - Terzo"})
        EditKS_FeSoggettoEmittente->addItem(Q(voce));
    for (const char* voce : kRegimiFiscali) EditKS_RegimeFiscale->addItem(Q(voce));
    // With typing turned off, the user can pick only one of the listed regimes.
    EditKS_RegimeFiscale->setEditable(false);
    // The regimes' long wordings show in the drop-down, not in the page's width.
    EditKS_RegimeFiscale->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    EditKS_RegimeFiscale->setMinimumContentsLength(24);
    SetComboDropDownWidth(EditKS_RegimeFiscale, 0, true);
    EditS_ProvinciaAlbo->setMaxLength(2);
    for (TEdit* pw : {EditPW_Pop3Password, EditPW_SmtpPassword})
        pw->setEchoMode(QLineEdit::Password);
    // textEdited fires for the user's typing and not for setText, so the setText inside does not
    // call this handler again, and values loaded from a record stay as stored.
    connect(EditS_Provincia, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            // Read before setText, which moves the cursor to the end. Without putting it back,
            // typing in the middle of the text would jump to the end after each lower-case letter.
            const int at = EditS_Provincia->cursorPosition();
            EditS_Provincia->setText(t.toUpper());
            EditS_Provincia->setCursorPosition(at);
        }
    });
    // textChanged, unlike textEdited, also fires when the program sets the text, so the box is
    // repainted when a record is loaded or the colour dialog gives a value.
    connect(EditS_Colore, &QLineEdit::textChanged, this, [this] { EditS_ColoreChange(); });
    BtnColore->setFixedWidth(32);
    resize(900, 640);
    Costruisci();
    // Watched on the viewport: the press that starts a double click on another row moves the
    // cursor, which resets the grid's pressed index, so the view's own signal would not come.
    Grid->viewport()->installEventFilter(this);
    // The electronic-invoice editors take their sizes from their own table.
    if (DC) SetMaxLengthFromFields(DC->DcVantix().TabellaFeDitta, this);
}

TDataSet* TFormDatiDitta::Tabella() {
    return &DC->TabellaDitta;
}

std::string TFormDatiDitta::Titolo() {
    return "Elenco Aziende";
}

std::vector<TCampoObbligatorio> TFormDatiDitta::CampiObbligatori() {
    return {{"Denominazione Breve", EditS_DenominazioneBreve}};
}

// Each showing starts from the general page, whichever page was open before.
void TFormDatiDitta::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    Pages->setCurrentWidget(PageDitta);
}

// The table is recognised by its address. TabellaFeDitta is saved under its own file name,
// "FeDitta"; other tables take the base class's way.
void TFormDatiDitta::SalvaTabella(TDataSet& tabella) {
    if (DC && &tabella == &DC->DcVantix().TabellaFeDitta) {
        DC->SalvaTabella(true, &tabella, "Data", "FeDitta", 1);
        return;
    }
    TFormTabellaBase::SalvaTabella(tabella);
}

// Decides whether an edit may go on, and does the file work it needs. tipo 0 is checked as a new
// company against all rows, tipo 2 passes at once, and other values are checked against the
// current row. On refusal the reason is in LabelInfo.
bool TFormDatiDitta::ModificaConsentita(unsigned char tipo) {
    // Modifica sets this flag while it writes the second table. The main row is stored by then, so
    // a second check of an addition would find the new company itself and refuse it, and the
    // sharing questions could be asked twice.
    if (VerificheSospese) return true;
    if (tipo == 2) return true;
    const std::string nome = Testo(EditS_DenominazioneBreve);
    if (const std::string errore = VerificaDenominazioneBreve(nome); !errore.empty()) {
        SetErrorLabel(LabelInfo, errore);
        return false;
    }
    TDataSet& ditte = DC->TabellaDitta;
    if (tipo == 0) {
        // The clash becomes current, so the grid shows it.
        for (ditte.First(); !ditte.Eof(); ditte.Next())
            if (AnsiSameText(ditte.FieldByName("DenominazioneBreve")->AsString(), nome)) {
                SetErrorLabel(LabelInfo, TestoDuplicato(nome));
                return false;
            }
    } else {
        // Still the stored name, since the editors have not been written yet. An empty table gives
        // an empty name, and then there is no folder to copy.
        const std::string vecchio =
            ditte.IsEmpty() ? std::string() : ditte.FieldByName("DenominazioneBreve")->AsString();
        // The comparison is exact here and ignores case further down. From "Alfa" to "ALFA" the
        // search for duplicates runs but no folder is copied; from "Alfa" to "Beta" the contents
        // of Data/Alfa/ are copied to Data/Beta/.
        if (vecchio != nome) {
            if (AltraDittaConNome(ditte, nome)) {
                SetErrorLabel(LabelInfo, TestoDuplicato(nome));
                return false;
            }
            // A change of letter case names the same folder: nothing to copy.
            if (!vecchio.empty() && !AnsiSameText(vecchio, nome)) {
                try {
                    // Both paths are worked out before a file is touched, so an unusable name
                    // throws while the disk is still unchanged.
                    const std::string da = CartellaDitta(vecchio);
                    const std::string a = CartellaDitta(nome);
                    // A company without a folder has nothing to copy and counts as zero failures.
                    // Any failed file refuses the rename, so the row keeps the name of the folder
                    // that holds its data.
                    const int falliti = DirectoryExists(da) ? CopyFolder(da, a, false) : 0;
                    if (falliti > 0) {
                        SetErrorLabel(LabelInfo,
                                      "Si è verificato un errore durante la copia dei file "
                                      "azienda (" +
                                          IntToStr(falliti) + ")");
                        return false;
                    }
                } catch (const ENomeFileNonValido& e) {
                    SetErrorLabel(LabelInfo, e.Message());
                    return false;
                }
            }
        }
    }
    // Only an accepted change moves table files.
    for (const char* tabella : TabelleCondivisibili) GestisciCondivisione(tabella, tipo);
    SetErrorLabel(LabelInfo, "");
    return true;
}

// Compares the box with the flag stored for the company. A box newly ticked takes the table out of
// sharing and copies the shared file into the company's folder; a box newly cleared offers the
// company's file as the shared one; an unchanged box does nothing. There is no result: a declined
// or failed copy does not refuse the edit.
void TFormDatiDitta::GestisciCondivisione(const std::string& nome, unsigned char tipo) {
    auto* box = findChild<TCheckBox*>(Q("EditB_Cnd" + nome));
    if (!box || !DC) return;
    TDataSet& ditte = DC->TabellaDitta;
    // For a new company the current row belongs to some other company, so its flag must not be
    // read. The old flag then counts as false, and a ticked box is treated as newly ticked.
    const bool esiste = tipo == 1 && !ditte.IsEmpty();
    const bool flag = esiste && ditte.FieldByName("Cnd" + nome)->AsBoolean();
    const std::string dati = SharedSubDir("Data");
    // The customers' bank data live and move with the customers.
    std::vector<std::string> file{nome};
    // For "Clienti" the list becomes Clienti and FiscaleClienti, so one answer from the user moves
    // both files.
    if (nome == "Clienti") file.push_back("FiscaleClienti");

    auto copia = [&](const std::string& cartellaDa, const std::string& cartellaA,
                     const std::string& cartellaBackup) {
        // A new company may have no folder yet, so it is created before the first copy.
        ForceDirectories(cartellaA);
        for (const std::string& f : file) {
            const std::string da = cartellaDa + f + ".dat";
            const std::string a = cartellaA + f + ".dat";
            // A table that has no file yet is empty on both sides.
            if (!FileExists(da)) continue;
            if (!CopyFileWithBackup(da, a, false, cartellaBackup, 10)) {
                ShowErrorBox("Si è verificato un errore durante la copia del file '" + a + "'.");
                // Puts the box back to the stored value, so the form does not claim a change of
                // sharing whose copy failed. The remaining files are not tried.
                box->setChecked(flag);
                return;
            }
        }
    };

    try {
        if (box->isChecked() && !flag) {
            // Answering no skips the copy but leaves the box ticked: the table is then kept apart
            // without starting from the shared data.
            if (ShowQuestionBoxTitled("Si desidera duplicare la tabella '" + nome + "' condivisa?",
                                      "Duplicare tabella?") != IDYES)
                return;
            // The target uses the name in the editor, not the stored one. On a rename,
            // ModificaConsentita has already copied the folder under the new name, and a new
            // company has no stored name at all.
            copia(dati, CartellaDitta(Testo(EditS_DenominazioneBreve)), dati);
        } else if (!box->isChecked() && flag) {
            // The source uses the stored name, because the company's current file lies in that
            // folder and the row has not been changed yet.
            const std::string cartella =
                CartellaDitta(ditte.FieldByName("DenominazioneBreve")->AsString());
            // Without a file of its own the company has nothing to offer as the shared table, so
            // no question is asked. For "Clienti" the main file alone decides this.
            if (!FileExists(cartella + nome + ".dat")) return;
            if (ShowQuestionBoxTitled("Si desidera che la tabella '" + nome +
                                          "' corrente diventi la nuova tabella condivisa?",
                                      "Duplicare tabella?") != IDYES)
                return;
            // The second question comes up only when a shared file exists, since other companies
            // may be using the data about to be replaced.
            if (FileExists(dati + nome + ".dat") &&
                ShowMessageBox("Questa operazione sovrascriverà la tabella condivisa esistente (" +
                                   nome + "). Si desidera continuare?",
                               "Conferma sovrascrittura", MB_YESNO | MB_ICONWARNING) != IDYES)
                return;
            copia(cartella, dati, cartella);
        }
    } catch (const ENomeFileNonValido& e) {
        ShowErrorBox(e.Message());
        box->setChecked(flag);
    }
}

// Edits the main table through the base class, then makes the same kind of edit in TabellaFeDitta,
// whose rows are tied to companies by short name. If the base class refuses, the second table and
// the list of renames stay untouched.
bool TFormDatiDitta::Modifica(unsigned char tipo) {
    TDataSet& ditte = DC->TabellaDitta;
    TDataSet& fe = DC->DcVantix().TabellaFeDitta;
    // Must be read before the base class runs: after a rename the row holds the new name, and
    // after a removal the current row is no longer this company's. The old name is still needed to
    // find the row in the second table.
    const std::string vecchio =
        ditte.IsEmpty() ? std::string() : ditte.FieldByName("DenominazioneBreve")->AsString();
    const bool result = TFormTabellaBase::Modifica(tipo);
    if (!result) return false;
    if (tipo == 1 && !ditte.IsEmpty()) {
        const std::string nuovo = ditte.FieldByName("DenominazioneBreve")->AsString();
        // Appended in the order the renames happen, which NomeAttuale depends on. A change of
        // letter case is noted too, since the comparison is exact.
        if (nuovo != vecchio) rinomine_.emplace_back(vecchio, nuovo);
    }
    if (!fe.Active()) fe.Open();
    // Puts the second table on the company's row, still under its old name. A company that has no
    // row there gets one first, so that ApplicaModifica works on the right row and not on
    // whichever one was current. An addition needs no search.
    if (tipo != 0 && !LocateField(fe, "DenominazioneBreve", vecchio)) {
        fe.Append();
        fe.FieldByName("DenominazioneBreve")->SetAsString(vecchio);
        fe.Post();
    }
    // Cleared again on both ways out, normal and by exception. Left set, it would make
    // ModificaConsentita accept every later edit unchecked.
    VerificheSospese = true;
    try {
        ApplicaModifica(fe, tipo, false);
    } catch (...) {
        VerificheSospese = false;
        throw;
    }
    VerificheSospese = false;
    return result;
}

// Fills the electronic-invoice and mail editors from the second table before the base class shows
// the main record. The search also leaves TabellaFeDitta on the shown company's row.
void TFormDatiDitta::MostraRecord() {
    if (DC) {
        TDataSet& fe = DC->DcVantix().TabellaFeDitta;
        TDataSet& ditte = DC->TabellaDitta;
        const bool trovata = fe.Active() && !ditte.IsEmpty() &&
                             LocateField(fe, "DenominazioneBreve",
                                         ditte.FieldByName("DenominazioneBreve")->AsString());
        if (trovata) {
            RecordToFormAll(fe, this);
        } else {
            // No row for this company: the editors of the second table are emptied field by field.
            // Otherwise they would keep showing the previous company's values, which a later save
            // could store under this one.
            for (int i = 0; i < fe.FieldCount(); ++i) {
                const std::string campo = fe.Fields()[i]->FieldName();
                // The short name is a field of the main table too, and its editor must keep the
                // company's name.
                if (campo == "DenominazioneBreve") continue;
                for (const char* prefisso : {"EditS_", "EditKS_", "EditPW_"}) {
                    // The prefix depends on the kind of editor, so each is tried. A name that
                    // matches nothing gives null, and both casts then give null as well.
                    QWidget* w = findChild<QWidget*>(Q(prefisso + campo));
                    if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
                    if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(-1);
                }
            }
        }
    }
    TFormTabellaBase::MostraRecord();
}

// The colour is kept in the editor as a decimal number. Text that is not a number, or an empty
// box, opens the dialog on the default colour; cancelling leaves the text as it was.
void TFormDatiDitta::BtnColoreClick() {
    QColorDialog dialogo(
        ToQColor(static_cast<TColor>(TextToIntDef(Testo(EditS_Colore), ColoreDittaPredefinito))),
        this);
    dialogo.setObjectName("SceltaColore");
    if (ShowModal(dialogo) != QDialog::Accepted) return;
    // Setting the text fires textChanged, so EditS_ColoreChange repaints the box without a call
    // from here.
    EditS_Colore->setText(Q(IntToStr(static_cast<int>(FromQColor(dialogo.currentColor())))));
}

void TFormDatiDitta::EditS_ColoreChange() {
    const QColor colore =
        ToQColor(static_cast<TColor>(TextToIntDef(Testo(EditS_Colore), ColoreDittaPredefinito)));
    QPalette p = EditS_Colore->palette();
    p.setColor(QPalette::Base, colore);
    // Text and background get the same colour, so the number disappears and the box serves as a
    // colour sample.
    p.setColor(QPalette::Text, colore);
    EditS_Colore->setPalette(p);
}

TFormDatiDitta* DatiDitta::Create(QWidget* owner) {
    return SafeCreateForm<TFormDatiDitta>(owner);
}

// Turns a double click on a grid row into the choice of that company. A double click on the empty
// part of the grid goes on to the base class.
bool TFormDatiDitta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex riga =
            Grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (riga.isValid()) {
            // The clicked row is made current first, because GridDblClick takes the company from
            // the table's current row and not from the mouse position.
            Grid->selectionModel()->setCurrentIndex(
                riga, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            GridDblClick();
            // The event ends here, so the grid does not handle the same double click after the
            // form has begun to close.
            return true;
        }
    }
    return TFormTabellaBase::eventFilter(watched, event);
}

// Notes the current company and closes the form, which ends the modal showing in
// ApriRegistroAziende. With a closed or empty table there is nothing to choose and the form stays
// open.
void TFormDatiDitta::GridDblClick() {
    TDataSet& ditte = DC->TabellaDitta;
    if (!ditte.Active() || ditte.IsEmpty()) return;
    AziendaScelta = ditte.FieldByName("DenominazioneBreve")->AsString();
    close();
}

// Follows a name through the renames made while the form was open, in one pass from the oldest.
// With Alfa to Beta and then Beta to Gamma noted, "Alfa" becomes "Beta" at the first pair and
// "Gamma" at the second. A name that was not changed comes back as given.
std::string TFormDatiDitta::NomeAttuale(std::string nome) const {
    for (const auto& [vecchio, nuovo] : rinomine_)
        if (nome == vecchio) nome = nuovo;
    return nome;
}

// Returns the company the caller should work with: the one chosen by double click, otherwise the
// one already open under its current name, or an empty string when that one is gone. If the form
// cannot be created, `aperta` comes back unchanged.
std::string ApriRegistroAziende(QWidget* owner, const std::string& aperta) {
    std::unique_ptr<TFormDatiDitta> form(DatiDitta::Create(owner));
    if (!form) return aperta;
    ShowModal(*form);
    if (!form->AziendaScelta.empty()) return form->NomeAttuale(form->AziendaScelta);
    const std::string attuale = form->NomeAttuale(aperta);
    // Nothing was chosen, so the open company is looked up again, as it may have been removed in
    // the registry. An empty name is not searched for. When found, the search also leaves
    // TabellaDitta on that company.
    if (attuale.empty() || !DC || !LocateField(DC->TabellaDitta, "DenominazioneBreve", attuale))
        return {};
    return attuale;
}
