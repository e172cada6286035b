/*
 * Starts the program with the shipped data folder fixed at build time.
 */
#include "shell/program.h"

int main(int argc, char *argv[]) { return RunProgram(argc, argv, QStringLiteral(FUELCARDS_SHIPPED_DATA)); }
