// Entry point of the engine: the data folder is the first argument.
#include "engine/core.h"

int main(int argc, char** argv) { return vantor_main(argc, argv); }
