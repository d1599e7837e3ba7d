#include "shell/run_app.h"

int main(int argc, char** argv) { return velmaro::shell::run_app(argc, argv); }
