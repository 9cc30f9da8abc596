// The template designer: a window over one TfrTemplate with its page settings, its bands
// (add, remove, reorder, kind, height, data set, group condition, flags), an object palette
// (text, picture, line, rectangle, check box, rich text), a property grid for the selected
// object, a page view where objects are selected, dragged and resized with the mouse and
// nudged with the arrow keys (Shift+arrow resizes), a field picker over the data sets the
// caller names, undo and redo of every change, saving in place through the atomic template
// save, and a question when it closes with unsaved changes.
//
// The template is the caller's and is changed in place; selections are kept as band and object
// positions so that they survive undo and redo, which swap whole copies of the template. Every
// box goes through the platform's UI service. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/report/ReportModel.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class TfrDesignCanvas;

// A data set the field picker lists: the name the templates use and its fields (none when its
// table is not known).
struct TfrDesignerDataSet {
    std::string name;
    std::vector<std::string> fields;
};

// One row of the property grid.
struct TfrDesignerProperty {
    std::string label;
    std::function<std::string()> get;
    // False when the text is no value for the property (nothing changes).
    std::function<bool(const std::string&)> set;
    bool check = false;
};

class TfrDesigner : public QDialog {
    Q_OBJECT
public:
    TfrDesigner(TfrTemplate& report, std::string fileName, std::vector<TfrDesignerDataSet> dataSets,
                QWidget* parent = nullptr);
    ~TfrDesigner() override;

    // Tool bar.
    QToolButton* BtnSalva;
    QToolButton* BtnAnnulla;
    QToolButton* BtnRipristina;
    QToolButton* BtnChiudi;
    // Page.
    QComboBox* CmbPagina;
    QComboBox* CmbCarta;
    QComboBox* CmbOrientamento;
    QDoubleSpinBox* SpinMargineSinistro;
    QDoubleSpinBox* SpinMargineSuperiore;
    QDoubleSpinBox* SpinMargineDestro;
    QDoubleSpinBox* SpinMargineInferiore;
    // Bands.
    QListWidget* ListaBande;
    QComboBox* CmbNuovaBanda;
    QPushButton* BtnAggiungiBanda;
    QPushButton* BtnEliminaBanda;
    QPushButton* BtnBandaSu;
    QPushButton* BtnBandaGiu;
    QComboBox* CmbTipoBanda;
    QDoubleSpinBox* SpinAltezzaBanda;
    QComboBox* CmbDataSetBanda;
    QLineEdit* EditCondizione;
    QCheckBox* ChkBandaAdatta;
    QCheckBox* ChkNuovaPagina;
    QCheckBox* ChkPrimaPagina;
    QCheckBox* ChkRipetiIntestazione;
    // Palette.
    QPushButton* BtnTesto;
    QPushButton* BtnImmagine;
    QPushButton* BtnLinea;
    QPushButton* BtnRettangolo;
    QPushButton* BtnCasella;
    QPushButton* BtnTestoRicco;
    QPushButton* BtnEliminaOggetto;
    QPushButton* BtnCaricaImmagine;
    // Selection.
    QTableWidget* GrigliaProprieta;
    QPlainTextEdit* EditTesto;
    QTreeWidget* AlberoCampi;
    QPushButton* BtnInserisciCampo;
    QScrollArea* AreaPagina;
    TfrDesignCanvas* Canvas;

    TfrTemplate& Report() { return report_; }
    const std::string& FileName() const { return fileName_; }
    bool Modified() const { return changes_ != savedAt_; }

    void BtnAggiungiBandaClick();
    void BtnEliminaBandaClick();
    void MoveBand(int delta);
    // Adds an object of the registry kind ("Memo", "Picture", "Line", "Rectangle", "CheckBox",
    // "RichText") to the selected band, or to the first band.
    void AddObject(const std::string& kind);
    void BtnEliminaOggettoClick();
    void BtnCaricaImmagineClick();
    // The picked field goes into the selected text object, or into a new one on the selected
    // band (or the first band bound to the field's data set).
    void BtnInserisciCampoClick();
    void Undo();
    void Redo();
    // False when the file could not be written (the error was shown).
    bool Save();

    // Shows another page of the template (from 0).
    void ShowPage(int page);
    int ShownPage() const { return page_; }
    // Selection by position on the page shown: band -1 for none, object -1 for the band itself.
    void Select(int band, int object);
    int SelectedBand() const { return selBand_; }
    int SelectedObject() const { return selObject_; }
    TfrPage* CurrentPage() const;
    TfrBand* SelectedBandPtr() const;
    TfrView* SelectedView() const;

    // Records the state before a change (one undo step) and marks the template changed.
    void BeginChange();
    // After the page view moved or resized the selection.
    void SelectionGeometryChanged();
    const std::vector<TfrDesignerProperty>& Properties() const { return properties_; }

protected:
    void reject() override;

private:
    struct Snapshot {
        TfrTemplate report;
        int page;
        int band;
        int object;
    };
    void BuildPropertyRows();
    void RefreshAll();
    void RefreshPage();
    void RefreshBands();
    void RefreshBandProperties();
    void RefreshSelection();
    void RefreshFieldTree();
    void PropertyEdited(int row);
    void TextEdited();
    void PageEdited();
    void BandEdited();
    // True when the window may close (saved, discarded or unchanged).
    bool ConfirmClose();
    std::string UniqueName(const std::string& kind) const;

    TfrTemplate& report_;
    std::string fileName_;
    std::vector<TfrDesignerDataSet> dataSets_;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    int changes_ = 0;
    int savedAt_ = 0;
    // The page shown (templates may have several).
    int page_ = 0;
    int selBand_ = -1;
    int selObject_ = -1;
    bool updating_ = false;
    bool textEditing_ = false;
    std::vector<TfrDesignerProperty> properties_;
};

// The page view of the designer: the page with its bands one under the other, each under a
// caption strip, and their objects at their places.
class TfrDesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TfrDesignCanvas(TfrDesigner& designer);
    QSize sizeHint() const override;

    // Where a band starts on the view (its caption strip above it) and what lies under a point.
    double BandTop(int band) const;
    bool HitTest(QPointF point, int& band, int& object, bool& onHandle) const;
    // The view position of an object's top-left corner.
    QPointF ObjectOrigin(int band, int object) const;
    static constexpr double CaptionHeight = 16;
    static constexpr double HandleSize = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TfrDesigner& designer_;
    enum class Drag { None, Move, Resize } drag_ = Drag::None;
    QPointF pressPoint_;
    double startX_ = 0, startY_ = 0, startW_ = 0, startH_ = 0;
    bool changed_ = false;
};
