// The class library's specialised edit controls that bound forms and the settings dialog use,
// as thin Qt widgets carrying their class names (see Controlli.h for the rule): a calculator
// edit, a currency edit, a masked edit, a spin edit, a date edit and the file-name and folder
// edits with their browse buttons. All but the spin edit are line edits, so their text is
// read and written like any edit's.
#pragma once

#include <functional>
#include <string>

#include <QDoubleSpinBox>
#include <QLineEdit>

// A number edit; Value is the number shown.
class TRxCalcEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
    explicit TRxCalcEdit(QWidget* parent = nullptr);
    double Value() const;
    void SetValue(double value);
};

class TCurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

class TMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

class TRxSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TRxSpinEdit(QWidget* parent = nullptr);
};

// A date typed in the short date format (empty for no date), with a calendar button.
class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);
};

// An edit with a browse button that asks for a file (Ui().OpenFile with Filter).
class TFileNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* parent = nullptr);
    // The class library's filter text ("Descrizione|*.ext|...").
    std::string Filter;
    // A save-style choice (Ui().SaveFile) with this default extension, when set.
    bool DialogoSalva = false;
    std::string DefaultExt;
    // Called after a file was chosen in the dialog.
    std::function<void()> AfterDialog;
    std::string FileName() const;
    void SetFileName(const std::string& name);
    void Browse();
};

// An edit with a browse button that asks for a folder (Ui().ChooseFolder).
class TDirectoryEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);
    void Browse();
};
