// pageimg-serve: the server of pageimg serve, in a program of its own so that
// pageimg's other commands do not load its libraries.  pageimg starts it.
#include "pageimg/serve/serve_cli.h"

int main(int argc, char** argv) {
  return PageimgServeMain(argc, argv);
}
