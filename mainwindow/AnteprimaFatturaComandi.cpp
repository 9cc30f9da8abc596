// The main window's commands that open the windows of other units: the registries, the archive
// and its document lists, the settings dialog and the backup manager, from the menus and the
// document tool bar. Commands whose unit is still to come stay in place, disabled, with a hint
// that says so; they keep no handler, so even an item enabled again by a blanket enable does
// nothing.
#include <QMenu>

#include "Support/ArchiviZip.h"
#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/Lingua.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/SettingsDialog.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/CaricaFattura.h"
#include "archive/ListaDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "fiscal/TabellaSistemaTS.h"
#include "mail/Salvoria.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/EsportaSistemaTS.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/UiService.h"
#include "registries/DataWrapper.h"
#include "registries/DatiArticoli.h"
#include "registries/DatiClienti.h"
#include "registries/DatiDitta.h"
#include "registries/TabellaFattureFornitori.h"
#include "registries/TabelleListini.h"
#include "registries/TabelleMinori.h"
#include "registries/TblAgenti.h"
#include "registries/TblCarichi.h"
#include "registries/TblFornitori.h"
#include "reports/CsvExport.h"
#include "reports/EsportaFatture.h"
#include "reports/MastrinoCliente.h"
#include "reports/SceltaRiepilogo.h"
#include "reports/Statistiche.h"

// A macro and not a function, because __LINE__ has to give the line where the trace is written.
#define ZV_TRACCIA() TraceLog("AnteprimaFatturaComandi", __LINE__, "", 1)

namespace {

// Marks the commands of units still to come, so that a blanket enable can be undone for them.
constexpr const char* kFutura = "zvComandoFuturo";

// Runs a command, reporting what it raises as every command handler does.
void Comando(const char* nome, const std::function<void()>& f) {
    // Qt does not support exceptions that leave a slot, so the command's errors stop here. The
    // name passed in tells the report which handler failed.
    try {
        f();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), nome, 1);
    }
}

TArchivioDocumenti& Archivio() {
    auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
    // A missing archive and one of another type both give null in the cast. Throwing here lets the
    // commands use the reference without a check of their own.
    if (archivio == nullptr) throw EInvalidOperation("Archivio dei documenti non disponibile");
    return *archivio;
}

// The property is what DisabilitaComandiFuturi looks for later. The two casts cover menu entries,
// which are actions, and buttons, which are widgets; whichever does not apply gives null and is
// skipped.
void SegnaFutura(QObject* comando) {
    comando->setProperty(kFutura, true);
    SetHint(comando, TFormAnteprimaFattura::HintVersioneSuccessiva);
    if (auto* azione = qobject_cast<QAction*>(comando)) azione->setEnabled(false);
    if (auto* controllo = qobject_cast<QWidget*>(comando)) controllo->setEnabled(false);
}

}  // namespace

