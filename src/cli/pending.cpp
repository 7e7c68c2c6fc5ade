// TEMPORARY: placeholders so the tree links while the command families are
// written. Each family removes its lines here as it defines them; this file
// is deleted once empty.
#include "cli/commands.hpp"

namespace korvel::cli {
void printAuthHelp() {}
void printCreditHelp() {}
void printServiceHelp() {}
void printServiceCreateHelp() {}
void printUpgradeHelp() {}
void printExtendHelp() {}
void printShellHelp() {}
void printConsoleHelp() {}
void printExecHelp() {}
void printStartHelp() {}
void printStopHelp() {}
void printDeleteHelp() {}
void printDomainHelp() {}
void printPriceHelp() {}
void printUpdateHelp() {}
Status cmdPrice(const Args&) { return {}; }
}  // namespace korvel::cli
