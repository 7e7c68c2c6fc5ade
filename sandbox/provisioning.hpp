#pragma once

#include <chrono>
#include <string>

#include "service.hpp"

namespace korvel::sandbox {

// How long a new VPS stays CREATING before it is RUNNING.
inline constexpr std::chrono::seconds kProvisioningTime{5};

// A VPS just ordered: CREATING until its time is up.
void startProvisioning(const std::string& vpsId);

// Turns every VPS whose creation time is up RUNNING, or every one still
// being created when `onlyDue` is false (the control call that skips the
// wait).
void finishProvisioning(Service& service, bool onlyDue = true);

// A replaced account has nothing being created.
void forgetProvisioning();

}  // namespace korvel::sandbox
