/*
 * Shows the set's archives in a dialog and runs the commands on them. Aggiorna reads the archives
 * into voci_ and builds one row for each in the same order; Selezionato turns the selected row
 * back into its entry by that shared index. The button handlers check and ask first, then call the
 * backup functions synchronously, turning their exceptions into message boxes. After creating,
 * deleting or changing folder they call Aggiorna again, while a successful restore closes the
 * window and leaves a flag that MostraGestioneBackup returns.
 */
#include "libs/salvorias/GestioneBackup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

constexpr const char* kTitolo = "Gestione backup";

// Pads to two digits: 5 gives "05", 12 stays "12".
std::string Due(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// "27/12/2026 09:05", fixed so that the library does not depend on the program's settings.
std::string DataOra(TDateTime data) {
    int anno = 0, mese = 0, giorno = 0, ore = 0, minuti = 0, secondi = 0, ms = 0;
    DecodeDate(data, anno, mese, giorno);
    DecodeTime(data, ore, minuti, secondi, ms);
    return Due(giorno) + "/" + Due(mese) + "/" + std::to_string(anno) + " " + Due(ore) + ":" +
           Due(minuti);
}

// Kilobytes rounded up with "." grouping thousands, as file lists show sizes.
std::string Dimensione(std::int64_t byte) {
    // 1 byte gives 1 KB, 1024 bytes still 1 and 1025 bytes 2; an empty file shows 0.
    std::string cifre = std::to_string((byte + 1023) / 1024);
    // Works from the right so that the positions still to come do not shift: "1234567" becomes
    // "1234.567" at 4, then "1.234.567" at 1. Three digits or fewer start at 0 or below and get no
    // point.
    for (int at = static_cast<int>(cifre.size()) - 3; at > 0; at -= 3) cifre.insert(at, ".");
    return cifre + " KB";
}

// The wait cursor for the length of a command.
class Attesa {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on exceptions too, and copying is barred because a copy would restore twice.
    Attesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Attesa() { QApplication::restoreOverrideCursor(); }
    Attesa(const Attesa&) = delete;
    Attesa& operator=(const Attesa&) = delete;
};

QPushButton* Pulsante(QWidget* parent, const char* nome, const char* testo) {
    auto* pulsante = new QPushButton(Q(testo), parent);
    pulsante->setObjectName(nome);
    // In a dialog push buttons are auto-default, so Enter could press one of them; this keeps
    // Enter from starting a command.
    pulsante->setAutoDefault(false);
    return pulsante;
}

}  // namespace

// set_ is declared before cartella_ in the class and so is initialised first; the starting folder
// is worked out from it. Swapping the two members would read set_ before it exists.
TFormGestioneBackup::TFormGestioneBackup(salvorias::Impostazioni set, QWidget* parent)
    : QDialog(parent), set_(std::move(set)), cartella_(salvorias::CartellaBackup(set_)) {
    setObjectName("FormGestioneBackup");
    setWindowTitle(Q(kTitolo));
    setModal(true);

    LblCartella = new QLabel(this);
    LblCartella->setObjectName("LblCartella");
    LblCartella->setWordWrap(true);
    // Plain text, so that a folder name with characters that look like markup is shown as it is.
    LblCartella->setTextFormat(Qt::PlainText);

    ListaBackup = new QTreeWidget(this);
    ListaBackup->setObjectName("ListaBackup");
    ListaBackup->setColumnCount(3);
    ListaBackup->setHeaderLabels({Q("Nome"), Q("Data e ora"), Q("Dimensione")});
    ListaBackup->setRootIsDecorated(false);
    ListaBackup->setUniformRowHeights(true);
    ListaBackup->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows must keep the order of voci_, because Selezionato uses the row number as its index.
    // Sorting by a column would make the commands act on another archive.
    ListaBackup->setSortingEnabled(false);
    ListaBackup->header()->setStretchLastSection(false);
    ListaBackup->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListaBackup->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ListaBackup->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    ListaBackup->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);

    LblStato = new QLabel(this);
    LblStato->setObjectName("LblStato");
    LblStato->setTextFormat(Qt::PlainText);

    BtnCrea = Pulsante(this, "BtnCrea", "Crea backup");
    BtnRipristina = Pulsante(this, "BtnRipristina", "Ripristina");
    BtnElimina = Pulsante(this, "BtnElimina", "Elimina");
    BtnCambiaCartella = Pulsante(this, "BtnCambiaCartella", "Cambia cartella");
    BtnChiudi = Pulsante(this, "BtnChiudi", "Chiudi");

    auto* pulsanti = new QVBoxLayout;
    for (QPushButton* p : {BtnCrea, BtnRipristina, BtnElimina, BtnCambiaCartella})
        pulsanti->addWidget(p);
    pulsanti->addStretch(1);
    pulsanti->addWidget(BtnChiudi);

    auto* centro = new QHBoxLayout;
    centro->addWidget(ListaBackup, 1);
    centro->addLayout(pulsanti);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblCartella);
    layout->addLayout(centro, 1);
    layout->addWidget(LblStato);

    connect(BtnCrea, &QPushButton::clicked, this, [this] { BtnCreaClick(); });
    connect(BtnRipristina, &QPushButton::clicked, this, [this] { BtnRipristinaClick(); });
    connect(BtnElimina, &QPushButton::clicked, this, [this] { BtnEliminaClick(); });
    connect(BtnCambiaCartella, &QPushButton::clicked, this, [this] { BtnCambiaCartellaClick(); });
    connect(BtnChiudi, &QPushButton::clicked, this, [this] { BtnChiudiClick(); });
    connect(ListaBackup, &QTreeWidget::itemSelectionChanged, this, [this] { AggiornaPulsanti(); });

    resize(620, 380);
    // Comes last, as it fills the labels and the list and sets the state of buttons created above.
    Aggiorna();
}

