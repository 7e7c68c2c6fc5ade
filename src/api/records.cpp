#include "api/records.hpp"

#include "common/json_decode.hpp"

namespace korvel::api {

// Each decodeFields reads the keys in field order and stops at the first
// value of the wrong type, so the error names the first bad key.

Status decodeFields(const ObjectReader& reader, VPS& out) {
    if (auto s = reader.field("id", out.ID); !s) return s;
    if (auto s = reader.field("name", out.Name); !s) return s;
    if (auto s = reader.field("display_name", out.DisplayName); !s) return s;
    if (auto s = reader.field("status", out.Status); !s) return s;
    if (auto s = reader.field("vcpu", out.VCPU); !s) return s;
    if (auto s = reader.field("ram", out.RAM); !s) return s;
    if (auto s = reader.field("storage", out.Storage); !s) return s;
    if (auto s = reader.field("storage_type", out.StorageType); !s) return s;
    if (auto s = reader.field("bandwidth", out.Bandwidth); !s) return s;
    if (auto s = reader.field("price", out.Price); !s) return s;
    if (auto s = reader.field("expired_at", out.ExpiresAt); !s) return s;
    if (auto s = reader.field("region", out.Region); !s) return s;
    if (auto s = reader.field("node", out.Node); !s) return s;
    if (auto s = reader.field("ipv4_public", out.PublicIP); !s) return s;
    if (auto s = reader.field("ipv4_local", out.LocalIP); !s) return s;
    if (auto s = reader.field("domain", out.Domain); !s) return s;
    if (auto s = reader.field("custom_domain_enabled", out.CustomDomainEnabled); !s) return s;
    return reader.field("custom_domain_price", out.CustomDomainPrice);
}

Status decodeFields(const ObjectReader& reader, Container& out) {
    if (auto s = reader.field("id", out.ID); !s) return s;
    if (auto s = reader.field("name", out.Name); !s) return s;
    if (auto s = reader.field("container_type", out.ContainerType); !s) return s;
    if (auto s = reader.field("status", out.Status); !s) return s;
    if (auto s = reader.field("plan", out.Plan); !s) return s;
    return reader.field("expires_at", out.ExpiresAt);
}

Status decodeFields(const ObjectReader& reader, Deployment& out) {
    if (auto s = reader.field("id", out.ID); !s) return s;
    if (auto s = reader.field("name", out.Name); !s) return s;
    if (auto s = reader.field("status", out.Status); !s) return s;
    if (auto s = reader.field("repo_url", out.RepoURL); !s) return s;
    if (auto s = reader.field("branch", out.Branch); !s) return s;
    if (auto s = reader.field("url", out.URL); !s) return s;
    return reader.field("expires_at", out.ExpiresAt);
}

Status decodeFields(const ObjectReader& reader, Transaction& out) {
    if (auto s = reader.field("id", out.ID); !s) return s;
    if (auto s = reader.field("type", out.Type); !s) return s;
    if (auto s = reader.field("amount", out.Amount); !s) return s;
    if (auto s = reader.field("balance_after", out.BalanceAfter); !s) return s;
    if (auto s = reader.field("description", out.Description); !s) return s;
    if (auto s = reader.field("reference", out.Reference); !s) return s;
    return reader.field("created_at", out.CreatedAt);
}

Status decodeFields(const ObjectReader& reader, VPSListResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.field("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, ContainerListData& out) {
    return reader.field("containers", out.Containers);
}

Status decodeFields(const ObjectReader& reader, ContainerListResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.object("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, DeploymentListResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.field("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, BalanceData& out) {
    if (auto s = reader.field("balance", out.Balance); !s) return s;
    if (auto s = reader.field("total_topup", out.TotalTopup); !s) return s;
    if (auto s = reader.field("total_spent", out.TotalSpent); !s) return s;
    return reader.field("total_commission", out.TotalCommission);
}

Status decodeFields(const ObjectReader& reader, BalanceResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.object("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, TransactionsData& out) {
    if (auto s = reader.field("transactions", out.Transactions); !s) return s;
    if (auto s = reader.field("total", out.Total); !s) return s;
    if (auto s = reader.field("page", out.Page); !s) return s;
    return reader.field("limit", out.Limit);
}

Status decodeFields(const ObjectReader& reader, TransactionsResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.object("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, TopupData& out) {
    if (auto s = reader.field("invoice_url", out.InvoiceURL); !s) return s;
    if (auto s = reader.field("invoice_id", out.InvoiceID); !s) return s;
    return reader.field("amount", out.Amount);
}

Status decodeFields(const ObjectReader& reader, TopupResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    if (auto s = reader.object("data", out.Data); !s) return s;
    return reader.field("message", out.Message);
}

Status decodeFields(const ObjectReader& reader, CLIAuthInitData& out) {
    if (auto s = reader.field("device_code", out.DeviceCode); !s) return s;
    if (auto s = reader.field("user_code", out.UserCode); !s) return s;
    if (auto s = reader.field("verification_url", out.VerificationURL); !s) return s;
    if (auto s = reader.field("expires_in", out.ExpiresIn); !s) return s;
    return reader.field("interval", out.Interval);
}

Status decodeFields(const ObjectReader& reader, CLIAuthInitResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.object("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, CLIAuthPollData& out) {
    if (auto s = reader.field("access_token", out.AccessToken); !s) return s;
    if (auto s = reader.field("refresh_token", out.RefreshToken); !s) return s;
    if (auto s = reader.field("email", out.Email); !s) return s;
    return reader.field("expires_in", out.ExpiresIn);
}

Status decodeFields(const ObjectReader& reader, CLIAuthPollResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    if (auto s = reader.object("data", out.Data); !s) return s;
    if (auto s = reader.field("message", out.Message); !s) return s;
    return reader.field("error", out.Error);
}

Status decodeFields(const ObjectReader& reader, MeData& out) {
    if (auto s = reader.field("id", out.ID); !s) return s;
    if (auto s = reader.field("email", out.Email); !s) return s;
    return reader.field("role", out.Role);
}

Status decodeFields(const ObjectReader& reader, MeResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    return reader.object("data", out.Data);
}

Status decodeFields(const ObjectReader& reader, MessageResponse& out) {
    if (auto s = reader.field("success", out.Success); !s) return s;
    if (auto s = reader.field("message", out.Message); !s) return s;
    return reader.field("error", out.Error);
}

namespace {

// The names that type errors of a whole answer mention, as Go clients print them.
constexpr std::string_view recordName(const VPSListResponse*) { return "api.VPSListResponse"; }
constexpr std::string_view recordName(const ContainerListResponse*) { return "api.ContainerListResponse"; }
constexpr std::string_view recordName(const DeploymentListResponse*) { return "api.DeploymentListResponse"; }
constexpr std::string_view recordName(const BalanceResponse*) { return "api.BalanceResponse"; }
constexpr std::string_view recordName(const TransactionsResponse*) { return "api.TransactionsResponse"; }
constexpr std::string_view recordName(const TopupResponse*) { return "api.TopupResponse"; }
constexpr std::string_view recordName(const CLIAuthInitResponse*) { return "api.CLIAuthInitResponse"; }
constexpr std::string_view recordName(const CLIAuthPollResponse*) { return "api.CLIAuthPollResponse"; }
constexpr std::string_view recordName(const MeResponse*) { return "api.MeResponse"; }
constexpr std::string_view recordName(const MessageResponse*) { return "api.MessageResponse"; }

}  // namespace

template <typename T>
Result<T> decode(std::string_view body) {
    return decodeRecord<T>(body, recordName(static_cast<const T*>(nullptr)));
}

template Result<VPSListResponse> decode<VPSListResponse>(std::string_view);
template Result<ContainerListResponse> decode<ContainerListResponse>(std::string_view);
template Result<DeploymentListResponse> decode<DeploymentListResponse>(std::string_view);
template Result<BalanceResponse> decode<BalanceResponse>(std::string_view);
template Result<TransactionsResponse> decode<TransactionsResponse>(std::string_view);
template Result<TopupResponse> decode<TopupResponse>(std::string_view);
template Result<CLIAuthInitResponse> decode<CLIAuthInitResponse>(std::string_view);
template Result<CLIAuthPollResponse> decode<CLIAuthPollResponse>(std::string_view);
template Result<MeResponse> decode<MeResponse>(std::string_view);
template Result<MessageResponse> decode<MessageResponse>(std::string_view);

}  // namespace korvel::api
