/*
 * Describes the service's JSON answers as plain records, each naming its keys and members in a
 * static fields() tuple that the JSON decoder and encoder walk in order. Response wraps every
 * payload in the common envelope, and its kKeys bit mask picks at compile time which of data,
 * message and error join success in that tuple. The aliases near the end fix the envelope of each
 * answer. decode and encode are only declared here; records.cpp defines them and instantiates them
 * for those aliases and a few records, so using another type fails to link.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.hpp"
#include "common/json_fields.hpp"

namespace korvel::api {

// Records of the service's answers. Integers are 64-bit; money is whole
// rupiah. Each record's `fields()` gives its JSON keys, in order.

struct VPS {
    std::string id;
    std::string name;
    std::string displayName;
    std::string status;
    std::int64_t vcpu = 0;
    std::int64_t ram = 0;        // MB
    std::int64_t storage = 0;    // GB
    std::string storageType;
    std::int64_t bandwidth = 0;  // Mbps
    std::int64_t price = 0;
    // Read from "expired_at", while Container and Deployment use "expires_at".
    std::string expiresAt;
    std::string region;
    std::string node;
    // Filled from "ipv4_public"; localIP likewise comes from "ipv4_local".
    std::string publicIP;
    std::string localIP;
    std::string domain;
    // A 64-bit number, not a bool, so decode takes only a numeric value for this key.
    std::int64_t customDomainEnabled = 0;
    std::int64_t customDomainPrice = 0;

    // The tuple's order is the key order encode writes; each field pairs a snake_case key with the
    // member that decode fills from it.
    static constexpr auto fields() {
        return std::tuple{field("id", &VPS::id),
                          field("name", &VPS::name),
                          field("display_name", &VPS::displayName),
                          field("status", &VPS::status),
                          field("vcpu", &VPS::vcpu),
                          field("ram", &VPS::ram),
                          field("storage", &VPS::storage),
                          field("storage_type", &VPS::storageType),
                          field("bandwidth", &VPS::bandwidth),
                          field("price", &VPS::price),
                          field("expired_at", &VPS::expiresAt),
                          field("region", &VPS::region),
                          field("node", &VPS::node),
                          field("ipv4_public", &VPS::publicIP),
                          field("ipv4_local", &VPS::localIP),
                          field("domain", &VPS::domain),
                          field("custom_domain_enabled", &VPS::customDomainEnabled),
                          field("custom_domain_price", &VPS::customDomainPrice)};
    }
};

// Decoded as elements of ContainerListData, or one at a time through StreamedContainers in
// records.cpp.
struct Container {
    std::string id;
    std::string name;
    std::string containerType;
    std::string status;
    std::string plan;
    std::string expiresAt;

    static constexpr auto fields() {
        return std::tuple{field("id", &Container::id),
                          field("name", &Container::name),
                          field("container_type", &Container::containerType),
                          field("status", &Container::status),
                          field("plan", &Container::plan),
                          field("expires_at", &Container::expiresAt)};
    }
};

// DeploymentListResponse takes an array of these directly under data.
struct Deployment {
    std::string id;
    std::string name;
    std::string status;
    std::string repoURL;
    std::string branch;
    std::string url;
    std::string expiresAt;

    static constexpr auto fields() {
        return std::tuple{field("id", &Deployment::id),
                          field("name", &Deployment::name),
                          field("status", &Deployment::status),
                          field("repo_url", &Deployment::repoURL),
                          field("branch", &Deployment::branch),
                          field("url", &Deployment::url),
                          field("expires_at", &Deployment::expiresAt)};
    }
};

struct Transaction {
    // A number here, while the VPS, Container and Deployment ids are strings.
    std::int64_t id = 0;
    std::string type;
    std::int64_t amount = 0;
    std::int64_t balanceAfter = 0;
    std::string description;
    std::string reference;
    std::string createdAt;

    static constexpr auto fields() {
        return std::tuple{field("id", &Transaction::id),
                          field("type", &Transaction::type),
                          field("amount", &Transaction::amount),
                          field("balance_after", &Transaction::balanceAfter),
                          field("description", &Transaction::description),
                          field("reference", &Transaction::reference),
                          field("created_at", &Transaction::createdAt)};
    }
};

// The container answer nests its list under data.containers, where the VPS and deployment answers
// put a bare array in data (see the aliases below).
struct ContainerListData {
    std::vector<Container> containers;

    // Its key and member match StreamedContainers in records.cpp, which the streamed decode uses
    // in its place.
    static constexpr auto fields() { return std::tuple{field("containers", &ContainerListData::containers)}; }
};

// All four amounts are 64-bit whole rupiah, so a key the answer leaves out reads as 0.
struct BalanceData {
    std::int64_t balance = 0;
    std::int64_t totalTopup = 0;
    std::int64_t totalSpent = 0;
    std::int64_t totalCommission = 0;

    static constexpr auto fields() {
        return std::tuple{field("balance", &BalanceData::balance),
                          field("total_topup", &BalanceData::totalTopup),
                          field("total_spent", &BalanceData::totalSpent),
                          field("total_commission", &BalanceData::totalCommission)};
    }
};

// One page of the transaction list; total, page and limit arrive beside it under data.
struct TransactionsData {
    std::vector<Transaction> transactions;
    std::int64_t total = 0;
    std::int64_t page = 0;
    std::int64_t limit = 0;

    static constexpr auto fields() {
        return std::tuple{field("transactions", &TransactionsData::transactions),
                          field("total", &TransactionsData::total),
                          field("page", &TransactionsData::page),
                          field("limit", &TransactionsData::limit)};
    }
};

// TopupResponse also reads message beside this data.
struct TopupData {
    std::string invoiceURL;
    std::string invoiceID;
    std::int64_t amount = 0;

    static constexpr auto fields() {
        return std::tuple{field("invoice_url", &TopupData::invoiceURL),
                          field("invoice_id", &TopupData::invoiceID),
                          field("amount", &TopupData::amount)};
    }
};

struct CLIAuthInitData {
    std::string deviceCode;
    std::string userCode;
    std::string verificationURL;
    std::int64_t expiresIn = 0;  // seconds
    std::int64_t interval = 0;   // seconds

    static constexpr auto fields() {
        return std::tuple{field("device_code", &CLIAuthInitData::deviceCode),
                          field("user_code", &CLIAuthInitData::userCode),
                          field("verification_url", &CLIAuthInitData::verificationURL),
                          field("expires_in", &CLIAuthInitData::expiresIn),
                          field("interval", &CLIAuthInitData::interval)};
    }
};

// CLIAuthPollResponse reads message and error beside this data, unlike the init answer, which
// reads data only.
struct CLIAuthPollData {
    std::string accessToken;
    std::string refreshToken;
    std::string email;
    std::int64_t expiresIn = 0;  // seconds

    static constexpr auto fields() {
        return std::tuple{field("access_token", &CLIAuthPollData::accessToken),
                          field("refresh_token", &CLIAuthPollData::refreshToken),
                          field("email", &CLIAuthPollData::email),
                          field("expires_in", &CLIAuthPollData::expiresIn)};
    }
};

struct MeData {
    std::int64_t id = 0;
    std::string email;
    std::string role;

    static constexpr auto fields() {
        return std::tuple{field("id", &MeData::id), field("email", &MeData::email), field("role", &MeData::role)};
    }
};

// What one command run by exec wrote, and how it ended.
struct ExecData {
    std::string output;
    std::int64_t exitCode = 0;

    static constexpr auto fields() {
        return std::tuple{field("output", &ExecData::output), field("exit_code", &ExecData::exitCode)};
    }
};

// The keys an answer carries beside "success". Only those are read, so a
// stray key of an unexpected type in another answer is no error.
enum AnswerKeys : unsigned { kData = 1, kMessage = 2, kError = 4 };

// Answers that carry nothing under "data".
struct NoData {};

// The envelope of every answer: "success" first, the payload under "data",
// then the texts some answers give.
template <typename Data, unsigned kKeys = kData>
struct Response {
    // First in fields(), so encode writes it before the payload.
    bool success = false;
    // Value-initialized, so an answer whose data is missing or null leaves every member of the
    // payload at zero or empty.
    Data data{};
    // message and error exist in every Response but are read only when kKeys has kMessage or
    // kError; otherwise they stay empty even when the answer carries them.
    std::string message;
    std::string error;

    // For MessageResponse, kKeys is kMessage | kError = 6; 6 & kData is 0, so the tuple is
    // (success, message, error) and a stray data key is ignored, while VPSListResponse's default
    // of 1 gives (success, data).
    static constexpr auto fields() {
        return std::tuple_cat(std::tuple{field("success", &Response::success)},
                              keyIf<(kKeys & kData) != 0>(field("data", &Response::data)),
                              keyIf<(kKeys & kMessage) != 0>(field("message", &Response::message)),
                              keyIf<(kKeys & kError) != 0>(field("error", &Response::error)));
    }

private:
    // Returns a one-element tuple or an empty one, so tuple_cat leaves an unselected key out
    // altogether.
    template <bool kKeep, typename Field>
    static constexpr auto keyIf(Field each) {
        // if constexpr is needed because the two branches return different tuple types.
        if constexpr (kKeep) {
            return std::tuple{each};
        } else {
            return std::tuple<>{};
        }
    }
};

using VPSListResponse = Response<std::vector<VPS>>;
using ContainerListResponse = Response<ContainerListData>;
using DeploymentListResponse = Response<std::vector<Deployment>>;
using BalanceResponse = Response<BalanceData>;
using TransactionsResponse = Response<TransactionsData>;
using TopupResponse = Response<TopupData, kData | kMessage>;
using CLIAuthInitResponse = Response<CLIAuthInitData>;
using CLIAuthPollResponse = Response<CLIAuthPollData, kData | kMessage | kError>;
using MeResponse = Response<MeData>;
using ExecResponse = Response<ExecData, kData | kMessage>;
// An answer that only says whether it worked (start, stop, delete, ...).
using MessageResponse = Response<NoData, kMessage | kError>;

// Decodes a raw answer body leniently: unknown keys are ignored, missing keys
// and nulls leave zero values, a key without an exact match is matched
// regardless of letter case; a value of the wrong type fails with an error
// that names the key. Never throws.
template <typename T>
Result<T> decode(std::string_view body);

// A record as JSON text in the program's output form (json_text.hpp), its
// keys in field order.
template <typename T>
std::string encode(const T& record, bool indent);

}  // namespace korvel::api