// Fills the menus and connects the tool bar. The menus, the buttons and the print formats under
// "Tabelle" must already exist, and it is meant for a single call, since a second one would add
// every entry and connection again.
void TFormAnteprimaFattura::CostruisciComandi() {
    // Adds an entry whose action runs through Comando under the given handler name. The name is
    // captured as a bare pointer, so it has to be a literal or other text that outlives the menu.
    auto voce = [this](QWidget* menu, const char* nome, const char* testo, const char* funzione,
                       std::function<void()> f) {
        return AddMenuItem(
            this, menu, nome, testo,
            [funzione, f = std::move(f)](TMenuItem*) { Comando(funzione, f); }, 0);
    };
    // The pattern of a command whose unit comes later; none is left at the moment.
    [[maybe_unused]] auto futura = [this](QWidget* menu, const char* nome, const char* testo) {
        // The entry gets no handler at all, so enabling it again by mistake has no effect.
        TMenuItem* v = AddMenuItem(this, menu, nome, testo, nullptr, 0);
        SegnaFutura(v);
        return v;
    };
    // The window is the context of the connection, so the handler goes away with the window even
    // if the button outlives it.
    auto pulsante = [this](QAbstractButton* b, const char* funzione, std::function<void()> f) {
        connect(b, &QAbstractButton::clicked, this,
                [funzione, f = std::move(f)] { Comando(funzione, f); });
    };
    // These four actions are each given to a menu and to a tool-bar button, so both ways in open
    // the same window.
    auto articoli = [this] { MostraArticoli(this); };
    auto iva = [this] { MostraAliquoteIva(this); };
    auto contributi = [this] { MostraContributi(this); };
    // The archive is looked up at the click and not while the menu is built, so it may be
    // registered after this method has run.
    auto archivio = [this] { MostraArchivioDocumenti(this, Archivio()); };

    // "&Tabelle": the registries first, the print formats (built with the preview) last.
    QMenu* tabelle = PopTabelle->SubItems();
    tabelle->setToolTipsVisible(true);
    // A copy of the list, which makes it possible to remove actions while walking through it.
    // Removing does not delete them: they wait here until they are added back at the end of the
    // menu.
    QList<QAction*> formati = tabelle->actions();
    for (QAction* a : formati) tabelle->removeAction(a);
    voce(tabelle, "PopupAliquoteIva", "Aliquote Iva", "BtnAliquoteIvaClick", iva);
    voce(tabelle, "PopupContributi", "C&ontributi", "BtnContributiClick", contributi);
    voce(tabelle, "PopupUnitaMisura", "Unità di misura", "PopupUnitaMisuraClick",
         [this] { MostraUnitaMisura(this); });
    voce(tabelle, "PopupCommenti", "Commenti", "PopupCommentiClick",
         [this] { MostraCommenti(this); });
    voce(tabelle, "PopupDiciture", "Diciture stampa", "PopupDicitureClick",
         [this] { MostraDiciture(this); });
    tabelle->addSeparator();
    voce(tabelle, "PopListini", "Listini", "PopListiniClick", [this] { MostraListini(this); });
    voce(tabelle, "PopScontiCliente", "Sconti cliente", "PopScontiClienteClick",
         [this] { MostraScontiCliente(this); });
    voce(tabelle, "PopDatiTrasporto", "Dati trasporto", "PopDatiTrasportoClick",
         [this] { MostraTrasporto(this); });
    voce(tabelle, "PopAgenti", "Agenti", "PopAgentiClick", [this] { ApriTabellaAgenti(this); });
    tabelle->addSeparator();
    voce(tabelle, "PopFornitori", "Fornitori", "PopFornitoriClick",
         [this] { ApriTabellaFornitori(this); });
    voce(tabelle, "PopCarichi", "Carichi", "PopCarichiClick", [this] { ApriTabellaCarichi(this); });
    voce(tabelle, "PopFattureFornitori", "Fatture fornitori", "PopFattureFornitoriClick",
         [this] { ApriTabellaFattureFornitori(this); });
    tabelle->addSeparator();
    voce(tabelle, "PopParametriSistemaTS", "Parametri SistemaTS", "PopParametriSistemaTSClick",
         [this] { ApriParametriSistemaTS(this); });
    // Has no handler because it only opens its submenu; the same goes for the export and Ri.Ba.
    // entries.
    TMenuItem* campi =
        AddMenuItem(this, tabelle, "PopupAggiungiCampi", "Aggiungi campi", nullptr, 0);
    // The data module's custom fields, which every stored document then follows.
    voce(campi->SubItems(), "PopupAggiungiCampiClienti", "Clienti",
         "PopupAggiungiCampiClientiClick", [] {
             if (DC) DC->AggiungiCampiClienti();
         });
    voce(campi->SubItems(), "PopupAggiungiCampiArticoli", "Articoli",
         "PopupAggiungiCampiArticoliClick", [] {
             if (DC) DC->AggiungiCampiArticoli();
         });
    campi->SubItems()->setToolTipsVisible(true);
    TMenuItem* esportazione =
        AddMenuItem(this, tabelle, "PopupEsportazione", "Esportazione", nullptr, 0);
    voce(esportazione->SubItems(), "EsportaperZelvanoWeb1", "Esporta per ZelvanoWeb",
         "EsportaperZelvanoWeb1Click", [this] { EsportaperZelvanoWeb1Click(); });
    esportazione->SubItems()->setToolTipsVisible(true);
    tabelle->addSeparator();
    // The formats return in their earlier order, after the last separator. Anything added to this
    // menu after this loop would land below them.
    for (QAction* a : formati) tabelle->addAction(a);

    // "&Clienti": the registry, whose new-document request starts the wizard, and the groups.
    QMenu* clienti = PopClienti->SubItems();
    clienti->setToolTipsVisible(true);
    voce(clienti, "PopAnagraficaClienti", "Anagrafica clienti", "PopAnagraficaClientiClick",
         [this] { PopAnagraficaClientiClick(); });
    clienti->addSeparator();
    voce(clienti, "PopGruppiClienti", "Gruppi Clienti", "PopGruppiClientiClick",
         [this] { MostraGruppiClienti(this); });
    voce(clienti, "PopGruppi", "Gruppi", "PopGruppiClick", [this] { MostraGruppi(this); });
    voce(clienti, "PopupMastrinoCliente", "Mastrino Cliente", "PopupMastrinoClienteClick",
         [this] { MostraMastrinoCliente(this); });

    // "&Articoli" opens the items registry directly: it has no items of its own.
    PopArticoli->SetOnClick([f = articoli](TMenuItem*) { Comando("BtnArticoliClick", f); });

    // "&Impostazioni": one section of the settings dialog each.
    QMenu* impostazioni = PopImpostazioni->SubItems();
    voce(impostazioni, "PopupImpostazioniFatture", "&Fatture", "PopupImpostazioniFattureClick",
         [this] { ApriImpostazioni("Fatture"); });
    voce(impostazioni, "PopupInterfaccia", "&Interfaccia", "PopupInterfacciaClick",
         [this] { ApriImpostazioni("Interfaccia"); });
    voce(impostazioni, "PopupEMail", "E-Mail", "PopupEMailClick",
         [this] { ApriImpostazioni("EMail"); });
    impostazioni->addSeparator();
    // The empty section name marks the entry that is not tied to one section, unlike the three
    // above.
    voce(impostazioni, "PopupImpostazioni", "&Tutte le impostazioni", "PopupImpostazioniClick",
         [this] { ApriImpostazioni(""); });

    // "&Documenti": the archive and the document lists, above "&Esci...".
    QMenu* documenti = PopupDocumenti->SubItems();
    documenti->setToolTipsVisible(true);
    // A temporary menu in which the entries are put in order before they move into "Documenti".
    QMenu* lista = new QMenu(documenti);
    voce(lista, "PopupArchivio", "Archivio", "BtnCaricaClick", archivio);
    voce(lista, "PopupStampaMultipla", "Stampe Multiple", "PopupStampaMultiplaClick",
         [this] { PopupStampaMultiplaClick(); });
    voce(lista, "PopInviaElettroniche", "Invia fatture elettroniche", "PopInviaElettronicheClick",
         [this] { ListaDocumenti::InviaFattureElettroniche(this, Archivio()); });
    TMenuItem* riba = AddMenuItem(this, lista, "PopGeneraRiba", "Genera Ri.Ba.", nullptr, 0);
    voce(riba->SubItems(), "PopRibaElettronica", "Genera Ri.Ba. elettronica (standard CBI)",
         "PopRibaElettronicaClick", [this] {
             // The last argument tells the electronic form, true, from the paper one, false. The
             // displayed document is restored only when the generation returns; if it throws,
             // Comando reports the error and the restore is skipped.
             ListaDocumenti::GeneraRiba(this, Archivio(), true);
             RipristinaDocumentoMostrato();
         });
    voce(riba->SubItems(), "PopRibaCartacea", "Genera Ri.Ba. cartacea", "PopRibaCartaceaClick",
         [this] {
             ListaDocumenti::GeneraRiba(this, Archivio(), false);
             RipristinaDocumentoMostrato();
         });
    // The only entry here kept in a member, so that the rest of the window can reach it after the
    // menu is built.
    PopupInviaDocumento = voce(lista, "PopupInviaDocumento", "Invia Documento",
                               "PopupInviaDocumentoClick", [this] { PopupInviaDocumentoClick(); });
    voce(lista, "PopReplicaDocumento", "Replica documento", "PopReplicaDocumentoClick",
         [this] { PopReplicaDocumentoClick(); });
    voce(lista, "PopupRiepilogoFatture", "Riepilogo Documenti", "PopupRiepilogoFattureClick",
         [this] { MostraSceltaRiepilogo(this); });
    // The items belong to the window; the staging menu only gave them their order.
    for (QAction* a : lista->actions()) {
        // Each entry is inserted just before "Esci", so the order is kept: A and then B give A, B,
        // Esci. The list being walked is a copy, which the removal does not disturb.
        lista->removeAction(a);
        documenti->insertAction(PopEsci, a);
    }
    // Deleted only once it is empty; as a child of "Documenti" it would otherwise stay in memory
    // as long as that menu.
    delete lista;
    // Inserted after the loop, so the line falls between the last moved entry and "Esci".
    documenti->insertSeparator(PopEsci);
    // The new-document popup's copy of the replication.
    PopupReplicaDocumento->setEnabled(true);
    PopupReplicaDocumento->SetOnClick([this](TMenuItem*) {
        Comando("PopReplicaDocumentoClick", [this] { PopReplicaDocumentoClick(); });
    });

    // The export popup: the dump of chosen documents, then the XML exports of the electronic
    // invoice and the health-expense units.
    PopupEsportaStampa->setToolTipsVisible(true);
    PopupEsportaStampa->addSeparator();
    // Does not go through the helper used for the other entries because its last argument is 10,
    // where the helper passes 0.
    AddMenuItem(
        this, PopupEsportaStampa, "PopupEsportaXML", "Esporta XML",
        [this](TMenuItem*) { Comando("PopupEsportaXMLClick", [this] { PopupEsportaXMLClick(); }); },
        10);
    voce(PopupEsportaStampa, "PopupEsportaXmlPA", "Esporta XML per fattura elettronica",
         "PopupEsportaXmlPAClick", [this] { PopupEsportaXmlPAClick(); });
    voce(PopupEsportaStampa, "PopupEsportaXmlSistemaTS", "Esporta XML per SistemaTS",
         "PopupEsportaXmlSistemaTSClick",
         [this] { EsportaSistemaTS(this, Archivio(), [this] { ChiudiDocumento(); }); });

    // "&Backup": the restore of a backup and the backup library's own manager.
    PopupImportaArchivio->SetOnClick([this](TMenuItem*) {
        Comando("PopupImportaArchivioClick", [this] { RipristinaBackup(); });
    });
    Gestionebackup1->SetOnClick(
        [this](TMenuItem*) { Comando("Gestionebackup1Click", [this] { GestioneBackup(); }); });

    // "Formato": the current template, the type's print formats and their download.
    TMenuItem* formato = AddMenuItem(this, MainMenu, "PopFormato", "F&ormato", nullptr, 0);
    // The entry was appended to the main menu when created. Inserting an action that a widget
    // already has moves it, so it ends up before the help entry and is not doubled.
    MainMenu->insertAction(PopHelp, formato);
    voce(formato->SubItems(), "PopModificaFormato", "Modifica formato corrente",
         "BtnModificaReportClick", [this] { BtnModificaReportClick(); });
    voce(formato->SubItems(), "PopGestisciFormati", "Gestisci formati", "PopGestisciFormatiClick",
         [this] { GestisciFormati(); });
    voce(formato->SubItems(), "PopScaricaFormati", "Scarica formati", "PopScaricaFormatiClick",
         [this] { PopScaricaFormatiClick(); });

    // The document tool bar.
    pulsante(BtnCarica, "BtnCaricaClick", archivio);
    pulsante(BtnDitta, "BtnDittaClick", [this] { BtnDittaClick(); });
    // Uses the same handler name as the menu entry, so a failure is reported alike from either
    // place.
    pulsante(BtnClienti, "PopAnagraficaClientiClick", [this] { PopAnagraficaClientiClick(); });
    pulsante(BtnArticoli, "BtnArticoliClick", articoli);
    pulsante(BtnAliquoteIva, "BtnAliquoteIvaClick", iva);
    pulsante(BtnContributi, "BtnContributiClick", contributi);
    // The button goes straight to the interface section, whereas the last entry of the settings
    // menu asks for all of them.
    pulsante(BtnImpostazioni, "BtnImpostazioniClick", [this] { ApriImpostazioni("Interfaccia"); });
    pulsante(BtnFatturaPA, "BtnFatturaPAClick", [this] { PopupEsportaXmlPAClick(); });
    pulsante(BtnRiepilogo, "BtnRiepilogoClick", [this] { MostraSceltaRiepilogo(this); });
    pulsante(BtnStatistiche, "BtnStatisticheClick", [this] { MostraStatistiche(this); });
}

