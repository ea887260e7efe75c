/* The pages side of a small HTTP server, as firmware uses what tool writes:
 * the pages compiled in through hp_file.h, looked up by name in
 * HTTPS_FileIndex, and the same pages in the page image hp_merge, read as a
 * file.  Built for the host and, with bcc, as a 16-bit DOS program.
 *
 *   firmware report IMAGE OUT     every page of the index: its name, and its
 *                                 length and CRC-32 in the index and in IMAGE
 *   firmware page NAME OUT        the bytes of page NAME from the index
 *   firmware page NAME OUT IMAGE  the bytes of page NAME from IMAGE
 *
 * Exit status 0, or 1 after a message on standard error.
 *
 * bcc's -ansi turns prototypes back into old-style declarations before it
 * compiles, so no argument is converted to its parameter's type: a long
 * parameter is always given a long (0L, 0UL). */
#include <stdio.h>
#include <string.h>

/* The firmware's own row type: tool writes the rows, never the type. */
struct HTTPS_FileStaticTable {
  char *name;
  char *data;
  unsigned int len;
};

#include "hp_file.h"

/* The page image: a 41-byte preamble whose header_size (little-endian, at
 * offset 33) is where the content begins, then one 32-byte entry a page: the
 * NUL-padded name (20 bytes), size and offset (4 bytes each, the offset
 * counted from the start of the content). */
#define IMAGE_PREAMBLE_SIZE 41
#define IMAGE_HEADER_SIZE_AT 33
#define IMAGE_ENTRY_SIZE 32
#define IMAGE_NAME_SIZE 20
#define IMAGE_ENTRY_SIZE_AT 20
#define IMAGE_ENTRY_OFFSET_AT 24

static unsigned long Le32(unsigned char *bytes) {
  return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8 | (unsigned long)bytes[2] << 16 |
         (unsigned long)bytes[3] << 24;
}

/* Returns the row of page name in HTTPS_FileIndex, or NULL. */
static struct HTTPS_FileStaticTable *FindPage(char *name) {
  struct HTTPS_FileStaticTable *row;
  for (row = HTTPS_FileIndex; row->name[0] != '\0'; ++row) {
    if (strcmp(row->name, name) == 0)
      return row;
  }
  return NULL;
}

/* Finds page name in the image open as image and leaves the stream at its
 * first byte.  Returns 1 and sets *size, or 0. */
static int FindImagePage(FILE *image, char *name, unsigned long *size) {
  unsigned char bytes[IMAGE_PREAMBLE_SIZE]; /* the preamble, then one entry */
  unsigned long header_size;
  unsigned long at;
  if (fseek(image, 0L, SEEK_SET) != 0 ||
      fread(bytes, 1, IMAGE_PREAMBLE_SIZE, image) != IMAGE_PREAMBLE_SIZE)
    return 0;
  header_size = Le32(bytes + IMAGE_HEADER_SIZE_AT);
  for (at = IMAGE_PREAMBLE_SIZE; at + IMAGE_ENTRY_SIZE <= header_size; at += IMAGE_ENTRY_SIZE) {
    if (fseek(image, (long)at, SEEK_SET) != 0 ||
        fread(bytes, 1, IMAGE_ENTRY_SIZE, image) != IMAGE_ENTRY_SIZE)
      return 0;
    if (strncmp((char *)bytes, name, IMAGE_NAME_SIZE) == 0 && strlen(name) < IMAGE_NAME_SIZE) {
      *size = Le32(bytes + IMAGE_ENTRY_SIZE_AT);
      return fseek(image, (long)(header_size + Le32(bytes + IMAGE_ENTRY_OFFSET_AT)), SEEK_SET) == 0;
    }
  }
  return 0;
}

/* CRC-32 (the one of zip and PNG) of length bytes, continuing from crc. */
static unsigned long Crc32(unsigned long crc, unsigned char *bytes, unsigned int length) {
  unsigned int bit;
  crc = ~crc & 0xFFFFFFFFUL;
  while (length-- > 0) {
    crc ^= *bytes++;
    for (bit = 0; bit < 8; ++bit)
      crc = crc & 1 ? crc >> 1 ^ 0xEDB88320UL : crc >> 1;
  }
  return ~crc & 0xFFFFFFFFUL;
}

/* Copies size bytes from the image stream to out (when not NULL) and sums them.
 * Returns 1 and sets *crc, or 0 when the image ends first. */
static int CopyImageBytes(FILE *image, unsigned long size, FILE *out, unsigned long *crc) {
  unsigned char block[512];
  unsigned int part;
  *crc = 0;
  while (size > 0) {
    part = size < sizeof block ? (unsigned int)size : sizeof block;
    if (fread(block, 1, part, image) != part)
      return 0;
    if (out != NULL && fwrite(block, 1, part, out) != part)
      return 0;
    *crc = Crc32(*crc, block, part);
    size -= part;
  }
  return 1;
}

static int Fail(char *what, char *name) {
  fprintf(stderr, "firmware: %s %s\n", what, name);
  return 1;
}

/* Finds page name in the open image and copies its bytes to out (when not
 * NULL).  Returns 0 and sets *size and *crc, or 1 after a message. */
static int ReadImagePage(FILE *image, char *name, FILE *out, unsigned long *size,
                         unsigned long *crc) {
  if (!FindImagePage(image, name, size) || !CopyImageBytes(image, *size, out, crc))
    return Fail("image cannot give", name);
  return 0;
}

static int Report(FILE *image, FILE *out) {
  struct HTTPS_FileStaticTable *row;
  struct HTTPS_FileStaticTable *page;
  unsigned long size;
  unsigned long crc;
  for (row = HTTPS_FileIndex; row->name[0] != '\0'; ++row) {
    page = FindPage(row->name);
    if (ReadImagePage(image, row->name, NULL, &size, &crc) != 0)
      return 1;
    fprintf(out, "%s index %u %08lx image %lu %08lx\n", page->name, page->len,
            Crc32(0UL, (unsigned char *)page->data, page->len), size, crc);
  }
  return 0;
}

static int ServePage(char *name, FILE *out) {
  struct HTTPS_FileStaticTable *row = FindPage(name);
  if (row == NULL)
    return Fail("no page", name);
  if (fwrite(row->data, 1, row->len, out) != row->len)
    return Fail("cannot write", name);
  return 0;
}

int main(int argc, char **argv) {
  FILE *out;
  FILE *image = NULL;
  char *image_name = NULL;
  unsigned long size;
  unsigned long crc;
  int status;
  int report = argc == 4 && strcmp(argv[1], "report") == 0;
  if (!report && !((argc == 4 || argc == 5) && strcmp(argv[1], "page") == 0)) {
    fprintf(stderr, "usage: firmware report IMAGE OUT | firmware page NAME OUT [IMAGE]\n");
    return 1;
  }
  if (report)
    image_name = argv[2];
  else if (argc == 5)
    image_name = argv[4];
  if (image_name != NULL && (image = fopen(image_name, "rb")) == NULL)
    return Fail("cannot open", image_name);
  /* Binary on every host, so the report reads the same from DOS. */
  out = fopen(argv[3], "wb");
  if (out == NULL)
    return Fail("cannot create", argv[3]);
  if (report)
    status = Report(image, out);
  else if (image != NULL)
    status = ReadImagePage(image, argv[2], out, &size, &crc);
  else
    status = ServePage(argv[2], out);
  if (fclose(out) != 0 && status == 0)
    status = Fail("cannot write", argv[3]);
  if (image != NULL)
    fclose(image);
  return status;
}
