// Small pieces shared by the agents', suppliers' and stock windows built on the base table
// form: building a component table into one of the base's panels, the contact rows of the
// agents and suppliers, a grid over a further data set that follows its cursor, and combo
// lists filled from text lists.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"

class QComboBox;
class QLineEdit;
class QTableView;
class TDataSet;
class TDataSetModel;
class TStringList;

// The form builder's pattern for a panel the base form already laid out (PnlCampi): the
// table's top-level components join the panel's own layout, in table order.
template <class TForm>
void BuildInto(TForm& form, QWidget& root, std::span<const TComponent<TForm>> components) {
    BuildComponents(root, ComponentRows(form, components), TLayout::None);
}
template <class TForm, std::size_t N>
void BuildInto(TForm& form, QWidget& root, const TComponent<TForm> (&components)[N]) {
    BuildInto(form, root, std::span<const TComponent<TForm>>(components, N));
}

// The name and contact rows of the agents' and suppliers' windows under `parent` (empty: the
// panel itself): the name captioned `denominazione` with the column search beside it, followed
// on its row by the form's own `primaRiga` (their parent "RigaDenominazione"); then tax codes,
// address, phones, mail with its send button, state, and the usual bank or payment, every
// searchable text with its column search. The form has the fields and BtnSendMailClick by
// these names.
template <class TForm>
std::vector<TComponent<TForm>> RigheContatti(std::string_view parent,
                                             std::string_view denominazione,
                                             std::span<const TComponent<TForm>> primaRiga) {
    using F = TForm;
    constexpr std::string_view cerca = "Cerca il testo indicato nella colonna";
    std::vector<TComponent<F>> righe = {
        {.name = "RigaDenominazione",
         .kind = Widget<QWidget>,
         .parent = parent,
         .layout = TLayout::Row},
        {.name = "LblDenominazione",
         .kind = Widget<TLabel>,
         .parent = "RigaDenominazione",
         .caption = denominazione},
        {.name = "EditS_Denominazione",
         .kind = Field<&F::EditS_Denominazione>,
         .parent = "RigaDenominazione",
         .stretch = 3},
        {.name = "BtnSrc_Denominazione",
         .kind = Field<&F::BtnSrc_Denominazione>,
         .parent = "RigaDenominazione",
         .hint = cerca,
         .picture = "IcoLente"},
    };
    righe.insert(righe.end(), primaRiga.begin(), primaRiga.end());
    righe.insert(
        righe.end(),
        {
            {.name = "RigaFiscale",
             .kind = Widget<QWidget>,
             .parent = parent,
             .layout = TLayout::Row},
            {.name = "LblPartitaIVA",
             .kind = Widget<TLabel>,
             .parent = "RigaFiscale",
             .caption = "Partita IVA"},
            {.name = "EditS_PartitaIVA",
             .kind = Field<&F::EditS_PartitaIVA>,
             .parent = "RigaFiscale",
             .stretch = 1},
            {.name = "BtnSrc_PartitaIVA",
             .kind = Field<&F::BtnSrc_PartitaIVA>,
             .parent = "RigaFiscale",
             .hint = cerca,
             .picture = "IcoLente"},
            {.name = "LblCodiceFiscale",
             .kind = Widget<TLabel>,
             .parent = "RigaFiscale",
             .caption = "Codice Fiscale"},
            {.name = "EditS_CodiceFiscale",
             .kind = Field<&F::EditS_CodiceFiscale>,
             .parent = "RigaFiscale",
             .stretch = 1},
            {.name = "BtnSrc_CodiceFiscale",
             .kind = Field<&F::BtnSrc_CodiceFiscale>,
             .parent = "RigaFiscale",
             .hint = cerca,
             .picture = "IcoLente"},
            {.name = "RigaIndirizzo",
             .kind = Widget<QWidget>,
             .parent = parent,
             .layout = TLayout::Row},
            {.name = "LblIndirizzo",
             .kind = Widget<TLabel>,
             .parent = "RigaIndirizzo",
             .caption = "Indirizzo"},
            {.name = "EditS_Indirizzo",
             .kind = Field<&F::EditS_Indirizzo>,
             .parent = "RigaIndirizzo",
             .stretch = 3},
            {.name = "LblCitta",
             .kind = Widget<TLabel>,
             .parent = "RigaIndirizzo",
             .caption = "Città"},
            {.name = "EditS_Citta",
             .kind = Field<&F::EditS_Citta>,
             .parent = "RigaIndirizzo",
             .stretch = 2},
            {.name = "LblProvincia",
             .kind = Widget<TLabel>,
             .parent = "RigaIndirizzo",
             .caption = "Provincia"},
            {.name = "EditS_Provincia",
             .kind = Field<&F::EditS_Provincia>,
             .parent = "RigaIndirizzo"},
            {.name = "LblCAP",
             .kind = Widget<TLabel>,
             .parent = "RigaIndirizzo",
             .caption = "C.A.P."},
            {.name = "EditS_CAP", .kind = Field<&F::EditS_CAP>, .parent = "RigaIndirizzo"},
            {.name = "RigaTelefoni",
             .kind = Widget<QWidget>,
             .parent = parent,
             .layout = TLayout::Row},
            {.name = "LblTelefono",
             .kind = Widget<TLabel>,
             .parent = "RigaTelefoni",
             .caption = "Telefono"},
            {.name = "EditS_Telefono",
             .kind = Field<&F::EditS_Telefono>,
             .parent = "RigaTelefoni",
             .stretch = 1},
            {.name = "BtnSrc_Telefono",
             .kind = Field<&F::BtnSrc_Telefono>,
             .parent = "RigaTelefoni",
             .hint = cerca,
             .picture = "IcoLente"},
            {.name = "LblTelefonoAlternativo",
             .kind = Widget<TLabel>,
             .parent = "RigaTelefoni",
             .caption = "Telefono Alternativo"},
            {.name = "EditS_TelefonoAlternativo",
             .kind = Field<&F::EditS_TelefonoAlternativo>,
             .parent = "RigaTelefoni",
             .stretch = 1},
            {.name = "BtnSrc_TelefonoAlternativo",
             .kind = Field<&F::BtnSrc_TelefonoAlternativo>,
             .parent = "RigaTelefoni",
             .hint = cerca,
             .picture = "IcoLente"},
            {.name = "LblFax", .kind = Widget<TLabel>, .parent = "RigaTelefoni", .caption = "Fax"},
            {.name = "EditS_Fax",
             .kind = Field<&F::EditS_Fax>,
             .parent = "RigaTelefoni",
             .stretch = 1},
            {.name = "BtnSrc_Fax",
             .kind = Field<&F::BtnSrc_Fax>,
             .parent = "RigaTelefoni",
             .hint = cerca,
             .picture = "IcoLente"},
            {.name = "RigaMail", .kind = Widget<QWidget>, .parent = parent, .layout = TLayout::Row},
            {.name = "LblIndirizzoMail",
             .kind = Widget<TLabel>,
             .parent = "RigaMail",
             .caption = "Indirizzo E-Mail"},
            {.name = "EditS_IndirizzoMail",
             .kind = Field<&F::EditS_IndirizzoMail>,
             .parent = "RigaMail",
             .stretch = 3},
            {.name = "BtnSrc_IndirizzoMail",
             .kind = Field<&F::BtnSrc_IndirizzoMail>,
             .parent = "RigaMail",
             .hint = cerca,
             .picture = "IcoLente"},
            {.name = "BtnSendMail",
             .kind = Field<&F::BtnSendMail>,
             .parent = "RigaMail",
             .hint = "Invia una mail all'indirizzo a fianco indicato",
             .handler = &F::BtnSendMailClick,
             .picture = "IcoMail"},
            {.name = "LblStato", .kind = Widget<TLabel>, .parent = "RigaMail", .caption = "Stato"},
            {.name = "EditS_Stato",
             .kind = Field<&F::EditS_Stato>,
             .parent = "RigaMail",
             .stretch = 1},
            {.name = "RigaPagamento",
             .kind = Widget<QWidget>,
             .parent = parent,
             .layout = TLayout::Row},
            {.name = "LblModalitaPagamento",
             .kind = Widget<TLabel>,
             .parent = "RigaPagamento",
             .caption = "Banca Appoggio/Modalita Pagamento Abituali"},
            {.name = "EditS_ModalitaPagamento",
             .kind = Field<&F::EditS_ModalitaPagamento>,
             .parent = "RigaPagamento",
             .stretch = 1},
        });
    return righe;
}

