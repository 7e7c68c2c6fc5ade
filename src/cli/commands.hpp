#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"

namespace korvel::cli {

using Args = std::vector<std::string>;

// Entry point of the command layer: scans the global options out of the
// argument list (program name excluded) and runs the command.
Status Execute(const Args& args);

// Removes the global options wherever they stand and sets their flags.
Args parseGlobalFlags(const Args& args);

void printHelp();
Status cmdHelpFor(const std::string& topic);
Status cmdVersion();

// Command entry functions: the arguments after the command word.
Status cmdAuth(const Args& args);
Status cmdCredit(const Args& args);
Status cmdService(const Args& args);
Status cmdShell(const Args& args);
Status cmdConsole(const Args& args);
Status cmdExec(const Args& args);
Status cmdStart(const Args& args);
Status cmdStop(const Args& args);
Status cmdDelete(const Args& args);
Status cmdDomain(const Args& args);
Status cmdPrice(const Args& args);
Status cmdUpdate(const Args& args);

// Help texts, one per command family (and the service subcommands).
void printAuthHelp();
void printCreditHelp();
void printServiceHelp();
void printServiceCreateHelp();
void printUpgradeHelp();
void printExtendHelp();
void printShellHelp();
void printConsoleHelp();
void printExecHelp();
void printStartHelp();
void printStopHelp();
void printDeleteHelp();
void printDomainHelp();
void printPriceHelp();
void printUpdateHelp();

}  // namespace korvel::cli
