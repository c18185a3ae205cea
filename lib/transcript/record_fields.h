// A record's fields as one table, by which it is written as a JSON object
// and read back: what a tool puts aside on disk comes back whole, and a
// field added to the table goes both ways (and into every test that goes
// through the table) at once.
#pragma once

#include <optional>
#include <span>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace transcript {

// One field of a record R: its key, how it is written into an object, and
// how it is read back from one (throwing nlohmann::json::exception when it
// is not there or is of another type). A field that is a std::optional is
// left out while empty and read back empty when not there.
template <class R>
struct record_field {
  const char* key;
  void (*put)(const char* key, const R& from, nlohmann::ordered_json& into);
  void (*take)(const char* key, const nlohmann::json& from, R& into);
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The row of the field MEMBER of R, under `key`.
template <class R, auto MEMBER>
constexpr record_field<R> field(const char* key) {
  using T = std::remove_cvref_t<decltype(std::declval<R&>().*MEMBER)>;
  return {key,
          [](const char* k, const R& from, nlohmann::ordered_json& into) {
            if constexpr (is_optional<T>::value) {
              if (from.*MEMBER) into[k] = *(from.*MEMBER);
            } else {
              into[k] = from.*MEMBER;
            }
          },
          [](const char* k, const nlohmann::json& from, R& into) {
            if constexpr (is_optional<T>::value) {
              into.*MEMBER = std::nullopt;
              if (from.contains(k)) into.*MEMBER = from[k].template get<typename T::value_type>();
            } else {
              into.*MEMBER = from.at(k).template get<T>();
            }
          }};
}

template <class R>
void put_fields(std::span<const record_field<R>> fields, const R& from,
                nlohmann::ordered_json& into) {
  for (const record_field<R>& f : fields) f.put(f.key, from, into);
}

template <class R>
void take_fields(std::span<const record_field<R>> fields, const nlohmann::json& from, R& into) {
  for (const record_field<R>& f : fields) f.take(f.key, from, into);
}

}  // namespace transcript