// Opens the customer registry and, if it returns a request for a new document, starts that
// document for the chosen customer, either from a model or from a document type.
void TFormAnteprimaFattura::PopAnagraficaClientiClick() {
    ZV_TRACCIA();
    const std::unique_ptr<TSimpleDictionary> richiesta = ApriRegistroClienti(this);
    // No request means that the registry was closed without asking for a document, and there is
    // nothing more to do.
    if (!richiesta || !DC) return;
    const std::string tipo = richiesta->Get("TipologiaDocumento");
    const std::string modello = richiesta->Get("Modello");
    // The cast gives null both when no customer was stored and when the object is of another type;
    // the next test ends the method in either case.
    auto* cliente = dynamic_cast<TDwCliente*>(richiesta->GetObject("ClienteSelezionato"));
    // A customer is required, together with a type or a model. When both are present the model
    // wins, because it is tested first and returns.
    if ((tipo.empty() && modello.empty()) || cliente == nullptr) return;
    // The model's header is loaded first, then the chosen customer takes its place.
    if (!modello.empty()) {
        NuovoDocumentoDaModello(modello, cliente);
        return;
    }
    TvekMemTable& testata = DC->TabellaClienteInFattura;
    // The table has to be open before it can be emptied and filled.
    if (!testata.Active()) testata.Open();
    // Emptied first, so that the header holds the chosen customer alone and not also the one of
    // the document on screen.
    testata.EmptyTable();
    cliente->Aggiungi(testata);
    // The new document keeps its header and rows: no row of the document on screen may pass
    // into the chosen customer's one.
    if (DC->TabellaArticoliInFattura.Active()) DC->TabellaArticoliInFattura.EmptyTable();
    // Must come last, since the new document starts from the header and rows prepared above.
    NuovoDocumentoConDatiCorrenti(tipo);
}

