#include "platform/report/ReportDesigner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportText.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/UiService.h"

namespace {

// Numbers as the user reads them: up to two decimals, "," as separator.
std::string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    for (char& c : s)
        if (c == '.') c = ',';
    return s == "-0" ? "0" : s;
}

bool ParseNumber(const std::string& text, double& v) {
    std::string t = Trim(text);
    for (char& c : t)
        if (c == ',') c = '.';
    return TryStrToFloat(t, v, TFormatSettings::Invariant());
}

// Colours as "#RRGGBB" (the class library keeps 0x00BBGGRR) or "nessuno".
std::string ColorText(int color) {
    if (color == frclNone) return "nessuno";
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return buf;
}

bool ParseColor(const std::string& text, int& color) {
    const std::string t = Trim(text);
    if (SameText(t, "nessuno") || t.empty()) {
        color = frclNone;
        return true;
    }
    if (t.size() != 7 || t[0] != '#') return false;
    unsigned v = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    color = static_cast<int>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
    return true;
}

QColor ToQColor(int color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Frame sides as letters: S(inistra), A(lto), D(estra), B(asso).
std::string SidesText(int sides) {
    std::string s;
    if (sides & frLeft) s += 'S';
    if (sides & frTop) s += 'A';
    if (sides & frRight) s += 'D';
    if (sides & frBottom) s += 'B';
    return s;
}

bool ParseSides(const std::string& text, int& sides) {
    sides = 0;
    for (char c : text) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
            case 'S':
                sides |= frLeft;
                break;
            case 'A':
                sides |= frTop;
                break;
            case 'D':
                sides |= frRight;
                break;
            case 'B':
                sides |= frBottom;
                break;
            case ' ':
                break;
            default:
                return false;
        }
    }
    return true;
}

const char* const kHAlign[] = {"Sinistra", "Destra", "Centro", "Giustificato"};
const char* const kVAlign[] = {"Alto", "Centro", "Basso"};
const char* const kShapes[] = {"Rettangolo", "Arrotondato", "Ellisse"};

template <std::size_t N>
bool ParseChoice(const std::string& text, const char* const (&names)[N], int& index) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(Trim(text), names[i])) {
            index = static_cast<int>(i);
            return true;
        }
    return false;
}

const char* const kPapers[] = {"A4", "A5", "A3", "Letter", "Legal", "Custom"};

// The palette: button name, caption and registry kind.
struct PaletteEntry {
    const char* name;
    const char* caption;
    const char* kind;
};
const PaletteEntry kPalette[] = {
    {"BtnTesto", "Testo", "Memo"},         {"BtnImmagine", "Immagine", "Picture"},
    {"BtnLinea", "Linea", "Line"},         {"BtnRettangolo", "Rettangolo", "Rectangle"},
    {"BtnCasella", "Casella", "CheckBox"}, {"BtnTestoRicco", "Testo formattato", "RichText"},
};

QFont ToQFont(const TfrFont& f) {
    QFont font;
    font.setFamilies(FamiliesOf(f.name));
    // Design units are pixels at 96 dpi: a point is 96/72 of them.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size * 96.0 / 72.0))));
    font.setBold(f.style & fsBold);
    font.setItalic(f.style & fsItalic);
    font.setUnderline(f.style & fsUnderline);
    font.setStrikeOut(f.style & fsStrikeOut);
    return font;
}

