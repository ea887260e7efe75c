/*
 * Parses serve's arguments into options with CLI11 and runs the server on them, all inside
 * RunGuardedCommandLine.
 */
#include "pageimg/serve/serve_cli.h"

#include <any>

#include "pageimg/command/command.h"
#include "pageimg/command/guarded_run.h"
#include "pageimg/serve/serve_options.h"
#include "pageimg/serve/serve_server.h"

namespace {

int RunServeCommandLine(int argc, char** argv) {
  CLI::App app("pageimg-serve: the server that pageimg serve starts, with serve's arguments.",
               "pageimg serve");
  CommandOptions options;
  SetUpServeCommand(&app, &options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A request for help also arrives here as a ParseError; exit prints it and returns 0, which
    // becomes kExitClean.
    return app.exit(error) == 0 ? kExitClean : kExitUsage;
  }
  return RunServe(std::any_cast<const ServeOptions&>(options));
}

}  // namespace

int PageimgServeMain(int argc, char** argv) {
  return RunGuardedCommandLine(RunServeCommandLine, argc, argv);
}
