// The C array file: one page's bytes as a far character array the firmware
// compiles in, closed by 0x00, with a macro holding its 16-bit length.
#ifndef NETWORK_TOOL_HTTP_C_ARRAY_FILE_H_
#define NETWORK_TOOL_HTTP_C_ARRAY_FILE_H_

// Writes the C file fname_dst from the bytes of fname_real, naming the page
// fname_src in its banner and the array array_name, which it upper-cases in
// place for the length macro.  Returns 1, or 0 after printing a message
// beginning "<ERROR> "; a C file whose writing failed is removed, never left
// half-written.
int FileCreate(const char* fname_src, const char* fname_real, const char* fname_dst,
               char* array_name);

// Upper-cases the ASCII letters a to z of an array name in place, whatever the
// locale says of other bytes: the form that names its length macro.
void UpperCaseAscii(char* array_name);

#endif  // NETWORK_TOOL_HTTP_C_ARRAY_FILE_H_
