// The outside tools the tests check the program's files with (pdftotext, xmllint, unzip, ...),
// run with an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <string>

#include "platform/base/Codec.h"

// The tool's standard output (as the tool writes it, UTF-8 for the usual ones); a tool that
// does not finish or fails fails the test, with its error output.
inline std::string RunTool(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program;
    EXPECT_EQ(process.exitCode(), 0)
        << program << " " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// The text of a PDF file as pdftotext lays it out, in Windows-1252.
inline std::string TestoPdf(const std::string& percorso) {
    return Cp1252::FromUtf8(RunTool("pdftotext", {"-layout", Q(percorso), "-"}));
}
