#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace korvel::api {

// Records of the service's answers. Integers are 64-bit; money is whole rupiah.

struct VPS {
    std::string ID;                        // "id"
    std::string Name;                      // "name"
    std::string DisplayName;               // "display_name"
    std::string Status;                    // "status"
    std::int64_t VCPU = 0;                 // "vcpu"
    std::int64_t RAM = 0;                  // "ram", MB
    std::int64_t Storage = 0;              // "storage", GB
    std::string StorageType;               // "storage_type"
    std::int64_t Bandwidth = 0;            // "bandwidth", Mbps
    std::int64_t Price = 0;                // "price"
    std::string ExpiresAt;                 // "expired_at"
    std::string Region;                    // "region"
    std::string Node;                      // "node"
    std::string PublicIP;                  // "ipv4_public"
    std::string LocalIP;                   // "ipv4_local"
    std::string Domain;                    // "domain"
    std::int64_t CustomDomainEnabled = 0;  // "custom_domain_enabled"
    std::int64_t CustomDomainPrice = 0;    // "custom_domain_price"
};

struct Container {
    std::string ID;             // "id"
    std::string Name;           // "name"
    std::string ContainerType;  // "container_type"
    std::string Status;         // "status"
    std::string Plan;           // "plan"
    std::string ExpiresAt;      // "expires_at"
};

struct Deployment {
    std::string ID;         // "id"
    std::string Name;       // "name"
    std::string Status;     // "status"
    std::string RepoURL;    // "repo_url"
    std::string Branch;     // "branch"
    std::string URL;        // "url"
    std::string ExpiresAt;  // "expires_at"
};

struct Transaction {
    std::int64_t ID = 0;            // "id"
    std::string Type;               // "type"
    std::int64_t Amount = 0;        // "amount"
    std::int64_t BalanceAfter = 0;  // "balance_after"
    std::string Description;        // "description"
    std::string Reference;          // "reference"
    std::string CreatedAt;          // "created_at"
};

struct VPSListResponse {
    bool Success = false;
    std::vector<VPS> Data;
};

struct ContainerListData {
    std::vector<Container> Containers;  // "containers"
};
struct ContainerListResponse {
    bool Success = false;
    ContainerListData Data;
};

struct DeploymentListResponse {
    bool Success = false;
    std::vector<Deployment> Data;
};

struct BalanceData {
    std::int64_t Balance = 0;          // "balance"
    std::int64_t TotalTopup = 0;       // "total_topup"
    std::int64_t TotalSpent = 0;       // "total_spent"
    std::int64_t TotalCommission = 0;  // "total_commission"
};
struct BalanceResponse {
    bool Success = false;
    BalanceData Data;
};

struct TransactionsData {
    std::vector<Transaction> Transactions;  // "transactions"
    std::int64_t Total = 0;                 // "total"
    std::int64_t Page = 0;                  // "page"
    std::int64_t Limit = 0;                 // "limit"
};
struct TransactionsResponse {
    bool Success = false;
    TransactionsData Data;
};

struct TopupData {
    std::string InvoiceURL;  // "invoice_url"
    std::string InvoiceID;   // "invoice_id"
    std::int64_t Amount = 0; // "amount"
};
struct TopupResponse {
    bool Success = false;
    TopupData Data;
    std::string Message;  // "message"
};

struct CLIAuthInitData {
    std::string DeviceCode;       // "device_code"
    std::string UserCode;         // "user_code"
    std::string VerificationURL;  // "verification_url"
    std::int64_t ExpiresIn = 0;   // "expires_in"
    std::int64_t Interval = 0;    // "interval"
};
struct CLIAuthInitResponse {
    bool Success = false;
    CLIAuthInitData Data;
};

struct CLIAuthPollData {
    std::string AccessToken;     // "access_token"
    std::string RefreshToken;    // "refresh_token"
    std::string Email;           // "email"
    std::int64_t ExpiresIn = 0;  // "expires_in"
};
struct CLIAuthPollResponse {
    bool Success = false;
    CLIAuthPollData Data;
    std::string Message;  // "message"
    std::string Error;    // "error"
};

struct MeData {
    std::int64_t ID = 0;  // "id"
    std::string Email;    // "email"
    std::string Role;     // "role"
};
struct MeResponse {
    bool Success = false;
    MeData Data;
};

// An answer that only says whether it worked (start, stop, delete, ...).
struct MessageResponse {
    bool Success = false;
    std::string Message;  // "message"
    std::string Error;    // "error"
};

// Decodes a raw answer body leniently: unknown keys are ignored, missing keys
// and nulls leave zero values, a key without an exact match is matched
// regardless of letter case; a value of the wrong type fails with an error
// that names the key. Never throws.
template <typename T>
Result<T> decode(std::string_view body);

}  // namespace korvel::api