std::string BandCaption(const TfrBand& band) {
    std::string s = std::string(TfrBandTypeName(band.type)) + ": " + band.name;
    if (!band.dataset.empty()) s += " (" + band.dataset + ")";
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window

TfrDesigner::TfrDesigner(TfrTemplate& report, std::string fileName,
                         std::vector<TfrDesignerDataSet> dataSets, QWidget* parent)
    : QDialog(parent),
      report_(report),
      fileName_(std::move(fileName)),
      dataSets_(std::move(dataSets)) {
    setObjectName("frDesigner");
    setWindowTitle(Q("Progettazione del modello - " + fileName_));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    if (report_.pages.empty()) report_.AddPage();

    auto* root = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setObjectName("BarraStrumenti");
    auto toolButton = [&](QToolButton*& field, const char* name, const char* caption,
                          const char* hint, QKeySequence key, std::function<void()> handler) {
        field = new QToolButton(tools);
        field->setObjectName(name);
        field->setText(Q(caption));
        field->setToolTip(Q(hint));
        field->setShortcut(key);
        field->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tools->addWidget(field);
        connect(field, &QToolButton::clicked, this, std::move(handler));
    };
    toolButton(BtnSalva, "BtnSalva", "Salva", "Salva il modello nel suo file", QKeySequence::Save,
               [this] { Save(); });
    toolButton(BtnAnnulla, "BtnAnnulla", "Annulla", "Annulla l'ultima modifica", QKeySequence::Undo,
               [this] { Undo(); });
    toolButton(BtnRipristina, "BtnRipristina", "Ripristina", "Ripristina la modifica annullata",
               QKeySequence::Redo, [this] { Redo(); });
    toolButton(BtnChiudi, "BtnChiudi", "Chiudi", "Chiude la progettazione", QKeySequence(),
               [this] { reject(); });
    root->addWidget(tools);

    auto* splitter = new QSplitter(this);
    splitter->setObjectName("Divisore");
    root->addWidget(splitter, 1);

    // Left: page and bands.
    auto* left = new QWidget(splitter);
    left->setObjectName("PnlSinistro");
    auto* leftLayout = new QVBoxLayout(left);
    auto* pageBox = new QGroupBox(Q("Pagina"), left);
    pageBox->setObjectName("GrpPagina");
    auto* pageForm = new QFormLayout(pageBox);
    CmbPagina = new QComboBox(pageBox);
    CmbPagina->setObjectName("CmbPagina");
    pageForm->addRow(Q("Pagina"), CmbPagina);
    connect(CmbPagina, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!updating_ && index >= 0) ShowPage(index);
    });
    CmbCarta = new QComboBox(pageBox);
    CmbCarta->setObjectName("CmbCarta");
    for (const char* p : kPapers) CmbCarta->addItem(Q(p));
    pageForm->addRow(Q("Formato"), CmbCarta);
    CmbOrientamento = new QComboBox(pageBox);
    CmbOrientamento->setObjectName("CmbOrientamento");
    CmbOrientamento->addItems({Q("Verticale"), Q("Orizzontale")});
    pageForm->addRow(Q("Orientamento"), CmbOrientamento);
    auto margin = [&](QDoubleSpinBox*& field, const char* name, const char* caption) {
        field = new QDoubleSpinBox(pageBox);
        field->setObjectName(name);
        field->setRange(0, 100);
        field->setDecimals(1);
        field->setSuffix(" mm");
        pageForm->addRow(Q(caption), field);
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] { PageEdited(); });
    };
    margin(SpinMargineSinistro, "SpinMargineSinistro", "Margine sinistro");
    margin(SpinMargineSuperiore, "SpinMargineSuperiore", "Margine superiore");
    margin(SpinMargineDestro, "SpinMargineDestro", "Margine destro");
    margin(SpinMargineInferiore, "SpinMargineInferiore", "Margine inferiore");
    connect(CmbCarta, &QComboBox::currentIndexChanged, this, [this] { PageEdited(); });
    connect(CmbOrientamento, &QComboBox::currentIndexChanged, this, [this] { PageEdited(); });
    leftLayout->addWidget(pageBox);

    auto* bandBox = new QGroupBox(Q("Bande"), left);
    bandBox->setObjectName("GrpBande");
    auto* bandLayout = new QVBoxLayout(bandBox);
    ListaBande = new QListWidget(bandBox);
    ListaBande->setObjectName("ListaBande");
    bandLayout->addWidget(ListaBande, 1);
    auto* addRow = new QHBoxLayout;
    CmbNuovaBanda = new QComboBox(bandBox);
    CmbNuovaBanda->setObjectName("CmbNuovaBanda");
    for (TfrBandType t : AllBandTypes()) CmbNuovaBanda->addItem(Q(TfrBandTypeName(t)));
    CmbNuovaBanda->setCurrentText("MasterData");
    addRow->addWidget(CmbNuovaBanda, 1);
    auto button = [&](QPushButton*& field, QWidget* owner, const char* name, const char* caption,
                      const char* hint) {
        field = new QPushButton(Q(caption), owner);
        field->setObjectName(name);
        field->setToolTip(Q(hint));
        return field;
    };
    addRow->addWidget(button(BtnAggiungiBanda, bandBox, "BtnAggiungiBanda", "Aggiungi",
                             "Aggiunge una banda del tipo scelto"));
    bandLayout->addLayout(addRow);
    auto* moveRow = new QHBoxLayout;
    moveRow->addWidget(
        button(BtnEliminaBanda, bandBox, "BtnEliminaBanda", "Elimina", "Elimina la banda scelta"));
    moveRow->addWidget(button(BtnBandaSu, bandBox, "BtnBandaSu", "Su", "Sposta la banda in su"));
    moveRow->addWidget(
        button(BtnBandaGiu, bandBox, "BtnBandaGiu", "Giù", "Sposta la banda in giù"));
    bandLayout->addLayout(moveRow);
    connect(BtnAggiungiBanda, &QPushButton::clicked, this, [this] { BtnAggiungiBandaClick(); });
    connect(BtnEliminaBanda, &QPushButton::clicked, this, [this] { BtnEliminaBandaClick(); });
    connect(BtnBandaSu, &QPushButton::clicked, this, [this] { MoveBand(-1); });
    connect(BtnBandaGiu, &QPushButton::clicked, this, [this] { MoveBand(1); });
    connect(ListaBande, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!updating_) Select(row, -1);
    });

    auto* bandProps = new QFormLayout;
    CmbTipoBanda = new QComboBox(bandBox);
    CmbTipoBanda->setObjectName("CmbTipoBanda");
    for (TfrBandType t : AllBandTypes()) CmbTipoBanda->addItem(Q(TfrBandTypeName(t)));
    bandProps->addRow(Q("Tipo"), CmbTipoBanda);
    SpinAltezzaBanda = new QDoubleSpinBox(bandBox);
    SpinAltezzaBanda->setObjectName("SpinAltezzaBanda");
    SpinAltezzaBanda->setRange(1, 2000);
    SpinAltezzaBanda->setDecimals(0);
    bandProps->addRow(Q("Altezza"), SpinAltezzaBanda);
    CmbDataSetBanda = new QComboBox(bandBox);
    CmbDataSetBanda->setObjectName("CmbDataSetBanda");
    CmbDataSetBanda->setEditable(true);
    CmbDataSetBanda->addItem(QString());
    for (const auto& ds : dataSets_) CmbDataSetBanda->addItem(Q(ds.name));
    bandProps->addRow(Q("Dati"), CmbDataSetBanda);
    EditCondizione = new QLineEdit(bandBox);
    EditCondizione->setObjectName("EditCondizione");
    bandProps->addRow(Q("Condizione"), EditCondizione);
    bandLayout->addLayout(bandProps);
    auto check = [&](QCheckBox*& field, const char* name, const char* caption) {
        field = new QCheckBox(Q(caption), bandBox);
        field->setObjectName(name);
        bandLayout->addWidget(field);
        connect(field, &QCheckBox::toggled, this, [this] { BandEdited(); });
    };
    check(ChkBandaAdatta, "ChkBandaAdatta", "Si adatta al contenuto");
    check(ChkNuovaPagina, "ChkNuovaPagina", "Nuova pagina dopo la banda");
    check(ChkPrimaPagina, "ChkPrimaPagina", "Stampata sulla prima pagina");
    check(ChkRipetiIntestazione, "ChkRipetiIntestazione", "Ripetuta su ogni pagina");
    connect(CmbTipoBanda, &QComboBox::currentIndexChanged, this, [this] { BandEdited(); });
    connect(SpinAltezzaBanda, &QDoubleSpinBox::valueChanged, this, [this] { BandEdited(); });
    // A name picked from the list counts at once, a typed one when the typing ends: one undo
    // step each, not one a key.
    connect(CmbDataSetBanda, &QComboBox::activated, this, [this] { BandEdited(); });
    connect(CmbDataSetBanda->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { BandEdited(); });
    connect(EditCondizione, &QLineEdit::editingFinished, this, [this] { BandEdited(); });
    leftLayout->addWidget(bandBox, 1);

    // Centre: the page.
    AreaPagina = new QScrollArea(splitter);
    AreaPagina->setObjectName("AreaPagina");
    AreaPagina->setBackgroundRole(QPalette::Dark);
    Canvas = new TfrDesignCanvas(*this);
    Canvas->setObjectName("Pagina");
    AreaPagina->setWidget(Canvas);

    // Right: palette, properties, text and fields.
    auto* right = new QWidget(splitter);
    right->setObjectName("PnlDestro");
    auto* rightLayout = new QVBoxLayout(right);
    auto* paletteBox = new QGroupBox(Q("Oggetti"), right);
    paletteBox->setObjectName("GrpOggetti");
    auto* paletteGrid = new QGridLayout(paletteBox);
    QPushButton** paletteFields[] = {&BtnTesto,      &BtnImmagine, &BtnLinea,
                                     &BtnRettangolo, &BtnCasella,  &BtnTestoRicco};
    for (std::size_t i = 0; i < std::size(kPalette); ++i) {
        const PaletteEntry& p = kPalette[i];
        button(*paletteFields[i], paletteBox, p.name, p.caption,
               (std::string("Aggiunge alla banda scelta: ") + p.caption).c_str());
        paletteGrid->addWidget(*paletteFields[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
        const std::string kind = p.kind;
        connect(*paletteFields[i], &QPushButton::clicked, this, [this, kind] { AddObject(kind); });
    }
    paletteGrid->addWidget(button(BtnEliminaOggetto, paletteBox, "BtnEliminaOggetto",
                                  "Elimina oggetto", "Elimina l'oggetto scelto"),
                           2, 0, 1, 2);
    paletteGrid->addWidget(button(BtnCaricaImmagine, paletteBox, "BtnCaricaImmagine",
                                  "Carica immagine...", "Carica l'immagine da un file"),
                           2, 2);
    connect(BtnEliminaOggetto, &QPushButton::clicked, this, [this] { BtnEliminaOggettoClick(); });
    connect(BtnCaricaImmagine, &QPushButton::clicked, this, [this] { BtnCaricaImmagineClick(); });
    rightLayout->addWidget(paletteBox);

    GrigliaProprieta = new QTableWidget(0, 2, right);
    GrigliaProprieta->setObjectName("GrigliaProprieta");
    GrigliaProprieta->setHorizontalHeaderLabels({Q("Proprietà"), Q("Valore")});
    GrigliaProprieta->horizontalHeader()->setStretchLastSection(true);
    GrigliaProprieta->verticalHeader()->setVisible(false);
    connect(GrigliaProprieta, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!updating_ && column == 1) PropertyEdited(row);
    });
    rightLayout->addWidget(GrigliaProprieta, 2);
    auto* textLabel = new QLabel(Q("Testo dell'oggetto"), right);
    textLabel->setObjectName("LblTesto");
    rightLayout->addWidget(textLabel);
    EditTesto = new QPlainTextEdit(right);
    EditTesto->setObjectName("EditTesto");
    EditTesto->setMaximumHeight(90);
    connect(EditTesto, &QPlainTextEdit::textChanged, this, [this] {
        if (!updating_) TextEdited();
    });
    rightLayout->addWidget(EditTesto);
    AlberoCampi = new QTreeWidget(right);
    AlberoCampi->setObjectName("AlberoCampi");
    AlberoCampi->setHeaderLabel(Q("Campi dei dati"));
    connect(AlberoCampi, &QTreeWidget::itemDoubleClicked, this,
            [this] { BtnInserisciCampoClick(); });
    rightLayout->addWidget(AlberoCampi, 2);
    rightLayout->addWidget(button(BtnInserisciCampo, right, "BtnInserisciCampo", "Inserisci campo",
                                  "Inserisce il campo scelto nel testo o in un nuovo oggetto"));
    connect(BtnInserisciCampo, &QPushButton::clicked, this, [this] { BtnInserisciCampoClick(); });

    // The side panels keep to their width so the page gets the room a maximised window has.
    left->setMaximumWidth(300);
    right->setMaximumWidth(340);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({260, 700, 300});
    resize(1280, 800);
    RefreshFieldTree();
    RefreshAll();
}

