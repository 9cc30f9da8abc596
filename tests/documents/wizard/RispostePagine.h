// The scripted user's answers to the first two pages of the new-document wizard, for the tests
// that run the wizard (the pages' own and the main window's): each fills or checks its page
// through `compila`, then clicks "Avanti".
#pragma once

#include <QTest>
#include <functional>
#include <string>
#include <utility>

#include "documents/wizard/InserimentoCliente.h"
#include "documents/wizard/InserimentoIVA.h"
#include "platform/base/Codec.h"
#include "tests/testkit/ScriptedUi.h"

// The customer page.
inline void RispondiPaginaCliente(ScriptedUi& ui,
                                  std::function<void(TFormInserimentoCliente&)> compila) {
    ui.AnswerModal([compila = std::move(compila)](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoCliente&>(d);
        compila(p);
        QTest::mouseClick(p.BtnAvanti, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
}

// The customer page with `cliente` typed as the customer's name.
inline void RispondiPaginaCliente(ScriptedUi& ui, const std::string& cliente) {
    RispondiPaginaCliente(ui, [cliente](TFormInserimentoCliente& p) {
        p.EditS_Denominazione->setEditText(Q(cliente));
    });
}

// The document-data page with the date `data` (dd/mm/yyyy) entered; `compila` then checks what
// the page proposes for that date.
inline void RispondiPaginaDatiDocumento(ScriptedUi& ui, std::string data,
                                        std::function<void(TFormInserimentoIVA&)> compila = {}) {
    ui.AnswerModal([data = std::move(data), compila = std::move(compila)](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoIVA&>(d);
        p.EditS_Data->setText(Q(data));
        p.EditS_DataChange();
        if (compila) compila(p);
        QTest::mouseClick(p.BtnAvanti, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
}
