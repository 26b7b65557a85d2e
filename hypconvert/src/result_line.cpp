#include "result_line.h"

#include <string.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

bool blank(const char *line, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') return false;
  return true;
}

// The member that key names: a top-level key, or a JSON pointer.  Null when
// there is none.
const json *member(const json &object, const std::string &key) {
  if (key.empty() || key[0] != '/') {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }
  // A pointer that cannot be followed names nothing.
  const json *at = &object;
  size_t start = 1;
  for (;;) {
    const size_t slash = key.find('/', start);
    std::string token = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // ~1 is "/" and ~0 is "~" in a pointer's keys.
    for (size_t i = 0; (i = token.find('~', i)) != std::string::npos; i++) {
      if (i + 1 < token.size() && token[i + 1] == '1') {
        token.replace(i, 2, "/");
      } else if (i + 1 < token.size() && token[i + 1] == '0') {
        token.replace(i, 2, "~");
      } else {
        return nullptr;
      }
    }
    if (at->is_object()) {
      auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      if (token.empty() || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos ||
          (token.size() > 1 && token[0] == '0'))
        return nullptr;
      const size_t index = static_cast<size_t>(atol(token.c_str()));
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
    if (slash == std::string::npos) return at;
    start = slash + 1;
  }
}

const std::string *stringMember(const json &object, const std::string &key) {
  const json *m = member(object, key);
  return m != nullptr && m->is_string() ? m->get_ptr<const std::string *>() : nullptr;
}

}  // namespace

LineResult readJsonLine(const char *line, size_t length, const ResultKeys &keys) {
  if (blank(line, length)) return {LineKind::kBlank, ""};
  const json j = json::parse(line, line + length, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {LineKind::kMalformed, ""};
  if (!keys.finalFlag.empty()) {
    const json *flag = member(j, keys.finalFlag);
    const std::string *text = stringMember(j, keys.text);
    if (flag == nullptr || !flag->is_boolean() || text == nullptr) return {LineKind::kNoResult, ""};
    return {flag->get<bool>() ? LineKind::kFinal : LineKind::kPartial, *text};
  }
  if (const std::string *type = stringMember(j, keys.type)) {
    const std::string *text = stringMember(j, keys.text);
    if (text == nullptr) return {LineKind::kNoResult, ""};
    if (*type == keys.finalType) return {LineKind::kFinal, *text};
    if (*type == keys.partialType) return {LineKind::kPartial, *text};
    return {LineKind::kNoResult, ""};
  }
  if (const std::string *text = stringMember(j, keys.partial)) return {LineKind::kPartial, *text};
  if (const std::string *text = stringMember(j, keys.text)) return {LineKind::kFinal, *text};
  return {LineKind::kNoResult, ""};
}

LineResult readPlainLine(const char *line, size_t length, const std::string &finalMarker) {
  if (blank(line, length)) return {LineKind::kBlank, ""};
  if (length >= finalMarker.size() && memcmp(line, finalMarker.data(), finalMarker.size()) == 0)
    return {LineKind::kFinal, std::string(line + finalMarker.size(), length - finalMarker.size())};
  return {LineKind::kPartial, std::string(line, length)};
}
