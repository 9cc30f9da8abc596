// What the tests of the agents', suppliers' and stock windows share: the program's button
// pictures in the test's program folder (so the rendering check sees the buttons as a user
// does) and the run of an outside tool.
#pragma once

#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>
#include <string>

#include "Support/Cartelle.h"

// Copies the shipped pictures into `appDir` + "pics/".
inline void InstallaImmagini(const std::string& appDir) {
    CopyFolder(ZV_SOURCE_DIR "/Support/data/pics/", appDir + "pics/", false);
}

// The tool's standard output; its failure fails the test.
inline std::string RunTool(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program;
    EXPECT_EQ(process.exitCode(), 0) << program;
    return process.readAllStandardOutput().toStdString();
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
