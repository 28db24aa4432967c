// Emberbox: the entry point. The command line is not read; the setup dialog is the only input.
#include "app/startup.h"

int main() { RunStartup(); }