TfrDesigner::~TfrDesigner() = default;

TfrPage* TfrDesigner::CurrentPage() const {
    if (report_.pages.empty()) return nullptr;
    const int last = static_cast<int>(report_.pages.size()) - 1;
    return report_.pages[static_cast<std::size_t>(std::clamp(page_, 0, last))].get();
}

TfrBand* TfrDesigner::SelectedBandPtr() const {
    TfrPage* page = CurrentPage();
    if (!page || selBand_ < 0 || selBand_ >= static_cast<int>(page->Bands().size())) return nullptr;
    return page->Bands()[static_cast<std::size_t>(selBand_)].get();
}

TfrView* TfrDesigner::SelectedView() const {
    TfrBand* band = SelectedBandPtr();
    if (!band || selObject_ < 0 || selObject_ >= static_cast<int>(band->Objects().size()))
        return nullptr;
    return band->Objects()[static_cast<std::size_t>(selObject_)].get();
}

void TfrDesigner::BeginChange() {
    undo_.push_back({report_, page_, selBand_, selObject_});
    redo_.clear();
    // A change after undoing past the saved state can never come back to it.
    if (savedAt_ > changes_) savedAt_ = -1;
    ++changes_;
    textEditing_ = false;
}

void TfrDesigner::Undo() {
    if (undo_.empty()) return;
    redo_.push_back({report_, page_, selBand_, selObject_});
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    report_ = s.report;
    page_ = s.page;
    selBand_ = s.band;
    selObject_ = s.object;
    --changes_;
    textEditing_ = false;
    RefreshAll();
}

void TfrDesigner::Redo() {
    if (redo_.empty()) return;
    undo_.push_back({report_, page_, selBand_, selObject_});
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    report_ = s.report;
    page_ = s.page;
    selBand_ = s.band;
    selObject_ = s.object;
    ++changes_;
    textEditing_ = false;
    RefreshAll();
}

