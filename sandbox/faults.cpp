/*
 * Turns JSON fault descriptions into Fault values and keeps the active ones for matching requests.
 * parseFaults accepts one object or an array of them; each object goes through parseFault and
 * readMember, which check every member's type and range and refuse unknown names. FaultSet keeps
 * faults in the order they were added, and take picks the first one that applies, counting down
 * times and counting up passed on the stored copies.
 */
#include "faults.hpp"


namespace korvel::sandbox {
namespace {

Result<std::int64_t> nonNegative(const Json& value, const std::string& key) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0) {
        return fail("fault member \"" + key + "\" must be a non-negative integer");
    }
    return value.get<std::int64_t>();
}

Result<bool> flag(const Json& value, const std::string& key) {
    if (!value.is_boolean()) return fail("fault member \"" + key + "\" must be true or false");
    return value.get<bool>();
}

// status must lie in 100..999, and times must be at least 1 because 0 would never apply; delay_ms,
// body_size and after take any non-negative integer.
Status readMember(Fault& fault, const std::string& key, const Json& value) {
    if (key == "method" || key == "path") {
        if (!value.is_string()) return fail("fault member \"" + key + "\" must be a string");
        (key == "method" ? fault.method : fault.path) = value.get<std::string>();
        return {};
    }
    if (key == "body") {
        if (!value.is_string()) return fail("fault member \"body\" must be a string (the raw answer text)");
        fault.body = value.get<std::string>();
        return {};
    }
    if (key == "drop" || key == "truncate") {
        auto on = flag(value, key);
        if (!on) return std::unexpected(on.error());
        (key == "drop" ? fault.drop : fault.truncate) = *on;
        return {};
    }
    auto number = nonNegative(value, key);
    if (!number) return std::unexpected(number.error());
    if (key == "status") {
        if (*number < 100 || *number > 999) return fail("fault member \"status\" must be an HTTP status");
        fault.status = static_cast<int>(*number);
    } else if (key == "delay_ms") {
        fault.delayMs = *number;
    } else if (key == "body_size") {
        fault.bodySize = static_cast<std::size_t>(*number);
    } else if (key == "times") {
        if (*number == 0) return fail("fault member \"times\" must be at least 1");
        fault.times = *number;
    } else if (key == "after") {
        fault.after = *number;
    } else {
        return fail("unknown fault member \"" + key + "\"");
    }
    return {};
}

Result<Fault> parseFault(const Json& value) {
    if (!value.is_object()) return fail("a fault must be a JSON object");
    Fault fault;
    for (const auto& [key, member] : value.items()) {
        if (auto s = readMember(fault, key, member); !s) return std::unexpected(s.error());
    }
    if (fault.path.empty()) return fail("a fault needs a \"path\"");
    // A missing or empty method becomes "*", which matches any method.
    if (fault.method.empty()) fault.method = "*";
    return fault;
}

}  // namespace

bool Fault::matches(const std::string& requestMethod, const std::string& requestPath) const {
    // Paths compare exactly, with no patterns or prefixes.
    return (method == "*" || method == requestMethod) && path == requestPath;
}

Result<std::vector<Fault>> parseFaults(const Json& value) {
    std::vector<Fault> faults;
    // A lone object is wrapped in an array. The first invalid item fails the whole list, so
    // nothing partial is returned.
    const Json list = value.is_array() ? value : Json::array({value});
    for (const auto& item : list) {
        auto fault = parseFault(item);
        if (!fault) return std::unexpected(fault.error());
        faults.push_back(std::move(*fault));
    }
    return faults;
}

void FaultSet::add(std::vector<Fault> faults) {
    // New faults are appended after the existing ones, which therefore keep precedence in take.
    for (auto& f : faults) faults_.push_back(std::move(f));
}

std::optional<Fault> FaultSet::take(const std::string& method, const std::string& path) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->matches(method, path) || it->passed < it->after) continue;
        // The copy is made before a count is spent, so the returned fault shows the times it had
        // when the request arrived.
        Fault applied = *it;
        if (it->times && --*it->times == 0) faults_.erase(it);
        return applied;
    }
    for (auto& fault : faults_) {
        // Example: with after 2 and times 1, the first two matching requests pass and raise passed
        // to 1 and then 2; the third gets the fault, which is then erased.
        if (fault.matches(method, path)) ++fault.passed;
    }
    return std::nullopt;
}

}  // namespace korvel::sandbox
