// pageimg: reads page images back (list, verify, extract), checks reference
// lists before a build (lint, deps), takes a site's tree towards an image
// (ref, compress: site/) and serves an image (serve, which starts
// pageimg-serve: serve/).  This folder holds the command line and the
// commands that read an image; the rooms below it hold what the commands are
// made of (command/), a page's bytes (page_bytes/) and the links of pages
// (links/).
#include "pageimg/pageimg_cli.h"

int main(int argc, char** argv) {
  return PageimgMain(argc, argv);
}