bool TfrDesigner::Save() {
    try {
        SaveTemplateToFile(report_, fileName_);
    } catch (const Exception& e) {
        MessageBoxRequest r;
        r.kind = TMessageKind::Error;
        r.caption = S(windowTitle());
        r.text = "Impossibile salvare il modello.\r\n" + e.Message();
        r.owner = this;
        ShowMessageBox(r);
        return false;
    }
    savedAt_ = changes_;
    textEditing_ = false;
    return true;
}

bool TfrDesigner::ConfirmClose() {
    if (!Modified()) return true;
    MessageBoxRequest r;
    r.kind = TMessageKind::Question;
    r.caption = S(windowTitle());
    r.text = "Il modello è stato modificato. Salvare le modifiche?";
    r.buttons = TMessageButtons::YesNoCancel;
    r.owner = this;
    switch (ShowMessageBox(r)) {
        case IDYES:
            return Save();
        case IDNO:
            return true;
        default:
            return false;
    }
}

// The window's close button, Escape and "Chiudi" all come here.
void TfrDesigner::reject() {
    if (ConfirmClose()) QDialog::reject();
}

std::string TfrDesigner::UniqueName(const std::string& kind) const {
    for (int n = 1;; ++n) {
        const std::string name = kind + std::to_string(n);
        if (!report_.FindObject(name)) return name;
    }
}

void TfrDesigner::ShowPage(int page) {
    if (page < 0 || page >= static_cast<int>(report_.pages.size())) return;
    page_ = page;
    selBand_ = -1;
    selObject_ = -1;
    textEditing_ = false;
    RefreshAll();
}

void TfrDesigner::Select(int band, int object) {
    selBand_ = band;
    selObject_ = object;
    textEditing_ = false;
    RefreshBands();
    RefreshBandProperties();
    RefreshSelection();
    Canvas->update();
}

void TfrDesigner::BtnAggiungiBandaClick() {
    TfrPage* page = CurrentPage();
    TfrBandType type = TfrBandType::MasterData;
    TfrBandTypeFromName(S(CmbNuovaBanda->currentText()), type);
    BeginChange();
    std::string name;
    for (int n = 1;; ++n) {
        name = "Banda" + std::to_string(n);
        if (!page->FindBand(name)) break;
    }
    const std::size_t at =
        selBand_ >= 0 ? static_cast<std::size_t>(selBand_) + 1 : page->Bands().size();
    page->InsertBand(at, std::make_unique<TfrBand>(type, name, IsDataBand(type) ? 18 : 40));
    Select(static_cast<int>(at), -1);
}

void TfrDesigner::BtnEliminaBandaClick() {
    TfrBand* band = SelectedBandPtr();
    if (!band) return;
    BeginChange();
    CurrentPage()->RemoveBand(band);
    const int count = static_cast<int>(CurrentPage()->Bands().size());
    Select(std::min(selBand_, count - 1), -1);
}

void TfrDesigner::MoveBand(int delta) {
    TfrBand* band = SelectedBandPtr();
    if (!band) return;
    const int to = selBand_ + delta;
    if (to < 0 || to >= static_cast<int>(CurrentPage()->Bands().size())) return;
    BeginChange();
    CurrentPage()->MoveBand(band, static_cast<std::size_t>(to));
    Select(to, -1);
}

void TfrDesigner::AddObject(const std::string& kind) {
    TfrPage* page = CurrentPage();
    if (page->Bands().empty()) {
        MessageBoxRequest r;
        r.kind = TMessageKind::Warning;
        r.caption = S(windowTitle());
        r.text = "Aggiungere prima una banda.";
        r.owner = this;
        ShowMessageBox(r);
        return;
    }
    auto object = TfrObjectRegistry::Instance().Create(kind);
    if (!object) return;
    const int band = selBand_ >= 0 ? selBand_ : 0;
    BeginChange();
    object->name = UniqueName(kind);
    object->x = 4;
    object->y = 2;
    object->width = kind == "Line" ? 100 : kind == "CheckBox" ? 14 : 100;
    object->height = kind == "Line" ? 0 : kind == "CheckBox" ? 14 : 18;
    if (auto* memo = dynamic_cast<TfrMemoView*>(object.get())) memo->SetText(object->name);
    if (kind == "Rectangle") object->frame.sides = frAllSides;
    TfrBand& target = *page->Bands()[static_cast<std::size_t>(band)];
    target.AddObject(std::move(object));
    Select(band, static_cast<int>(target.Objects().size()) - 1);
}

void TfrDesigner::BtnEliminaOggettoClick() {
    TfrView* view = SelectedView();
    if (!view) return;
    BeginChange();
    SelectedBandPtr()->RemoveObject(view);
    Select(selBand_, -1);
}

void TfrDesigner::BtnCaricaImmagineClick() {
    auto* picture = dynamic_cast<TfrPictureView*>(SelectedView());
    if (!picture) return;
    FileDialogRequest r;
    r.title = "Carica immagine";
    r.filter = "Immagini (*.png;*.bmp;*.jpg)|*.png;*.bmp;*.jpg|Tutti i file (*.*)|*.*";
    const auto path = Ui().OpenFile(r);
    if (!path) return;
    TfrPictureView loaded(*picture);
    try {
        loaded.LoadFromFile(*path);
    } catch (const Exception& e) {
        MessageBoxRequest m;
        m.kind = TMessageKind::Error;
        m.caption = S(windowTitle());
        m.text = "Impossibile caricare l'immagine.\r\n" + e.Message();
        m.owner = this;
        ShowMessageBox(m);
        return;
    }
    BeginChange();
    static_cast<TfrPictureView*>(SelectedView())->imageData = loaded.imageData;
    Canvas->update();
}

