#include "pageimg/pageimg_cli.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "pageimg/command/guarded_run.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command_table.h"

char** g_command_words = NULL;

namespace {

// Returns true when word is the name of a command.
bool IsCommandName(const std::string& word) {
  for (size_t i = 0; i < kCommandCount; ++i) {
    if (word == kCommands[i].name)
      return true;
  }
  return false;
}

// The words of argv after the first that is name, the end of argv when none
// is: what follows a subcommand's name, since pageimg's own options take no
// value.
char** WordsAfter(int argc, char** argv, const char* name) {
  int i = 1;
  while (i < argc && strcmp(argv[i], name) != 0)
    ++i;
  return argv + (i < argc ? i + 1 : argc);
}

// Prints to standard error that word names no command, and the commands
// there are.  Returns kExitUsage.
int ReportUnknownCommand(const std::string& word) {
  std::string names;
  for (size_t i = 0; i < kCommandCount; ++i)
    names += (i == 0 ? "" : ", ") + std::string(kCommands[i].name);
  fprintf(stderr, "pageimg: unknown command '%s'; the commands are: %s\n",
          PrintableText(word).c_str(), names.c_str());
  return kExitUsage;
}

// Parses the arguments and runs the command they name.  Returns the exit
// status.
int RunCommandLine(int argc, char** argv) {
  CLI::App app(
      "pageimg: reads page images back, checks reference lists and makes the gzip copies of "
      "pages.",
      "pageimg");
  app.require_subcommand(1);
#if !defined(PAGEIMG_COMPRESS) && !defined(PAGEIMG_SERVE)
  app.footer(
      "compress, which makes the gzip copies (and with --best Zopfli's), and serve, which serves "
      "an image over HTTP, are not part of this build: compress needs libdeflate and Zopfli, "
      "which the Windows build has no package of, and serve is POSIX code.  Nor are stage's "
      "renaming, compressing and link check (see pageimg stage --help).");
#endif
  app.set_version_flag("--version", "pageimg " PAGE_TOOLS_VERSION);
  // Each command's options stay in place, where its subcommand fills them in,
  // until it has run.
  std::vector<CommandOptions> options(kCommandCount);
  std::vector<CLI::App*> subcommands;
  for (size_t i = 0; i < kCommandCount; ++i) {
    subcommands.push_back(app.add_subcommand(kCommands[i].name, kCommands[i].summary));
    kCommands[i].set_up(subcommands.back(), &options[i]);
  }
  // CLI11 would take a word that is no command for an extra argument and ask
  // for a command instead of naming the word.
  if (argc > 1 && !IsCommandName(argv[1]) && app.get_option_no_throw(argv[1]) == NULL)
    return ReportUnknownCommand(argv[1]);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are a success; CLI11's own codes for the rest
    // start at 100, where a build expects the usage status.
    return app.exit(error) == 0 ? kExitClean : kExitUsage;
  }
  for (size_t i = 0; i < kCommandCount; ++i) {
    if (subcommands[i]->parsed()) {
      g_command_words = WordsAfter(argc, argv, kCommands[i].name);
      return kCommands[i].run(options[i]);
    }
  }
  return kExitUsage;
}

}  // namespace

int PageimgMain(int argc, char** argv) {
  return RunGuardedCommandLine(RunCommandLine, argc, argv);
}
