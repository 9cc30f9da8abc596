// What the tests of the agents', suppliers' and stock windows share: the program's button
// pictures in the test's program folder (so the rendering check sees the buttons as a user
// does) and the run of an outside tool (tests/testkit/Strumenti.h).
#pragma once

#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>
#include <string>

#include "Support/Cartelle.h"
#include "tests/testkit/Strumenti.h"

// Copies the shipped pictures into `appDir` + "pics/".
inline void InstallaImmagini(const std::string& appDir) {
    CopyFolder(ZV_SOURCE_DIR "/Support/data/pics/", appDir + "pics/", false);
}

#include <QAbstractItemModel>
#include <QTableView>

// Makes `row` the grid's current row, as a click on it does (also on a page not shown).
inline void ScegliRiga(QTableView* grid, int row) {
    const QModelIndex index = grid->model()->index(row, 0);
    grid->setCurrentIndex(index);
    emit grid->clicked(index);
}

// The first row whose cell in `column` shows `text`; -1 when none does.
inline int RigaDi(const QAbstractItemModel& model, int column, const char* text) {
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, column).data().toString() == QString::fromLatin1(text)) return row;
    return -1;
}