void TfrDesigner::BtnInserisciCampoClick() {
    QTreeWidgetItem* item = AlberoCampi->currentItem();
    if (!item || !item->parent()) return;
    const std::string dataSet = S(item->parent()->text(0));
    const std::string field = "[" + dataSet + ".\"" + S(item->text(0)) + "\"]";
    if (auto* memo = dynamic_cast<TfrMemoView*>(SelectedView())) {
        BeginChange();
        if (memo->lines.empty()) memo->lines.emplace_back();
        memo->lines.back() += field;
        RefreshSelection();
        Canvas->update();
        return;
    }
    TfrPage* page = CurrentPage();
    int band = selBand_;
    if (band < 0)
        for (std::size_t i = 0; i < page->Bands().size(); ++i)
            if (SameText(page->Bands()[i]->dataset, dataSet)) {
                band = static_cast<int>(i);
                break;
            }
    if (band < 0 && !page->Bands().empty()) band = 0;
    if (band < 0) {
        AddObject("Memo");  // tells the user a band is needed
        return;
    }
    selBand_ = band;
    selObject_ = -1;
    AddObject("Memo");
    auto* memo = dynamic_cast<TfrMemoView*>(SelectedView());
    if (memo) {
        memo->SetText(field);
        memo->width = 160;
    }
    RefreshSelection();
    Canvas->update();
}

void TfrDesigner::SelectionGeometryChanged() {
    RefreshSelection();
    Canvas->update();
}

// ---------------------------------------------------------------------------------------------
// Refreshing the controls from the template

void TfrDesigner::RefreshAll() {
    RefreshPage();
    RefreshBands();
    RefreshBandProperties();
    RefreshSelection();
    Canvas->adjustSize();
    Canvas->update();
}

void TfrDesigner::RefreshPage() {
    const TfrPage* page = CurrentPage();
    updating_ = true;
    CmbPagina->clear();
    for (std::size_t i = 0; i < report_.pages.size(); ++i)
        CmbPagina->addItem(QString::number(i + 1));
    CmbPagina->setCurrentIndex(page_);
    CmbPagina->setEnabled(report_.pages.size() > 1);
    int paper = CmbCarta->findText(Q(page->paper));
    CmbCarta->setCurrentIndex(paper < 0 ? CmbCarta->count() - 1 : paper);
    CmbOrientamento->setCurrentIndex(page->orientation == TfrOrientation::Landscape ? 1 : 0);
    SpinMargineSinistro->setValue(page->marginLeftMm);
    SpinMargineSuperiore->setValue(page->marginTopMm);
    SpinMargineDestro->setValue(page->marginRightMm);
    SpinMargineInferiore->setValue(page->marginBottomMm);
    updating_ = false;
}

void TfrDesigner::RefreshBands() {
    const TfrPage* page = CurrentPage();
    updating_ = true;
    ListaBande->clear();
    for (const auto& band : page->Bands()) ListaBande->addItem(Q(BandCaption(*band)));
    if (selBand_ >= static_cast<int>(page->Bands().size())) selBand_ = -1;
    ListaBande->setCurrentRow(selBand_);
    updating_ = false;
}

void TfrDesigner::RefreshBandProperties() {
    const TfrBand* band = SelectedBandPtr();
    updating_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{
             CmbTipoBanda, SpinAltezzaBanda, CmbDataSetBanda, EditCondizione, ChkBandaAdatta,
             ChkNuovaPagina, ChkPrimaPagina, ChkRipetiIntestazione, BtnEliminaBanda, BtnBandaSu,
             BtnBandaGiu})
        w->setEnabled(band != nullptr);
    if (band) {
        CmbTipoBanda->setCurrentText(Q(TfrBandTypeName(band->type)));
        SpinAltezzaBanda->setValue(band->height);
        CmbDataSetBanda->setCurrentText(Q(band->dataset));
        EditCondizione->setText(Q(band->condition));
        ChkBandaAdatta->setChecked(band->stretched);
        ChkNuovaPagina->setChecked(band->newPageAfter);
        ChkPrimaPagina->setChecked(band->printOnFirstPage);
        ChkRipetiIntestazione->setChecked(band->repeatHeader);
    }
    updating_ = false;
}

void TfrDesigner::RefreshFieldTree() {
    AlberoCampi->clear();
    for (const auto& ds : dataSets_) {
        auto* top = new QTreeWidgetItem(AlberoCampi, {Q(ds.name)});
        for (const auto& f : ds.fields) new QTreeWidgetItem(top, {Q(f)});
    }
}

