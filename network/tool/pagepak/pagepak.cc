// pagepak: packs the compressed page copies of the working directory into
// pagepak_head.tmp and pagepak_body.tmp, and logs the run in pagepak_log.log.
#include "pagepak/command_line.h"

int main(int argc, char** argv) {
  return PAGEPAK_Main(argc, argv);
}