// Asks for the file, then for the documents, and only then exports. Cancelling either question
// leaves the document on screen open and writes nothing.
void TFormAnteprimaFattura::PopupEsportaXMLClick() {
    ZV_TRACCIA();
    FileDialogRequest richiesta;
    richiesta.title = "Esporta XML";
    richiesta.filter = "File XML (*.xml)|*.xml|Tutti i file (*.*)|*.*";
    richiesta.defaultExt = "xml";
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    if (!scelto || scelto->empty()) return;
    const std::string percorso = WithDefaultExt(*scelto, ".xml");
    if (!ListaDocumenti::SelezionaDocumenti(this, Archivio(), false)) return;
    // Closed only after both answers are in, and before the export starts.
    ChiudiDocumento();
    if (DC) EsportaXmlDocumenti(*DC, DC->TabellaDocumentiFiltrati, percorso);
}

// Exports the archive to CSV files in a temporary folder, adds a small text file and packs them
// all into the one file chosen by the user.
void TFormAnteprimaFattura::EsportaperZelvanoWeb1Click() {
    ZV_TRACCIA();
    FileDialogRequest richiesta;
    richiesta.title = "Esporta per ZelvanoWeb";
    richiesta.filter = "File POD (*.pod)|*.pod";
    richiesta.fileName = "ZvDesktop.pod";
    richiesta.defaultExt = "pod";
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    if (!scelto || scelto->empty()) return;
    const std::string percorso = WithDefaultExt(*scelto, ".pod");
    // The range passed runs from 1 January 2001 to 31 December 2099. The export has to succeed
    // before anything is packed; on failure the method reports it and the chosen file is not
    // touched.
    if (!EsportaArchivioCSV(EncodeDate(2001, 1, 1), EncodeDate(2099, 12, 31), "", "")) {
        MsgError("MsgErr.CannotExportPod", "Si è verificato un errore in fase di esportazione.");
        return;
    }
    // The file names are appended directly to this path, so it has to end with a separator.
    const std::string cartella = SharedSubDir("ExportsTemp");
    // Two lines, each ended by a carriage return and line feed. The file has to be on disk before
    // the packing below, which lists it after the CSV files.
    WriteFileAtomically(cartella + "zv_pod.txt", "3.8.0\r\n3.8.8\r\n");
    TStringList file;
    for (const char* nome : kFileCsvWeb) file.Add(cartella + nome);
    file.Add(cartella + "zv_pod.txt");
    ComprimiFiles(percorso, file, cartella, false, true);
}