void TfrDesigner::BuildPropertyRows() {
    properties_.clear();
    TfrView* v = SelectedView();
    if (!v) return;
    auto add = [&](const char* label, std::function<std::string()> get,
                   std::function<bool(const std::string&)> set, bool check = false) {
        properties_.push_back({label, std::move(get), std::move(set), check});
    };
    auto number = [&](const char* label, double TfrView::*member, double minimum) {
        add(
            label, [v, member] { return NumberText(v->*member); },
            [v, member, minimum](const std::string& t) {
                double d;
                if (!ParseNumber(t, d) || d < minimum) return false;
                v->*member = d;
                return true;
            });
    };
    auto flag = [&](const char* label, bool* target) {
        add(
            label, [target] { return std::string(*target ? "1" : "0"); },
            [target](const std::string& t) {
                *target = t == "1";
                return true;
            },
            true);
    };
    add(
        "Nome", [v] { return v->name; },
        [this, v](const std::string& t) {
            const std::string name = Trim(t);
            TfrView* other = report_.FindObject(name);
            if (name.empty() || (other && other != v)) return false;
            v->name = name;
            return true;
        });
    number("X", &TfrView::x, -10000);
    number("Y", &TfrView::y, -10000);
    number("Larghezza", &TfrView::width, 0);
    number("Altezza", &TfrView::height, 0);
    add(
        "Cornice (SADB)", [v] { return SidesText(v->frame.sides); },
        [v](const std::string& t) { return ParseSides(t, v->frame.sides); });
    add(
        "Spessore cornice", [v] { return NumberText(v->frame.width); },
        [v](const std::string& t) {
            double d;
            if (!ParseNumber(t, d) || d < 0) return false;
            v->frame.width = d;
            return true;
        });
    add(
        "Colore cornice", [v] { return ColorText(v->frame.color); },
        [v](const std::string& t) { return ParseColor(t, v->frame.color); });
    add(
        "Riempimento", [v] { return ColorText(v->fillColor); },
        [v](const std::string& t) { return ParseColor(t, v->fillColor); });
    flag("Visibile", &v->visible);
    if (auto* m = dynamic_cast<TfrMemoView*>(v)) {
        add(
            "Carattere", [m] { return m->font.name; },
            [m](const std::string& t) {
                if (Trim(t).empty()) return false;
                m->font.name = Trim(t);
                return true;
            });
        add(
            "Dimensione", [m] { return NumberText(m->font.size); },
            [m](const std::string& t) {
                double d;
                if (!ParseNumber(t, d) || d < 1 || d > 500) return false;
                m->font.size = d;
                return true;
            });
        for (auto [label, bit] : {std::pair{"Grassetto", fsBold}, std::pair{"Corsivo", fsItalic},
                                  std::pair{"Sottolineato", fsUnderline}})
            add(
                label, [m, bit] { return std::string(m->font.style & bit ? "1" : "0"); },
                [m, bit](const std::string& t) {
                    m->font.style = t == "1" ? (m->font.style | bit) : (m->font.style & ~bit);
                    return true;
                },
                true);
        add(
            "Colore testo", [m] { return ColorText(m->font.color); },
            [m](const std::string& t) {
                return ParseColor(t, m->font.color) && m->font.color != frclNone;
            });
        add(
            "Allineamento",
            [m] { return std::string(kHAlign[static_cast<int>(HAlignOf(m->alignment))]); },
            [m](const std::string& t) {
                int h;
                if (!ParseChoice(t, kHAlign, h)) return false;
                m->alignment = AlignmentCode(static_cast<TfrHAlign>(h), VAlignOf(m->alignment));
                return true;
            });
        add(
            "Allineamento verticale",
            [m] { return std::string(kVAlign[static_cast<int>(VAlignOf(m->alignment))]); },
            [m](const std::string& t) {
                int a;
                if (!ParseChoice(t, kVAlign, a)) return false;
                m->alignment = AlignmentCode(HAlignOf(m->alignment), static_cast<TfrVAlign>(a));
                return true;
            });
        flag("A capo", &m->wordWrap);
        flag("Si adatta al testo", &m->stretched);
        add(
            "Codice formato", [m] { return std::to_string(m->format.code); },
            [m](const std::string& t) {
                int code;
                if (!TryStrToInt(Trim(t), code)) return false;
                m->format.code = code;
                return true;
            });
        add(
            "Formato", [m] { return m->format.userFormat; },
            [m](const std::string& t) {
                m->format.userFormat = t;
                return true;
            });
    } else if (auto* p = dynamic_cast<TfrPictureView*>(v)) {
        add(
            "Campo", [p] { return p->field; },
            [p](const std::string& t) {
                p->field = Trim(t);
                return true;
            });
        flag("Proporzioni", &p->keepAspect);
        flag("Centrata", &p->centered);
    } else if (auto* s = dynamic_cast<TfrShapeView*>(v)) {
        add(
            "Forma", [s] { return std::string(kShapes[std::clamp(s->shape, 0, 2)]); },
            [s](const std::string& t) { return ParseChoice(t, kShapes, s->shape); });
    } else if (auto* c = dynamic_cast<TfrCheckBoxView*>(v)) {
        add(
            "Espressione", [c] { return c->expression; },
            [c](const std::string& t) {
                c->expression = t;
                return true;
            });
    } else if (auto* r = dynamic_cast<TfrRichView*>(v)) {
        flag("Si adatta al testo", &r->stretched);
    }
}

void TfrDesigner::RefreshSelection() {
    updating_ = true;
    BuildPropertyRows();
    GrigliaProprieta->setRowCount(static_cast<int>(properties_.size()));
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        const TfrDesignerProperty& p = properties_[i];
        auto* label = new QTableWidgetItem(Q(p.label));
        label->setFlags(Qt::ItemIsEnabled);
        GrigliaProprieta->setItem(static_cast<int>(i), 0, label);
        auto* value = new QTableWidgetItem;
        if (p.check) {
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            value->setCheckState(p.get() == "1" ? Qt::Checked : Qt::Unchecked);
        } else {
            value->setText(Q(p.get()));
        }
        GrigliaProprieta->setItem(static_cast<int>(i), 1, value);
    }
    TfrView* v = SelectedView();
    auto* memo = dynamic_cast<TfrMemoView*>(v);
    auto* rich = dynamic_cast<TfrRichView*>(v);
    EditTesto->setEnabled(memo || rich);
    const std::string text = memo ? memo->Text() : rich ? rich->richText : std::string();
    if (S(EditTesto->toPlainText()) != text) EditTesto->setPlainText(Q(text));
    BtnEliminaOggetto->setEnabled(v != nullptr);
    BtnCaricaImmagine->setEnabled(dynamic_cast<TfrPictureView*>(v) != nullptr);
    BtnAnnulla->setEnabled(!undo_.empty());
    BtnRipristina->setEnabled(!redo_.empty());
    updating_ = false;
}

// ---------------------------------------------------------------------------------------------
// Edits from the controls

void TfrDesigner::PropertyEdited(int row) {
    if (row < 0 || row >= static_cast<int>(properties_.size())) return;
    const TfrDesignerProperty p = properties_[static_cast<std::size_t>(row)];
    QTableWidgetItem* item = GrigliaProprieta->item(row, 1);
    const std::string text =
        p.check ? (item->checkState() == Qt::Checked ? "1" : "0") : S(item->text());
    if (text == p.get()) return;
    std::vector<Snapshot> redo = std::move(redo_);
    redo_.clear();
    const int savedAt = savedAt_;
    BeginChange();
    if (!p.set(text)) {
        // Not a value for the property: nothing changed, and no undo step stays.
        undo_.pop_back();
        --changes_;
        redo_ = std::move(redo);
        savedAt_ = savedAt;
    }
    RefreshSelection();
    Canvas->adjustSize();
    Canvas->update();
}

void TfrDesigner::TextEdited() {
    TfrView* v = SelectedView();
    auto* memo = dynamic_cast<TfrMemoView*>(v);
    auto* rich = dynamic_cast<TfrRichView*>(v);
    if (!memo && !rich) return;
    // One undo step for a run of typing in the same object.
    if (!textEditing_) {
        BeginChange();
        textEditing_ = true;
    }
    if (memo)
        memo->SetText(S(EditTesto->toPlainText()));
    else
        rich->richText = S(EditTesto->toPlainText());
    Canvas->update();
}

