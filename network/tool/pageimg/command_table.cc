/*
 * Builds the table that joins each command's name and description to the two functions that set up
 * its options and run it. The rows for links, compress and serve are there only where their macros
 * are defined, so the table's length differs between builds. The functions are declared by hand
 * here, and a definition whose parameters differ from its line shows up only when linking.
 */
#include "pageimg/command_table.h"

// Each command's own file defines its pair.
void SetUpListCommand(CLI::App* subcommand, CommandOptions* options);
int RunListCommand(const CommandOptions& options);
void SetUpVerifyCommand(CLI::App* subcommand, CommandOptions* options);
int RunVerifyCommand(const CommandOptions& options);
void SetUpSizeCommand(CLI::App* subcommand, CommandOptions* options);
int RunSizeCommand(const CommandOptions& options);
void SetUpDiffCommand(CLI::App* subcommand, CommandOptions* options);
int RunDiffCommand(const CommandOptions& options);
void SetUpExtractCommand(CLI::App* subcommand, CommandOptions* options);
int RunExtractCommand(const CommandOptions& options);
void SetUpLintCommand(CLI::App* subcommand, CommandOptions* options);
int RunLintCommand(const CommandOptions& options);
void SetUpDepsCommand(CLI::App* subcommand, CommandOptions* options);
// Takes the DepsOptions that SetUpDepsCommand put into the same CommandOptions, so the set-up has
// to come first. With another type inside, std::any_cast throws std::bad_any_cast.
int RunDepsCommand(const CommandOptions& options);
void SetUpRefCommand(CLI::App* subcommand, CommandOptions* options);
int RunRefCommand(const CommandOptions& options);
void SetUpStageCommand(CLI::App* subcommand, CommandOptions* options);
int RunStageCommand(const CommandOptions& options);
#ifdef PAGEIMG_LINKS
// These declarations stand under the same macro as the row in kCommands; a row left in without its
// macro would name functions that are not declared.
void SetUpLinksCommand(CLI::App* subcommand, CommandOptions* options);
int RunLinksCommand(const CommandOptions& options);
#endif
#ifdef PAGEIMG_COMPRESS
void SetUpCompressCommand(CLI::App* subcommand, CommandOptions* options);
int RunCompressCommand(const CommandOptions& options);
#endif
#ifdef PAGEIMG_SERVE
void SetUpServeCommand(CLI::App* subcommand, CommandOptions* options);
int RunServeCommand(const CommandOptions& options);
#endif

// A const array is local to its file by default in C++; the extern declaration in the header gives
// this one external linkage, so the include above is needed for other files to link to it.
const Command kCommands[] = {
    {"list", "List the entries of an image: index, name, size, offset and both flags.",
     SetUpListCommand, RunListCommand},
    {"verify",
     "Check that an image is sound, and with --list or --dir that it holds those files now.",
     SetUpVerifyCommand, RunVerifyCommand},
    {"size",
     "Show what an image's bytes go to, by directory, type and entry, and what is compiled in; "
     "fail over a budget.",
     SetUpSizeCommand, RunSizeCommand},
    {"diff", "List the entries added, removed and changed from one image to another.",
     SetUpDiffCommand, RunDiffCommand},
    {"extract",
     "Write every entry's file into a directory, with a reference list pages.ref from which "
     "tool rebuilds the image.",
     SetUpExtractCommand, RunExtractCommand},
    {"lint", "Check a reference list before a build, as tool run here would read it.",
     SetUpLintCommand, RunLintCommand},
// links needs the link finders, which need gumbo, which the Windows build
// has no package of.
#ifdef PAGEIMG_LINKS
    {"links",
     "Check that every local link of a reference list's pages names one of its pages, in the "
     "files as written.",
     SetUpLinksCommand, RunLinksCommand},
#endif
    {"deps", "Write the dependency file of `tool LIST`, for Make, CMake's DEPFILE and Ninja.",
     SetUpDepsCommand, RunDepsCommand},
    {"ref",
     "Write the reference list of every file of a directory's tree, for tool run in the list's "
     "directory.",
     SetUpRefCommand, RunRefCommand},
// compress needs libdeflate and Zopfli, which the Windows build has no
// package of.
#ifdef PAGEIMG_COMPRESS
    {"compress",
     "Write the gzip copy NAME.gz of every page, the one tool and pagepak take, beside it or in "
     "a directory.",
     SetUpCompressCommand, RunCompressCommand},
#endif
    {"stage",
     "Make from a site's tree, in a directory, everything tool needs: the pages renamed to fit "
     "and rewritten, pages.ref and names.json.",
     SetUpStageCommand, RunStageCommand},
// serve runs as pageimg-serve, which is POSIX code.
#ifdef PAGEIMG_SERVE
    {"serve", "Serve an image's entries over HTTP, to look at its pages in a browser.",
     SetUpServeCommand, RunServeCommand},
#endif
};

// Counted here because the header declares the array without a length, so sizeof works only where
// the rows are seen. Rows that an #ifdef leaves out are not counted.
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];
