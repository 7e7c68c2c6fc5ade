// src/config/: the files under ~/.korvel (the login and the settings) and
// the environment that overrides them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.hpp"
#include "common/json_fields.hpp"

namespace korvel::config {

// config.json: read only, never written by the program.
struct Config {
    std::string apiURL;

    static constexpr auto fields() { return std::tuple{field("api_url", &Config::apiURL)}; }
};

// The stored login, written at login and removed at logout.
// Only the access token is always written; the rest is left out when empty.
struct Credentials {
    std::string accessToken;
    std::string refreshToken;
    std::string email;
    std::int64_t expiresAt = 0;  // Unix seconds

    static constexpr auto fields() {
        return std::tuple{field("access_token", &Credentials::accessToken),
                          field("refresh_token", &Credentials::refreshToken, kOmitEmpty),
                          field("email", &Credentials::email, kOmitEmpty),
                          field("expires_at", &Credentials::expiresAt, kOmitEmpty)};
    }
};

// The home directory joined with ".korvel".
Result<std::string> getConfigDir();

// Every call below takes the profile it acts on (see profile.hpp); the
// empty name is the default profile, the files directly under ~/.korvel.

// Creates the profile's directory (0700) and its missing parents.
Status ensureConfigDir(std::string_view profile = {});

// KORVEL_API_URL, else the named profile's "api_url", else config.json's
// "api_url", else the built-in default.
std::string getAPIURL(std::string_view profile = {});

// The address a build talks to when nothing else names one. It is in a file
// of its own so that a test build can link another in its place.
std::string_view builtInAPIURL();

// The two files are read only when they are regular files of at most
// kMaxFileBytes; anything else (a FIFO, a device, a huge file) is an error
// rather than a hang or an unbounded read.
inline constexpr std::size_t kMaxFileBytes = std::size_t{1024} * 1024;

Result<Config> loadConfig();

// Fails as well when the stored access token is unfit for a request header.
Result<Credentials> loadCredentials(std::string_view profile = {});

// An access token goes verbatim into the "Authorization" header: a control
// character in it (CR, LF, NUL and the rest) could end that header and start
// another, so such a token is refused wherever one enters the program.
Status validateToken(std::string_view token);

// Where the access token of a run comes from: KORVEL_TOKEN, when it is set
// and not empty (headless use, CI), wins over a named profile's
// token_command, which wins over the credentials file.
enum class TokenSource { Environment, Command, CredentialsFile };

struct AccessToken {
    std::string value;  // may be empty when the file holds none
    TokenSource source;
};

// True when KORVEL_TOKEN is set and not empty.
bool environmentTokenSet();

// The token every command uses. A KORVEL_TOKEN that validateToken refuses,
// or a token_command that fails, is an error of kind Auth, never a reason
// to fall back to the file; otherwise the errors are loadCredentials's.
Result<AccessToken> loadAccessToken(std::string_view profile = {});

// Replaces the credentials file as a whole (mode 0600): the new content is
// written to a temporary file beside it and renamed into place, so a failed
// write never leaves a truncated login behind. An access token that
// validateToken refuses is never written.
Status saveCredentials(const Credentials& credentials, std::string_view profile = {});

// Another file of the program's own in the configuration directory (the
// completion's cache): read like the two above, and written like the
// credentials file, owner only (0600) and replaced whole.
Result<std::string> readPrivateFile(const std::string& name, std::string_view profile = {});
Status writePrivateFile(const std::string& name, std::string_view content, std::string_view profile = {});

// Removes the credentials file; a missing file is no error.
Status deleteCredentials(std::string_view profile = {});

// The JSON text of the credentials file.
std::string encodeCredentials(const Credentials& credentials);

}  // namespace korvel::config