void TfrDesigner::PageEdited() {
    if (updating_) return;
    BeginChange();
    TfrPage* page = CurrentPage();
    const std::string paper = S(CmbCarta->currentText());
    if (paper == "Custom")
        page->paper = paper;
    else
        page->SetPaper(paper);
    page->orientation =
        CmbOrientamento->currentIndex() == 1 ? TfrOrientation::Landscape : TfrOrientation::Portrait;
    page->marginLeftMm = SpinMargineSinistro->value();
    page->marginTopMm = SpinMargineSuperiore->value();
    page->marginRightMm = SpinMargineDestro->value();
    page->marginBottomMm = SpinMargineInferiore->value();
    RefreshSelection();
    Canvas->adjustSize();
    Canvas->update();
}

void TfrDesigner::BandEdited() {
    if (updating_) return;
    TfrBand* band = SelectedBandPtr();
    if (!band) return;
    TfrBandType type = band->type;
    TfrBandTypeFromName(S(CmbTipoBanda->currentText()), type);
    const std::string dataset = Trim(S(CmbDataSetBanda->currentText()));
    const std::string condition = S(EditCondizione->text());
    if (type == band->type && SpinAltezzaBanda->value() == band->height &&
        dataset == band->dataset && condition == band->condition &&
        ChkBandaAdatta->isChecked() == band->stretched &&
        ChkNuovaPagina->isChecked() == band->newPageAfter &&
        ChkPrimaPagina->isChecked() == band->printOnFirstPage &&
        ChkRipetiIntestazione->isChecked() == band->repeatHeader)
        return;
    BeginChange();
    band = SelectedBandPtr();
    band->type = type;
    band->height = SpinAltezzaBanda->value();
    band->dataset = dataset;
    band->condition = condition;
    band->stretched = ChkBandaAdatta->isChecked();
    band->newPageAfter = ChkNuovaPagina->isChecked();
    band->printOnFirstPage = ChkPrimaPagina->isChecked();
    band->repeatHeader = ChkRipetiIntestazione->isChecked();
    RefreshBands();
    RefreshSelection();
    Canvas->adjustSize();
    Canvas->update();
}

// ---------------------------------------------------------------------------------------------
// The page view

TfrDesignCanvas::TfrDesignCanvas(TfrDesigner& designer) : QWidget(nullptr), designer_(designer) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

QSize TfrDesignCanvas::sizeHint() const {
    const TfrPage* page = designer_.CurrentPage();
    const int count = static_cast<int>(page->Bands().size());
    const double height = std::max(page->PageHeight(), BandTop(count) + page->MarginTop());
    return QSize(static_cast<int>(std::ceil(page->PageWidth())) + 1,
                 static_cast<int>(std::ceil(height)) + 1);
}

double TfrDesignCanvas::BandTop(int band) const {
    const TfrPage* page = designer_.CurrentPage();
    double y = page->MarginTop();
    for (int i = 0; i < band && i < static_cast<int>(page->Bands().size()); ++i)
        y += CaptionHeight + page->Bands()[static_cast<std::size_t>(i)]->height + 4;
    return y + CaptionHeight;
}

QPointF TfrDesignCanvas::ObjectOrigin(int band, int object) const {
    const TfrPage* page = designer_.CurrentPage();
    const TfrView& v =
        *page->Bands()[static_cast<std::size_t>(band)]->Objects()[static_cast<std::size_t>(object)];
    return QPointF(page->MarginLeft() + v.x, BandTop(band) + v.y);
}

bool TfrDesignCanvas::HitTest(QPointF point, int& band, int& object, bool& onHandle) const {
    const TfrPage* page = designer_.CurrentPage();
    band = -1;
    object = -1;
    onHandle = false;
    for (int b = 0; b < static_cast<int>(page->Bands().size()); ++b) {
        const TfrBand& bd = *page->Bands()[static_cast<std::size_t>(b)];
        const double top = BandTop(b);
        // Topmost first: objects are drawn in order.
        for (int o = static_cast<int>(bd.Objects().size()) - 1; o >= 0; --o) {
            const TfrView& v = *bd.Objects()[static_cast<std::size_t>(o)];
            const QRectF r(page->MarginLeft() + v.x, top + v.y, std::max(v.width, 3.0),
                           std::max(v.height, 3.0));
            const QRectF handle(r.right() - HandleSize, r.bottom() - HandleSize, HandleSize * 2,
                                HandleSize * 2);
            if (handle.contains(point) || r.adjusted(-2, -2, 2, 2).contains(point)) {
                band = b;
                object = o;
                onHandle = handle.contains(point);
                return true;
            }
        }
        if (point.y() >= top - CaptionHeight && point.y() < top + bd.height) {
            band = b;
            return true;
        }
    }
    return false;
}

void TfrDesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TfrPage* page = designer_.CurrentPage();
    p.fillRect(rect(), QColor(128, 128, 128));
    p.fillRect(QRectF(0, 0, page->PageWidth(), sizeHint().height() - 1), Qt::white);
    // The margins.
    p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
    p.drawRect(QRectF(page->MarginLeft(), page->MarginTop(), page->PrintableWidth(),
                      sizeHint().height() - 1 - 2 * page->MarginTop()));
    for (int b = 0; b < static_cast<int>(page->Bands().size()); ++b) {
        const TfrBand& band = *page->Bands()[static_cast<std::size_t>(b)];
        const double top = BandTop(b);
        const QRectF area(page->MarginLeft(), top, page->PrintableWidth(), band.height);
        const QRectF caption(area.left(), top - CaptionHeight, area.width(), CaptionHeight);
        const bool selected = designer_.SelectedBand() == b;
        p.fillRect(caption, selected ? QColor(120, 150, 210) : QColor(225, 228, 235));
        p.setPen(selected ? Qt::white : QColor(60, 60, 60));
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   Q(BandCaption(band)));
        p.setPen(QPen(QColor(170, 170, 200), 1, Qt::DashLine));
        p.drawRect(area);
        p.save();
        p.setClipRect(area.adjusted(-1, -1, 1, 1));
        for (int o = 0; o < static_cast<int>(band.Objects().size()); ++o) {
            const TfrView& v = *band.Objects()[static_cast<std::size_t>(o)];
            const QRectF r(area.left() + v.x, top + v.y, v.width, v.height);
            if (v.fillColor != frclNone) p.fillRect(r, ToQColor(v.fillColor));
            QPen pen(ToQColor(v.frame.color), std::max(1.0, v.frame.width));
            if (const auto* line = dynamic_cast<const TfrLineView*>(&v)) {
                (void)line;
                p.setPen(pen);
                p.drawLine(r.topLeft(), r.bottomRight());
            } else if (const auto* shape = dynamic_cast<const TfrShapeView*>(&v)) {
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                if (shape->shape == TfrShapeView::Ellipse)
                    p.drawEllipse(r);
                else if (shape->shape == TfrShapeView::RoundRect)
                    p.drawRoundedRect(r, 6, 6);
                else
                    p.drawRect(r);
            } else {
                if (v.frame.sides) {
                    p.setPen(pen);
                    if (v.frame.sides & frLeft) p.drawLine(r.topLeft(), r.bottomLeft());
                    if (v.frame.sides & frTop) p.drawLine(r.topLeft(), r.topRight());
                    if (v.frame.sides & frRight) p.drawLine(r.topRight(), r.bottomRight());
                    if (v.frame.sides & frBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
                }
                if (const auto* memo = dynamic_cast<const TfrMemoView*>(&v)) {
                    p.setFont(ToQFont(memo->font));
                    p.setPen(ToQColor(memo->font.color));
                    int flags = Qt::AlignTop;
                    switch (HAlignOf(memo->alignment)) {
                        case TfrHAlign::Right:
                            flags = Qt::AlignRight;
                            break;
                        case TfrHAlign::Center:
                            flags = Qt::AlignHCenter;
                            break;
                        default:
                            flags = Qt::AlignLeft;
                            break;
                    }
                    switch (VAlignOf(memo->alignment)) {
                        case TfrVAlign::Middle:
                            flags |= Qt::AlignVCenter;
                            break;
                        case TfrVAlign::Bottom:
                            flags |= Qt::AlignBottom;
                            break;
                        default:
                            flags |= Qt::AlignTop;
                            break;
                    }
                    if (memo->wordWrap) flags |= Qt::TextWordWrap;
                    p.drawText(r.adjusted(2, 1, -2, -1), flags,
                               Q(memo->Text()).replace("\r\n", "\n"));
                } else if (const auto* pic = dynamic_cast<const TfrPictureView*>(&v)) {
                    QImage image;
                    if (!pic->imageData.empty() &&
                        image.loadFromData(reinterpret_cast<const uchar*>(pic->imageData.data()),
                                           static_cast<int>(pic->imageData.size())))
                        p.drawImage(r, image);
                    else {
                        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
                        p.drawRect(r);
                        p.drawLine(r.topLeft(), r.bottomRight());
                        p.drawLine(r.bottomLeft(), r.topRight());
                    }
                } else if (dynamic_cast<const TfrCheckBoxView*>(&v)) {
                    p.setPen(Qt::black);
                    p.drawRect(r.adjusted(1, 1, -1, -1));
                    p.drawLine(r.topLeft() + QPointF(3, r.height() / 2),
                               QPointF(r.center().x(), r.bottom() - 3));
                    p.drawLine(QPointF(r.center().x(), r.bottom() - 3),
                               r.topRight() + QPointF(-3, 3));
                } else if (const auto* rich = dynamic_cast<const TfrRichView*>(&v)) {
                    QTextDocument doc;
                    doc.setHtml(Q(rich->richText));
                    doc.setTextWidth(r.width());
                    p.save();
                    p.translate(r.topLeft());
                    doc.drawContents(&p, QRectF(0, 0, r.width(), r.height()));
                    p.restore();
                }
            }
            if (selected && designer_.SelectedObject() == o) {
                p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                p.fillRect(QRectF(r.right() - HandleSize / 2, r.bottom() - HandleSize / 2,
                                  HandleSize, HandleSize),
                           QColor(0, 90, 200));
            }
        }
        p.restore();
    }
}

void TfrDesignCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus();
    int band, object;
    bool handle;
    drag_ = Drag::None;
    changed_ = false;
    if (!HitTest(event->position(), band, object, handle)) {
        designer_.Select(-1, -1);
        return;
    }
    designer_.Select(band, object);
    if (object < 0 || event->button() != Qt::LeftButton) return;
    const TfrView& v = *designer_.SelectedView();
    pressPoint_ = event->position();
    startX_ = v.x;
    startY_ = v.y;
    startW_ = v.width;
    startH_ = v.height;
    drag_ = handle ? Drag::Resize : Drag::Move;
}

void TfrDesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF d = event->position() - pressPoint_;
    if (!changed_) {
        if (std::abs(d.x()) < 1 && std::abs(d.y()) < 1) return;
        designer_.BeginChange();
        changed_ = true;
    }
    TfrView* v = designer_.SelectedView();
    if (!v) return;
    if (drag_ == Drag::Move) {
        v->x = std::round(startX_ + d.x());
        v->y = std::round(startY_ + d.y());
    } else {
        v->width = std::max(0.0, std::round(startW_ + d.x()));
        v->height = std::max(0.0, std::round(startH_ + d.y()));
    }
    update();
}

void TfrDesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (changed_) designer_.SelectionGeometryChanged();
    drag_ = Drag::None;
    changed_ = false;
}

void TfrDesignCanvas::keyPressEvent(QKeyEvent* event) {
    TfrView* v = designer_.SelectedView();
    if (event->key() == Qt::Key_Delete && v) {
        designer_.BtnEliminaOggettoClick();
        return;
    }
    double dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    if (!v) return;
    designer_.BeginChange();
    v = designer_.SelectedView();
    if (event->modifiers() & Qt::ShiftModifier) {
        v->width = std::max(0.0, v->width + dx);
        v->height = std::max(0.0, v->height + dy);
    } else {
        v->x += dx;
        v->y += dy;
    }
    designer_.SelectionGeometryChanged();
}
