/*
 * Compares identities by both fields, since an index is unique only within its volume.
 */
#include "io/file_identity.h"

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}
