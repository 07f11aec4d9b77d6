// intro: the program's entry point.
#include "shell/winmain.h"

int main(int argc, char** argv) { return WinMain(SHELL_CommandLineFromArgv(argc, argv)); }