// To be called after any code that enables commands in bulk. The search goes through all
// descendants of the window, so entries in submenus and buttons in nested panels are reached too.
void TFormAnteprimaFattura::DisabilitaComandiFuturi() {
    for (QObject* o : findChildren<QObject*>())
        if (o->property(kFutura).toBool()) {
            if (auto* azione = qobject_cast<QAction*>(o)) azione->setEnabled(false);
            if (auto* controllo = qobject_cast<QWidget*>(o)) controllo->setEnabled(false);
        }
}

// Opens the settings dialog on the given section, or on all settings for an empty name. Without a
// configuration there is nothing to edit and no dialog appears.
void TFormAnteprimaFattura::ApriImpostazioni(const std::string& sezione) {
    ZV_TRACCIA();
    TConfigurazione* configurazione = GetConfigurazione();
    if (configurazione == nullptr) return;
    auto* finestra = new TFormImpostazioni(this);
    // Set before the dialog is shown, so that the language is already in place when it appears.
    finestra->Language = CurrentLanguage();
    finestra->ShowSettings(*configurazione, sezione);
    // Runs after every return from the dialog, because its outcome is not looked at here.
    RicaricaImpostazioni();
}

// Shows the print formats of the current document type and deletes those the user unticks. The
// list that comes back holds the formats to keep, not the ones to delete.
void TFormAnteprimaFattura::GestisciFormati() {
    const std::string tipo = TipologiaCorrente();
    const TFormatiStampa formati = FormatiAzienda();
    // The names are kept in this vector because they are needed twice: to fill the dialog and,
    // afterwards, to find which ones are missing from the answer.
    const std::vector<std::string> stili = formati.ElencoFormatiStampa(tipo);
    TStringList voci;
    for (const std::string& stile : stili) voci.Add(stile);
    std::unique_ptr<TFormConfermaLista> lista(ConfermaLista::Create());
    if (!lista) return;
    const std::unique_ptr<TStringList> tenuti =
        lista->Execute("Formati di stampa (" + DescrizioneTipologia(tipo) + ")",
                       "<b>Deselezionare</b> i formati che si desidera vengano eliminati. Premere "
                       "<b>Conferma</b> per procedere o <b>Annulla</b> per annullare "
                       "l'operazione.",
                       voci, true, false, false, 320, 460, 90);
    // Null means that the dialog was cancelled, and an equal count that nothing was unticked. With
    // five formats, five kept end here, while three kept leave two to delete.
    if (!tenuti || tenuti->Count() == voci.Count()) return;
    // A second question, because the files are deleted for good; any answer but yes leaves them
    // all in place.
    if (ShowQuestionBox("Eliminare definitivamente i formati indicati?") != IDYES) return;
    for (const std::string& stile : stili)
        if (tenuti->IndexOf(stile) < 0)
            DeleteFile(ResolvePath(formati.FileFormatoStampa(stile, tipo)));
    // Refreshed once after the loop, so that the window's list of formats is rebuilt after the
    // deletions.
    AggiornaElencoStili();
}