// Once the contact rows stand: the first label of every row, the form's own "LblDenominazione"
// included, as wide as the widest; the short province and postcode; the province typed in
// capitals.
void PreparaRigheContatti(QWidget& form, QLineEdit& provincia, QLineEdit& cap);

// Ties a grid to its model over `table`: whole-row selection, read only; the selection follows
// the table's cursor, and a row chosen by the user moves the cursor there and calls `scelta`.
void CollegaGriglia(QTableView& grid, TDataSetModel& model, TDataSet& table,
                    std::function<void()> scelta);

// Puts the cursor on the grid row `row` (counted from 0 over the rows the cursor visits).
void PosizionaRiga(TDataSet& table, int row);

// Replaces the combo's entries with the list's texts.
void RiempiCombo(QComboBox& combo, const TStringList& voci);
// The code before the first " - " of the combo's text (the whole text when there is none).
std::string CodiceCombo(const QComboBox& combo);
// Selects the entry whose code (text before " - ") is `codice`; none when no entry has it.
void SelezionaCodice(QComboBox& combo, const std::string& codice);

// The unique-value rule of the registries: a delete (kind 2) is always allowed; a modify (1)
// that keeps the current row's value is allowed at once; otherwise a row whose `campo` equals
// `valore` exactly refuses the change, stays current, and "Esiste già un record con campo
// '<etichetta>' valorizzato a '<valore>'" is shown in red in `info`.
bool ValoreUnico(TDataSet& table, const std::string& campo, const std::string& etichetta,
                 const std::string& valore, unsigned char tipo, QWidget* info);

// Gives every label in `labels` the width of the widest, so that editors in rows line up.
void AllineaEtichette(const std::vector<QWidget*>& labels);
