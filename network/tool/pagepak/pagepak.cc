// pagepak: packs the compressed page copies of the working directory into
// pagepak_head.tmp and pagepak_body.tmp, and logs the run in pagepak_log.log.
#include "packer.h"

int main() {
  return PAGEPAK_Run();
}
