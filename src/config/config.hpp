#pragma once

#include <cstdint>
#include <string>

#include "common/error.hpp"

namespace korvel::config {

// config.json: read only, never written by the program.
struct Config {
    std::string APIURL;  // "api_url"
};

// The stored login, written at login and removed at logout.
struct Credentials {
    std::string AccessToken;    // "access_token", always written
    std::string RefreshToken;   // "refresh_token", left out when empty
    std::string Email;          // "email", left out when empty
    std::int64_t ExpiresAt = 0; // "expires_at", Unix seconds, left out when 0
};

// The home directory joined with ".korvel".
Result<std::string> GetConfigDir();

// Creates the configuration directory (0700) and its missing parents.
Status EnsureConfigDir();

// KORVEL_API_URL, else config.json's "api_url", else the built-in default.
std::string GetAPIURL();

Result<Config> LoadConfig();
Result<Credentials> LoadCredentials();

// Replaces the credentials file as a whole (mode 0600): the new content is
// written to a temporary file beside it and renamed into place, so a failed
// write never leaves a truncated login behind.
Status SaveCredentials(const Credentials& credentials);

// Removes the credentials file; a missing file is no error.
Status DeleteCredentials();

// The JSON text of the credentials file.
std::string encodeCredentials(const Credentials& credentials);

}  // namespace korvel::config
