#pragma once

// What start, stop and delete share (and shell and console, the name they
// act on): the VPS named by the first word, the power action sent by name,
// and the report of the service's answer.

#include <functional>
#include <string>

#include "api/records.hpp"
#include "api/vps.hpp"
#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"
#include "cli/wait.hpp"

namespace korvel::cli {

// The VPS a command acts on, by the name the user typed.
struct TargetOptions {
    std::string name;
};

// The first argument is the name; without one the command's help is shown
// and the run fails.
Parsed<TargetOptions> parseTarget(const Args& args);

// start and stop: the VPS, and whether to wait until it gets there.
struct PowerOptions {
    std::string name;
    WaitOptions wait;
};

// --wait and --timeout may stand anywhere; the first other argument is the
// name, and the rest is ignored. A help flag anywhere but as the value of
// --timeout asks for the help.
Parsed<PowerOptions> parsePowerAction(const Args& args, const OptionList<PowerOptions>& list);

// Sends `action` ("start", "stop") to the VPS named in the options, then
// waits for `targetState` with --wait. A refusal by the service fails the
// run after its red line, unless the list already showed the VPS in the
// state asked for; with --wait the wait decides.
Status powerAction(Console& console, const PowerOptions& options, ClientNeeds needs, const std::string& action,
                   std::string targetState);

// The service refusing (200 with "success": false) is told in a red line, or
// with --json in the answer printed as it came. Gives whether the service
// accepted; the caller decides what a refusal means for the exit status.
bool reportAnswer(Console& console, const api::AnswerWithBody<api::MessageResponse>& answered,
                  const std::function<void()>& printSucceeded);

}  // namespace korvel::cli
