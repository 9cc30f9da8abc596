// The one way a form is built. A form declares its components once, in a table (name, class,
// parent, caption, hint, handler, how it stands in its parent), and BuildForm makes them in
// table order: each control is created with its design name as objectName (so the language
// files and the control binding reach it), placed with Qt layouts (never pixel positions),
// given its caption and hint, connected to its handler, and every button gets its picture by
// one rule (the picture named as the button, or the one its row names; a button without a
// picture file shows its caption). Support/README.md shows the pattern at work.
//
// The table is a static array of TComponent<TForm>; a component the form keeps as a field is
// declared with Field<&TForm::Member> (the class is the field's), any other with Widget<T>:
//     static const TComponent<TFormMemo> kComponents[] = {
//         {.name = "EditS_Memo", .kind = Field<&TFormMemo::EditS_Memo>, .stretch = 1},
//         {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
//         {.kind = Stretch, .parent = "PnlPulsanti"},
//         {.name = "BtnConferma", .kind = Field<&TFormMemo::BtnConferma>, .parent = "PnlPulsanti",
//          .caption = "Conferma", .handler = &TFormMemo::BtnConfermaClick},
//     };
//     BuildForm(*this, kComponents, TLayout::Column);
//
// Forms are made by the one create template, SafeCreateForm, which never raises: a failing
// constructor is reported as a window that could not be created and gives nullptr.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QObject>

#include "Support/ErrorReport.h"
#include "platform/base/Codec.h"

class QWidget;

// How a container lays out the components whose parent it is, in table order.
enum class TLayout {
    None,    // the container places them itself (splitters, tool bars, scroll areas, pages)
    Column,  // top to bottom
    Row,     // left to right
};

// The class of a component and, when the form keeps it, the field that receives it. A kind
// without `make` is a stretch: the free space of its parent's row or column.
template <class TForm>
struct TComponentKind {
    QWidget* (*make)(QWidget* parent) = nullptr;
    void (*store)(TForm& form, QWidget* control) = nullptr;
};

namespace form_builder_detail {
template <class T>
struct MemberTraits;
template <class TForm, class TWidget>
struct MemberTraits<TWidget * TForm::*> {
    using Form = TForm;
    using Widget = TWidget;
};
template <class TWidget>
QWidget* Make(QWidget* parent) {
    return new TWidget(parent);
}
template <auto Member>
void Store(typename MemberTraits<decltype(Member)>::Form& form, QWidget* control) {
    form.*Member = static_cast<typename MemberTraits<decltype(Member)>::Widget*>(control);
}
// A class without a field, usable in the table of any form.
struct Unstored {
    QWidget* (*make)(QWidget* parent);
    template <class TForm>
    constexpr operator TComponentKind<TForm>() const {
        return {make, nullptr};
    }
};
}  // namespace form_builder_detail

// A component the form keeps in the field `Member` (for example &TFormMemo::BtnConferma).
template <auto Member>
inline constexpr TComponentKind<typename form_builder_detail::MemberTraits<decltype(Member)>::Form>
    Field{&form_builder_detail::Make<
              typename form_builder_detail::MemberTraits<decltype(Member)>::Widget>,
          &form_builder_detail::Store<Member>};
// A component of class T that the form does not keep.
template <class T>
inline constexpr form_builder_detail::Unstored Widget{&form_builder_detail::Make<T>};
// The free space of a row or column.
inline constexpr form_builder_detail::Unstored Stretch{nullptr};

template <class TForm>
struct TComponent {
    // The design name; empty only for a stretch.
    std::string_view name = {};
    TComponentKind<TForm> kind = {};
    // The name of a component above it in the table; empty: the form.
    std::string_view parent = {};
    std::string_view caption = {};
    std::string_view hint = {};
    // Connected to the control's own event: clicked for buttons, the current item for trees
    // and lists, the text for edits, the index for combo boxes.
    void (TForm::*handler)() = nullptr;
    // How its own children stand.
    TLayout layout = TLayout::None;
    // Its share of the free space in its parent (a stretch: of the row's or column's).
    int stretch = 0;
    // A fixed height in pixels, only for title bars and button rows (0: the control's own).
    int height = 0;
    // The button picture when it is not named as the button.
    std::string_view picture = {};
};

// One component with its class and field already bound to the form (what BuildForm makes of a
// table row); public so a form can add rows that depend on its input (the settings pages).
struct TComponentRow {
    std::string name = {};
    QWidget* (*make)(QWidget* parent) = nullptr;
    std::function<void(QWidget*)> store = {};
    std::string parent = {};
    std::string caption = {};
    std::string hint = {};
    std::function<void()> handler = {};
    TLayout layout = TLayout::None;
    int stretch = 0;
    int height = 0;
    std::string picture = {};
};

// Makes the rows under `root`, which is laid out by `rootLayout` (the form's own margins; a
// nested container has none). Raises Exception for a parent not declared above its child or
// a handler on a control without an event: both are faults of the table.
void BuildComponents(QWidget& root, const std::vector<TComponentRow>& rows, TLayout rootLayout);

// The table's rows with the form's members and handlers bound.
template <class TForm>
std::vector<TComponentRow> ComponentRows(TForm& form,
                                         std::span<const TComponent<TForm>> components) {
    std::vector<TComponentRow> rows;
    rows.reserve(components.size());
    for (const TComponent<TForm>& c : components) {
        TComponentRow row;
        row.name = c.name;
        row.make = c.kind.make;
        if (c.kind.store != nullptr) {
            auto store = c.kind.store;
            row.store = [&form, store](QWidget* control) { store(form, control); };
        }
        row.parent = c.parent;
        row.caption = c.caption;
        row.hint = c.hint;
        if (c.handler != nullptr) {
            auto handler = c.handler;
            row.handler = [&form, handler] { (form.*handler)(); };
        }
        row.layout = c.layout;
        row.stretch = c.stretch;
        row.height = c.height;
        row.picture = c.picture;
        rows.push_back(std::move(row));
    }
    return rows;
}

template <class TForm>
void BuildForm(TForm& form, std::span<const TComponent<TForm>> components, TLayout formLayout) {
    BuildComponents(form, ComponentRows(form, components), formLayout);
}
template <class TForm, std::size_t N>
void BuildForm(TForm& form, const TComponent<TForm> (&components)[N], TLayout formLayout) {
    BuildForm(form, std::span<const TComponent<TForm>>(components, N), formLayout);
}

// The control under `form` built with the design name `nome`; nullptr when there is none.
template <class T>
T* TrovaControllo(const QObject& form, std::string_view nome) {
    return form.findChild<T*>(Q(nome));
}

// What a failing form constructor gives the user.
enum class TCreateFailure {
    // The error report entry, level 1, "Errore nella creazione della finestra.", "Create".
    ErrorReport,
    // The exception's message in an error box (the prompt, the check list, the settings).
    ExceptionBox,
};
void ReportCreateFailure(const std::exception& caught, TCreateFailure failure);

// Makes a form (owned by its owner window or freed by itself when closed); nullptr when the
// constructor failed, after the failure was reported as `failure` says.
template <class TForm, TCreateFailure failure = TCreateFailure::ErrorReport, class... TArgs>
TForm* SafeCreateForm(TArgs&&... args) {
    try {
        return new TForm(std::forward<TArgs>(args)...);
    } catch (const std::exception& e) {
        ReportCreateFailure(e, failure);
        return nullptr;
    }
}
