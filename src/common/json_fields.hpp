#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel {

// One member of a record and its JSON key. A record lists its members once,
// in a static `fields()`, in the order they are read and written; that list
// drives both decoding (json_decode.hpp) and encoding (toJSON below).
template <typename Record, typename Member>
struct FieldOf {
    std::string_view key;
    Member Record::*member;
    bool omitEmpty;  // left out of the encoding when zero or empty
};

inline constexpr bool kOmitEmpty = true;

template <typename Record, typename Member>
constexpr FieldOf<Record, Member> field(std::string_view key, Member Record::*member, bool omitEmpty = false) {
    return {key, member, omitEmpty};
}

template <typename T>
concept JSONRecord = requires { T::fields(); };

template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<std::vector<T>> = true;

template <typename T>
nlohmann::ordered_json toJSON(const T& value) {
    if constexpr (JSONRecord<T>) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        std::apply(
            [&](const auto&... each) {
                auto add = [&](const auto& f) {
                    const auto& member = value.*f.member;
                    if (f.omitEmpty && member == std::decay_t<decltype(member)>{}) return;
                    object[std::string(f.key)] = toJSON(member);
                };
                (add(each), ...);
            },
            T::fields());
        return object;
    } else if constexpr (kIsList<T>) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& element : value) array.push_back(toJSON(element));
        return array;
    } else {
        return nlohmann::ordered_json(value);
    }
}

}  // namespace korvel
