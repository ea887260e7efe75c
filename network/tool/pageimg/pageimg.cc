// pageimg: reads page images back (list, verify, extract), checks reference
// lists before a build (lint, deps) and makes the gzip copies of pages
// (compress).
#include "pageimg/pageimg_cli.h"

int main(int argc, char** argv) {
  return PageimgMain(argc, argv);
}
