#pragma once

#include <chrono>
#include <string>

#include "message.hpp"
#include "service.hpp"

namespace korvel::sandbox {

// Puts a VPS into `passing` (CREATING, STARTING, ...) for `time`, then into
// `end`, or into the end scripted for its name. With no time the end comes
// at once, so the passing status is never seen.
void beginTransition(Service& service, Json& vps, const std::string& passing, const std::string& end,
                     std::chrono::milliseconds time);

// Whether a change of the VPS with that identifier is still under way.
bool inTransition(const Service& service, const std::string& vpsId);

// Ends every change whose time is up, or every one still under way when
// `onlyDue` is false (the control call that skips the wait).
void finishTransitions(Service& service, bool onlyDue = true);

// Removes a VPS with its domains and shells, as a deletion does.
void removeVPS(Service& service, const std::string& vpsId);

}  // namespace korvel::sandbox
