/*
 * Turns a list of component rows into widgets under a form, and reports a form that could not be
 * made. BuildComponents walks the rows once; its helpers choose the layout call and the signal by
 * the widget's actual class. Parents are looked up by name among the controls already built, so
 * the order of the rows decides both the order on screen and whether the build succeeds.
 */
#include "Support/FormBuilder.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <map>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"

namespace {

void ConnectHandler(QWidget* control, const std::string& name, std::function<void()> handler) {
    // A lambda without parameters lets one handler serve signals with different arguments. The
    // control is the context object of each connection, which therefore ends with the control.
    auto call = [handler = std::move(handler)] { handler(); };
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(button, &QAbstractButton::clicked, control, call);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        QObject::connect(tree, &QTreeWidget::currentItemChanged, control, call);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        QObject::connect(list, &QListWidget::currentRowChanged, control, call);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QObject::connect(edit, &QLineEdit::textChanged, control, call);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, control, call);
    } else {
        throw Exception("Il componente " + name + " non ha un evento per il suo gestore");
    }
}

void SetOwnLayout(QWidget* container, TLayout layout, bool isRoot) {
    if (layout == TLayout::None) return;
    QBoxLayout* box = layout == TLayout::Column ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                                : static_cast<QBoxLayout*>(new QHBoxLayout);
    if (!isRoot) box->setContentsMargins(0, 0, 0, 0);
    container->setLayout(box);
    // A row (of buttons, of a caption and its editor) keeps its height; extra height goes to
    // the components declared with a stretch.
    if (!isRoot && layout == TLayout::Row)
        container->setSizePolicy(container->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

// Splitters, tool bars and scroll areas place their children themselves, so they are tested before
// the box layout.
void AddToParent(QWidget* parent, QWidget* child, int stretch) {
    if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
        splitter->addWidget(child);
        splitter->setStretchFactor(splitter->indexOf(child), stretch);
    } else if (auto* bar = qobject_cast<QToolBar*>(parent)) {
        // A tool bar knows no stretch factors: any positive value just makes the child expand, so
        // 1 and 5 act alike.
        if (stretch > 0) child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(child);
    } else if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
        // A scroll area holds one widget; setting a second one deletes the first.
        scroll->setWidget(child);
        scroll->setWidgetResizable(true);
    } else if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) {
        box->addWidget(child, stretch);
    }
}

}  // namespace

void BuildComponents(QWidget& root, const std::vector<TComponentRow>& rows, TLayout rootLayout) {
    SetOwnLayout(&root, rootLayout, true);
    std::map<std::string, QWidget*, std::less<>> built;
    for (const TComponentRow& row : rows) {
        QWidget* parent = &root;
        if (!row.parent.empty()) {
            auto at = built.find(row.parent);
            if (at == built.end())
                throw Exception("Il contenitore " + row.parent + " di " + row.name +
                                " non precede il componente");
            parent = at->second;
        }
        // A stretch row makes no control. Its default stretch of 0 is raised to 1, so that it
        // still gets a share beside stretched neighbours; a tool bar gets an expanding empty
        // widget instead.
        if (row.make == nullptr) {
            if (auto* box = qobject_cast<QBoxLayout*>(parent->layout()))
                box->addStretch(std::max(1, row.stretch));
            else if (auto* bar = qobject_cast<QToolBar*>(parent)) {
                auto* spacer = new QWidget(bar);
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                bar->addWidget(spacer);
            }
            continue;
        }
        QWidget* control = row.make(parent);
        control->setObjectName(Q(row.name));
        if (!row.caption.empty()) SetCaption(control, row.caption);
        if (!row.hint.empty()) SetHint(control, row.hint);
        if (row.height > 0) control->setFixedHeight(row.height);
        if (qobject_cast<QAbstractButton*>(control) != nullptr)
            SetButtonGlyph(control, row.picture.empty() ? row.name : row.picture, 2);
        // The layout must exist before the rows of the children come, because AddToParent looks
        // for it on the parent.
        SetOwnLayout(control, row.layout, false);
        AddToParent(parent, control, row.stretch);
        // Connected after the caption is set, so that the initial text of an edit does not run the
        // handler.
        if (row.handler) ConnectHandler(control, row.name, row.handler);
        if (row.store) row.store(control);
        // With a duplicate name the first control stays in the map, and later children go to that
        // one.
        built.emplace(row.name, control);
    }
}

void ReportCreateFailure(const std::exception& caught, TCreateFailure failure) {
    if (failure == TCreateFailure::ErrorReport) {
        // The source position defaults to this call, so the report's catch site is here and not in
        // the form's code.
        ReportCaught(caught, "Errore nella creazione della finestra.", "Create", 1);
        return;
    }
    const auto* own = dynamic_cast<const Exception*>(&caught);
    ShowErrorBox(own != nullptr ? own->Message() : std::string(caught.what()));
}