// Replaces voci_, so pointers obtained from Selezionato before the call are no longer valid. The
// status label is written only when the list is empty; a caller with its own message sets it
// afterwards.
void TFormGestioneBackup::Aggiorna(const std::string& scelto) {
    voci_ = salvorias::ElencoBackup(set_, cartella_);
    LblCartella->setText(
        Q("Cartella dei backup: " + (cartella_.empty() ? std::string("(nessuna)") : cartella_)));
    ListaBackup->clear();
    QTreeWidgetItem* daScegliere = nullptr;
    for (const salvorias::VoceBackup& voce : voci_) {
        auto* riga = new QTreeWidgetItem(
            ListaBackup, {Q(voce.nome), Q(DataOra(voce.data)), Q(Dimensione(voce.dimensione))});
        riga->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        if (voce.nome == scelto) daScegliere = riga;
    }
    // With no name given, or one no longer listed, the first row is chosen, which is the newest
    // archive.
    if (!daScegliere && ListaBackup->topLevelItemCount() > 0)
        daScegliere = ListaBackup->topLevelItem(0);
    if (daScegliere) ListaBackup->setCurrentItem(daScegliere);
    if (voci_.empty()) LblStato->setText(Q("Nessun backup in questa cartella."));
    // Called explicitly because an empty list may bring no selection change, and the buttons would
    // keep their former state.
    AggiornaPulsanti();
}

// The pointer leads into voci_ and holds until the next Aggiorna.
const salvorias::VoceBackup* TFormGestioneBackup::Selezionato() const {
    const QTreeWidgetItem* riga = ListaBackup->currentItem();
    // The current row can be unselected, for instance after Ctrl+click on it, and then it does not
    // count as chosen.
    if (!riga || !riga->isSelected()) return nullptr;
    const int indice = ListaBackup->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(riga));
    return indice >= 0 && indice < static_cast<int>(voci_.size()) ? &voci_[indice] : nullptr;
}

void TFormGestioneBackup::AggiornaPulsanti() {
    const bool scelto = Selezionato() != nullptr;
    BtnRipristina->setEnabled(scelto);
    BtnElimina->setEnabled(scelto);
}

// Owned by this window, so the box belongs to the dialog and not to the program's main window.
void TFormGestioneBackup::MostraErrore(const std::string& testo) {
    MessageBoxRequest richiesta;
    richiesta.kind = TMessageKind::Error;
    richiesta.caption = kTitolo;
    richiesta.text = testo;
    richiesta.owner = this;
    ShowMessageBox(richiesta);
}

bool TFormGestioneBackup::Conferma(const std::string& testo) {
    MessageBoxRequest richiesta;
    richiesta.kind = TMessageKind::Question;
    richiesta.caption = kTitolo;
    richiesta.text = testo;
    richiesta.buttons = TMessageButtons::YesNo;
    // No is the default: both questions replace or delete data.
    richiesta.defaultButton = 1;
    richiesta.owner = this;
    // Only an explicit Yes counts; any other result is a refusal.
    return ShowMessageBox(richiesta) == IDYES;
}

