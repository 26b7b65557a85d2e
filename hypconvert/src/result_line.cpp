#include "result_line.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <nlohmann/json.hpp>

#include "pruned_json.h"

namespace {

using nlohmann::json;

bool blank(const char *line, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') return false;
  return true;
}

// The keys a key names, one for each level: a key of the top level, or a
// JSON pointer ("/a/0/b": a, 0, b; ~1 is "/" and ~0 is "~" in its keys).
// False for a pointer that cannot be read.
bool pointerTokens(const std::string &key, std::vector<std::string> *tokens) {
  tokens->clear();
  if (key.empty() || key[0] != '/') {
    tokens->push_back(key);
    return true;
  }
  size_t start = 1;
  for (;;) {
    const size_t slash = key.find('/', start);
    std::string token = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    for (size_t i = 0; (i = token.find('~', i)) != std::string::npos; i++) {
      if (i + 1 < token.size() && token[i + 1] == '1') {
        token.replace(i, 2, "/");
      } else if (i + 1 < token.size() && token[i + 1] == '0') {
        token.replace(i, 2, "~");
      } else {
        return false;
      }
    }
    tokens->push_back(std::move(token));
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// The element of a list that a key names, if any: its index in decimal.
const json *element(const json &list, const std::string &token) {
  if (token.empty() || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos ||
      (token.size() > 1 && token[0] == '0'))
    return nullptr;
  const size_t index = static_cast<size_t>(atol(token.c_str()));
  return index < list.size() ? &list[index] : nullptr;
}

// Appends to *found what tokens[from...] name below at; with each, "*" on
// a list names every element in turn.
void follow(const json &at, const std::vector<std::string> &tokens, size_t from, bool each,
            std::vector<const json *> *found) {
  if (from == tokens.size()) {
    found->push_back(&at);
    return;
  }
  const std::string &token = tokens[from];
  if (at.is_object()) {
    auto it = at.find(token);
    if (it != at.end()) follow(*it, tokens, from + 1, each, found);
  } else if (at.is_array()) {
    if (each && token == "*") {
      for (const json &e : at) follow(e, tokens, from + 1, each, found);
    } else if (const json *e = element(at, token)) {
      follow(*e, tokens, from + 1, each, found);
    }
  }
}

// The member that key names: a top-level key, or a JSON pointer.  Null when
// there is none (a pointer that cannot be followed names nothing).
const json *member(const json &object, const std::string &key) {
  std::vector<std::string> tokens;
  if (!pointerTokens(key, &tokens)) return nullptr;
  std::vector<const json *> found;
  follow(object, tokens, 0, false, &found);
  return found.empty() ? nullptr : found[0];
}

// The first of keys that names a member of object of the kind wanted.
const json *firstMember(const json &object, const std::vector<std::string> &keys, bool (json::*kind)() const) {
  for (const std::string &key : keys) {
    const json *m = member(object, key);
    if (m != nullptr && (m->*kind)()) return m;
  }
  return nullptr;
}

// A time a word may have: a number from 0 up to far more than any
// recording lasts in any unit, so that it is printed exactly.
bool usableTime(const json *t) {
  if (t == nullptr || !t->is_number()) return false;
  const double v = t->get<double>();
  return isfinite(v) && v >= 0 && v <= 1e12;
}

// The timed words of a final result: the objects of the first word list
// the result has (every list that "*" reaches, in order).
void readWords(const json &result, const ResultKeys &keys, LineResult *r) {
  std::vector<const json *> lists;
  for (const std::string &key : keys.wordLists) {
    std::vector<std::string> tokens;
    if (!pointerTokens(key, &tokens)) continue;
    follow(result, tokens, 0, true, &lists);
    if (!lists.empty()) break;
  }
  for (const json *list : lists) {
    if (!list->is_array()) continue;
    for (const json &w : *list) {
      if (!w.is_object()) continue;
      const json *word = firstMember(w, keys.word, &json::is_string);
      if (word == nullptr) continue;
      const json *start = firstMember(w, keys.start, &json::is_number);
      const json *end = firstMember(w, keys.end, &json::is_number);
      if (!usableTime(start) || !usableTime(end) || end->get<double>() < start->get<double>()) {
        r->untimedWords++;
        continue;
      }
      TimedWord t;
      t.word = word->get<std::string>();
      t.start = start->get<double>();
      t.end = end->get<double>();
      if (const json *conf = firstMember(w, keys.conf, &json::is_number)) {
        t.hasConf = true;
        t.conf = conf->get<double>();
      }
      r->words.push_back(std::move(t));
    }
  }
  const json *start = member(result, keys.utteranceStart);
  if (usableTime(start)) {
    r->hasStart = true;
    r->start = start->get<double>();
  }
}

// Whether bytes are UTF-8 text: what a malformed line is said to be.
bool utf8(const char *bytes, size_t length) {
  size_t i = 0;
  while (i < length) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t n;
    unsigned min;
    unsigned code;
    if (c < 0x80) {
      i++;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (length - i <= n) return false;
    for (size_t k = 1; k <= n; k++) {
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      code = code << 6 | (b & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

const std::string *stringMember(const json &object, const std::string &key) {
  const json *m = member(object, key);
  return m != nullptr && m->is_string() ? m->get_ptr<const std::string *>() : nullptr;
}

// A result's kind and text, by the keys.
LineResult kindAndText(const json &j, const ResultKeys &keys) {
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

std::vector<KeyPath> pathsOf(const ResultKeys &keys) {
  std::vector<KeyPath> paths;
  const auto add = [&](const KeyPath &prefix, const std::string &key) {
    KeyPath tokens;
    if (!pointerTokens(key, &tokens)) return;
    tokens.insert(tokens.begin(), prefix.begin(), prefix.end());
    paths.push_back(std::move(tokens));
  };
  for (const std::string *key : {&keys.text, &keys.partial, &keys.type, &keys.utteranceStart}) add({}, *key);
  if (!keys.finalFlag.empty()) add({}, keys.finalFlag);
  for (const std::string &list : keys.wordLists) {
    KeyPath each;
    if (!pointerTokens(list, &each)) continue;
    paths.push_back(each);
    each.push_back("*");
    for (const std::vector<std::string> *wordKeys : {&keys.word, &keys.start, &keys.end, &keys.conf})
      for (const std::string &key : *wordKeys) add(each, key);
  }
  return paths;
}

LineResult malformed(const char *line, size_t length, bool json) {
  LineResult r{LineKind::kMalformed, ""};
  r.why = json ? "not a JSON object" : utf8(line, length) ? "not JSON" : "not UTF-8 text";
  return r;
}

LineResult fromDocument(const json &j, const ResultKeys &keys) {
  LineResult r = kindAndText(j, keys);
  if (r.kind == LineKind::kFinal) readWords(j, keys, &r);
  return r;
}

}  // namespace

std::vector<KeyPath> keyPaths(const ResultKeys &keys) {
  return pathsOf(keys);
}

LineResult readJsonLine(const char *line, size_t length, const ResultKeys &keys) {
  return readJsonLine(line, length, keys, keyPaths(keys));
}

LineResult readJsonLine(const char *line, size_t length, const ResultKeys &keys, const std::vector<KeyPath> &paths) {
  if (blank(line, length)) return {LineKind::kBlank, ""};
  json j;
  try {
    if (!readPrunedJson(line, length, paths, &j)) return malformed(line, length, false);
    if (!j.is_object()) return malformed(line, length, true);
    return fromDocument(j, keys);
  } catch (const std::bad_alloc &) {
    releaseJson(&j);
    throw;
  }
}

LineResult readWholeJsonLine(const char *line, size_t length, const ResultKeys &keys) {
  if (blank(line, length)) return {LineKind::kBlank, ""};
  const json j = json::parse(line, line + length, nullptr, false);
  if (j.is_discarded()) return malformed(line, length, false);
  if (!j.is_object()) return malformed(line, length, true);
  return fromDocument(j, keys);
}

LineResult readPlainLine(const char *line, size_t length, const std::string &finalMarker) {
  if (blank(line, length)) return {LineKind::kBlank, ""};
  if (length >= finalMarker.size() && memcmp(line, finalMarker.data(), finalMarker.size()) == 0)
    return {LineKind::kFinal, std::string(line + finalMarker.size(), length - finalMarker.size())};
  return {LineKind::kPartial, std::string(line, length)};
}
