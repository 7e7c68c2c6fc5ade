// The VPS names and domains for completion: fetched with the login, cached
// for a minute, and handed to the scripts plain or quoted for bash.
#include "cli/completion/fetched_names.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "api/client.hpp"
#include "api/domains.hpp"
#include "api/http_transport.hpp"
#include "api/records.hpp"
#include "api/vps.hpp"
#include "cli/client_needs.hpp"
#include "cli/completion/bash_quote.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"
#include "config/config.hpp"
#include "config/profile.hpp"

namespace korvel::cli {
namespace {

constexpr std::int64_t kNameCacheSeconds = 60;
// A shell waits on every Tab; a slow service must not hold it for the
// client's usual half minute.
constexpr std::chrono::seconds kNameFetchTimeout{5};
// Domains are listed per VPS: one request for each VPS with the add-on, so
// an account with many of them is asked about the first few only.
constexpr std::size_t kMostDomainLists = 8;

// What one request asks for, and where its answer is kept.
struct NameSource {
    std::string_view request;
    const char* cacheFile;
    std::optional<std::vector<std::string>> (*fetch)(api::Client& client);
};
// Never traced: nothing may spill onto the command line being completed.
constexpr ClientNeeds kCompletionNeeds{.login = true, .trace = false};

// The cache belongs to one login at one address: names of another account
// are never offered. Only a digest of the token is kept on disk.
std::string cacheKey(const std::string& baseURL, const std::string& token) {
    const std::string material = baseURL + "\n" + token;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return hexText(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<std::vector<std::string>> cachedNames(const NameSource& source, const std::string& profile,
                                                   const std::string& key, std::int64_t now) {
    auto text = config::readPrivateFile(source.cacheFile, profile);
    if (!text) return std::nullopt;
    try {
        const auto cache = nlohmann::json::parse(*text);
        const auto age = now - cache.at("fetched_at").get<std::int64_t>();
        if (cache.at("key").get<std::string>() != key || age < 0 || age >= kNameCacheSeconds) return std::nullopt;
        return cache.at("names").get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Both the name and the display name find a VPS, so both complete.
std::optional<std::vector<std::string>> fetchVPSNames(api::Client& client) {
    auto list = api::listVPS(client);
    if (!list) return std::nullopt;
    std::vector<std::string> names;
    for (const api::VPS& vps : *list) {
        for (const std::string& name : {displayNameOf(vps), vps.name}) {
            if (!completable(name) || std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
        }
    }
    return names;
}

// The domains of the VPS that have the add-on; a list that cannot be had
// leaves nothing to cache, so a later Tab asks again.
std::optional<std::vector<std::string>> fetchDomains(api::Client& client) {
    auto list = api::listVPS(client);
    if (!list) return std::nullopt;
    std::vector<std::string> domains;
    std::size_t asked = 0;
    for (const api::VPS& vps : *list) {
        if (vps.customDomainEnabled != 1) continue;
        if (++asked > kMostDomainLists) break;
        auto listed = api::listDomains(client, vps.id);
        if (!listed) return std::nullopt;
        for (const api::DomainEntry& entry : listed->answer.data) {
            if (!completable(entry.domain) || std::ranges::find(domains, entry.domain) != domains.end()) continue;
            domains.push_back(entry.domain);
        }
    }
    return domains;
}

constexpr std::array kNameSources{
    NameSource{kVPSNamesRequest, "completion-cache.json", fetchVPSNames},
    NameSource{kDomainNamesRequest, "completion-domains.json", fetchDomains},
};

std::optional<std::vector<std::string>> namesFrom(const NameSource& source, Console& console) {
    // Each profile keeps its own cache, beside its own login.
    const auto profile = console.profileName();
    if (!profile) return std::nullopt;
    auto client = clientFor(console, kCompletionNeeds);
    if (!client) return std::nullopt;  // not logged in: nothing is fetched
    const std::string key = cacheKey(client->baseURL, client->token);
    const std::int64_t now = std::time(nullptr);
    auto names = cachedNames(source, *profile, key, now);
    if (!names) {
        api::TransportSettings settings;
        settings.timeout = kNameFetchTimeout;
        client->transport = std::make_shared<api::HTTPTransport>(settings);
        names = source.fetch(*client);
        if (!names) return std::nullopt;
        const nlohmann::json cache = {{"key", key}, {"fetched_at", now}, {"names", *names}};
        (void)config::writePrivateFile(source.cacheFile, cache.dump(), *profile);
    }
    return names;
}

std::optional<std::vector<std::string>> profileNames() {
    auto named = config::listProfiles();
    if (!named) return std::nullopt;
    std::vector<std::string> names{std::string(config::kDefaultProfile)};
    names.insert(names.end(), named->begin(), named->end());
    return names;
}

std::optional<OpenQuote> openQuoteNamed(std::string_view quote) {
    if (quote.empty()) return OpenQuote::None;
    if (quote == "\"") return OpenQuote::Double;
    if (quote == "'") return OpenQuote::Single;
    return std::nullopt;
}

}  // namespace

bool completable(std::string_view name) {
    return !name.empty() && terminalSafe(name) == name;
}

Status runCompleteRequest(const Args& args, Console& console) {
    if (args.empty()) return {};
    const auto source = std::ranges::find(kNameSources, args.front(), &NameSource::request);
    const bool profiles = args.front() == kProfileNamesRequest;
    if (source == kNameSources.end() && !profiles) return {};
    const bool forBash = args.size() > 1 && args[1] == "bash";
    const auto open = openQuoteNamed(args.size() > 2 ? args[2] : std::string());
    if (forBash && !open) return {};
    const auto names = profiles ? profileNames() : namesFrom(*source, console);
    if (!names) return {};
    const std::string prefix = args.size() > 3 ? args[3] : std::string();
    std::string text;
    for (const auto& name : *names) {
        if (!forBash) {
            text += name + "\n";
        } else if (name.starts_with(prefix)) {
            text += bashQuoted(name, *open) + "\n";
        }
    }
    console.writeOut(text);
    return {};
}

}  // namespace korvel::cli