void TFormGestioneBackup::BtnCreaClick() {
    if (cartella_.empty()) {
        MostraErrore("Scegliere prima la cartella dei backup con \"Cambia cartella\".");
        return;
    }
    // The folder may not exist yet, for instance a default one before the first backup, so it is
    // made before a name is looked for in it.
    if (!ForceDirectories(cartella_)) {
        MostraErrore("Impossibile creare la cartella dei backup " + cartella_ + ".");
        return;
    }
    const std::string nome = salvorias::NomeProposto(set_, cartella_, Now());
    try {
        LblStato->setText(Q("Creazione del backup " + nome + " in corso..."));
        // Painted at once, since the archive is written on this thread and the event loop does not
        // run until it ends.
        LblStato->repaint();
        // Lives inside the try block, so the normal cursor is back before the handler below opens
        // its box.
        Attesa attesa;
        salvorias::Comprimi(set_, PathJoin(cartella_, nome));
    } catch (const std::exception& e) {
        LblStato->clear();
        MostraErrore("Il backup non è stato creato. " + std::string(e.what()));
        return;
    }
    // Selects the new archive. The message follows the refresh so that it is the text left
    // standing.
    Aggiorna(nome);
    LblStato->setText(Q("Backup " + nome + " creato."));
}

void TFormGestioneBackup::BtnRipristinaClick() {
    const salvorias::VoceBackup* voce = Selezionato();
    if (!voce) return;
    // Copied because the entry belongs to voci_, while these texts are needed after the question
    // box has run.
    const std::string nome = voce->nome, percorso = voce->percorso;
    if (!Conferma("Ripristinare il backup " + nome + " del " + DataOra(voce->data) +
                  "?\nI dati attuali saranno sostituiti da quelli del backup."))
        return;
    try {
        LblStato->setText(Q("Ripristino del backup " + nome + " in corso..."));
        LblStato->repaint();
        Attesa attesa;
        salvorias::Ripristina(set_, percorso);
    } catch (const std::exception& e) {
        LblStato->clear();
        MostraErrore("Il backup non è stato ripristinato. " + std::string(e.what()));
        return;
    }
    // Set before the dialog ends, as MostraGestioneBackup reads it once the modal run is over. The
    // list is not refreshed because the window closes.
    ripristinato_ = true;
    done(mrOk);
}

void TFormGestioneBackup::BtnEliminaClick() {
    const salvorias::VoceBackup* voce = Selezionato();
    if (!voce) return;
    const std::string nome = voce->nome, percorso = voce->percorso;
    if (!Conferma("Eliminare definitivamente il backup " + nome + " del " + DataOra(voce->data) +
                  "?"))
        return;
    if (!DeleteFile(percorso)) {
        MostraErrore("Impossibile eliminare il backup " + percorso + ".");
        // Reads the folder again even after a failure: the archive may have gone meanwhile. If it
        // is still listed it stays selected.
        Aggiorna(nome);
        return;
    }
    Aggiorna();
    // After the last archive is deleted, Aggiorna has just written the empty-folder text, which
    // this replaces.
    LblStato->setText(Q("Backup " + nome + " eliminato."));
}

void TFormGestioneBackup::BtnCambiaCartellaClick() {
    const std::optional<std::string> scelta =
        Ui().ChooseFolder("Scegliere la cartella dei backup", cartella_);
    // No value or an empty one leaves the folder and the list unchanged.
    if (!scelta || scelta->empty()) return;
    if (!DirectoryExists(*scelta)) {
        MostraErrore("La cartella " + *scelta + " non esiste.");
        return;
    }
    try {
        // Recorded before cartella_ changes, so that on failure the window stays on the folder it
        // was showing.
        salvorias::RicordaCartella(set_, *scelta);
    } catch (const std::exception& e) {
        MostraErrore(e.what());
        return;
    }
    cartella_ = IncludeTrailingPathDelimiter(*scelta);
    // Cleared before the refresh, not after, or the empty-folder text from Aggiorna would be lost.
    LblStato->clear();
    Aggiorna();
}

void TFormGestioneBackup::BtnChiudiClick() {
    done(mrCancel);
}

// The answer is the form's own flag, not the modal result, so closing the window in another way
// gives false. With no active window the form simply has no parent.
bool MostraGestioneBackup(const salvorias::Impostazioni& set) {
    TFormGestioneBackup form(set, QApplication::activeWindow());
    ShowModal(form);
    return form.Ripristinato();
}
