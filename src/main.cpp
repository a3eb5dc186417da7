/*
 * Passes the command-line arguments to tide::runApplication and returns its result as the process
 * exit status.
 */
#include "app/App.h"

int main(int argc, char** argv) { return tide::runApplication(argc, argv); }
