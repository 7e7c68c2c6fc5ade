/*
 * Answers GET "/cli/NAME" with the named file from the web root. Requests outside that shape get
 * nullopt, so another handler can take them.
 */
#include "web_files.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "envelope.hpp"

namespace korvel::sandbox {

std::optional<ApiResponse> webFile(const Service& service, const ApiRequest& request) {
    constexpr std::string_view prefix = "/cli/";
    if (service.webRoot.empty() || request.method != "GET" || !request.path.starts_with(prefix)) return std::nullopt;
    const std::string name = request.path.substr(prefix.size());
    if (name.find('/') != std::string::npos) return std::nullopt;
    // Names holding '/' already returned nullopt; empty, "." and ".." would name a directory, so
    // they get 404.
    if (name.empty() || name == "." || name == "..") return failure(404, "not found");
    const std::string path = service.webRoot + "/" + name;
    std::error_code ec;
    // Any filesystem error counts as "not a regular file" and becomes 404, not an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return failure(404, "not found");
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure(404, "not found");
    ApiResponse answer{200, std::string(std::istreambuf_iterator<char>(in), {})};
    answer.contentType = name.ends_with(".json") ? "application/json" : "application/octet-stream";
    return answer;
}

}  // namespace korvel::sandbox
