#pragma once

#include <string>

namespace korvel::sandbox {

// The current time as "2027-03-01T10:00:00Z".
std::string nowISO();

// The expiry after adding whole months. Extensions count from the old
// expiry when it is a readable date still ahead, else from now (a lapsed
// or unreadable expiry restarts the period today).
std::string extendExpiry(const std::string& expiry, int months);

}  // namespace korvel::sandbox
