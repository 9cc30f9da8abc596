// What a form's quick-hint button showed: the installed hint file of the form put where the
// program looks for it, and the lines of the hint window the click left open (which it closes).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "Support/Cartelle.h"
#include "Support/HintBox.h"
#include "Support/Suggerimenti.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

// Installs "<programma>/Helper/<form>.hpr", clicks the button and gives the lines shown (none
// when no hint window opened).
inline std::vector<std::string> SuggerimentiMostrati(const std::string& programma,
                                                     const std::string& form,
                                                     QAbstractButton* pulsante) {
    const std::string installato = programma + "/Helper/" + form + ".hpr";
    EXPECT_TRUE(FileExists(installato)) << installato;
    if (!FileExists(installato)) return {};
    WriteFileAtomically(AppSubDir("Helper") + form + ".hpr", ReadFileBytes(installato));
    QTest::mouseClick(pulsante, Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<TFormSuggerimenti*>(w); s && s->isVisible()) {
            const std::vector<std::string> righe = s->HintBox->Lines().ToVector();
            s->close();
            return righe;
        }
    return {};
}
