// pageimg: reads page images back (list, verify, extract) and checks
// reference lists before a build (lint, deps).
#include "pageimg_cli.h"

int main(int argc, char** argv) {
  return PageimgMain(argc, argv);
}
