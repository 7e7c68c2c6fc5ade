// `korvel profile list`: every profile, its address and whose login it holds.
#include "cli/commands/profile/profile.hpp"
#include "common/text.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// The e-mail the stored login was made for; empty when there is none.
std::string loginOf(const std::string& profile) {
    auto credentials = config::loadCredentials(profile);
    if (!credentials || credentials->accessToken.empty()) return {};
    return credentials->email.empty() ? "(logged in)" : credentials->email;
}

}  // namespace

Status listProfiles(Console& console) {
    std::vector<std::string> names{std::string(config::kDefaultProfile)};
    for (auto& name : TRY(config::listProfiles())) names.push_back(std::move(name));
    // A current choice that names no profile marks none, rather than
    // failing the one command that shows what there is.
    const auto chosen = console.profileName();
    const std::string current = chosen ? (chosen->empty() ? std::string(config::kDefaultProfile) : *chosen) : "";

    Document rows = Document::array();
    for (const std::string& name : names) {
        rows.push_back({{"name", name},
                        {"current", name == current},
                        {"api_url", config::getAPIURL(name)},
                        {"email", loginOf(name)}});
    }
    if (console.writesDocument()) {
        console.writeDocument(rows);
        return {};
    }
    // The table marks the current profile and says where no login is.
    Document shown = Document::array();
    for (const auto& row : rows) {
        const std::string email = row["email"].get<std::string>();
        shown.push_back({{"current", row["current"].get<bool>() ? "*" : ""},
                         {"name", row["name"]},
                         {"api_url", row["api_url"]},
                         {"email", email.empty() ? "-" : email}});
    }
    console.writeOut(renderTable(shown, TableView{}));
    return {};
}

}  // namespace korvel::cli
