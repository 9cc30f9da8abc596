/*
 * Passes the program's arguments to WinMain and returns its result as the exit code.
 */
#include "mainwindow/Avvio.h"

int main(int argc, char** argv) {
    return WinMain(argc, argv);
}
