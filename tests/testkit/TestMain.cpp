// The main of every test program: a headless application object, Italian format settings and
// a scripted user by default (a test that expects questions installs its own ScriptedUi).
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/base/FormatSettings.h"
#include "tests/testkit/ScriptedUi.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    FormatSettings = TFormatSettings::Italian();
    ::testing::InitGoogleTest(&argc, argv);
    // Nothing may ever wait for a person: an unscripted question fails the running test.
    ScriptedUi nobody;
    return RUN_ALL_TESTS();
}
