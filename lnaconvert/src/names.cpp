/*
 * Reads the -phones file into a NameList indexed by column id. readNameList picks the shape by
 * content. A first non-blank '{' or '[' (after an optional byte order mark) means JSON; every line
 * being exactly a name and a whole number means a Kaldi list; anything else is a plain list. Every
 * name is stored through setName, which checks the id range, refuses an id given twice, marks
 * dropped ids and makes each name listable.
 */
#include "names.h"

#include <string.h>

#include <nlohmann/json.hpp>

#include "shown_text.h"

namespace {

// The highest id a list may name: far beyond any model's classes, and small
// enough that a list by id stays small.
const long long kMaxId = 1000000;

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A name as the viewer's list can hold it: no blank space inside (a
// vocabulary's " " or "a b" gets "_" for each blank byte), control
// characters as '?', at most 255 bytes (cut at a character's start).
std::string listable(const std::string &name, bool *shortened) {
  std::string s;
  for (char c : name) {
    if (space(c)) {
      s += '_';
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      s += '?';
    } else {
      s += c;
    }
  }
  if (s.size() > 255) {
    size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) n--;
    s.resize(n);
    *shortened = true;
  }
  return s;
}

std::string setName(NameList *list, long long id, const std::string &name, bool drop) {
  if (id < 0 || id > kMaxId)
    return "the id " + std::to_string(id) + " of \"" + shownText(name) + "\" is not between 0 and 1000000";
  const size_t i = static_cast<size_t>(id);
  // names and dropped always grow together to the same length; id 5 in an empty list makes both 6
  // long.
  if (list->names.size() <= i) {
    list->names.resize(i + 1);
    list->dropped.resize(i + 1, false);
  }
  // An empty slot means unset, since a stored name is never empty: an empty one becomes "_".
  if (!list->names[i].empty() || list->dropped[i]) return "the id " + std::to_string(id) + " is given twice";
  if (drop) {
    list->dropped[i] = true;
  } else {
    std::string s = listable(name, &list->shortened);
    list->names[i] = s.empty() ? "_" : s;
    list->kept++;
  }
  return "";
}

std::string readJson(const unsigned char *data, size_t size, NameList *list) {
  list->kind = NameList::kJson;
  // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
  const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (j.is_discarded()) return "not valid JSON";
  // In a list the position is the id: ["<blank>", "a"] names columns 0 and 1.
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); i++) {
      if (!j[i].is_string()) return "item " + std::to_string(i) + " of the list is not a name (a string)";
      const std::string e = setName(list, static_cast<long long>(i), j[i].get<std::string>(), false);
      if (!e.empty()) return e;
    }
    return "";
  }
  if (!j.is_object()) return "JSON that is neither an object of names and ids nor a list of names";
  for (auto it = j.begin(); it != j.end(); ++it) {
    // Negative ids pass this test and are refused by setName's range check.
    if (!it.value().is_number_integer()) return "the id of \"" + shownText(it.key()) + "\" is not a whole number";
    const std::string e = setName(list, it.value().get<long long>(), it.key(), false);
    if (!e.empty()) return e;
  }
  return "";
}

// Splits text into lines of fields.
std::vector<std::vector<std::string>> lines(const char *p, const char *end) {
  std::vector<std::vector<std::string>> result;
  std::vector<std::string> fields;
  while (p < end) {
    // A newline ends a line and other blank space only separates fields; lines with no fields are
    // left out.
    if (*p == '\n') {
      if (!fields.empty()) result.push_back(fields);
      fields.clear();
      p++;
    } else if (space(*p)) {
      p++;
    } else {
      const char *start = p;
      while (p < end && !space(*p)) p++;
      fields.emplace_back(start, p);
    }
  }
  if (!fields.empty()) result.push_back(fields);
  return result;
}

bool wholeNumber(const std::string &s, long long *value) {
  // At most 9 digits keeps v below 10^9 with no overflow. A sign or any other character makes the
  // line not Kaldi.
  if (s.empty() || s.size() > 9) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

bool disambiguation(const std::string &name) {
  // "#" followed by one or more digits: "#0" and "#12" match, "#" and "#a" do not.
  if (name.size() < 2 || name[0] != '#') return false;
  for (size_t i = 1; i < name.size(); i++)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

const char *nameListKind(const NameList &list) {
  switch (list.kind) {
    case NameList::kJson:
      return "JSON vocabulary";
    case NameList::kKaldi:
      return "Kaldi phone list";
    default:
      return "list of names";
  }
}

std::string readNameList(const unsigned char *data, size_t size, NameList *list) {
  const char *p = reinterpret_cast<const char *>(data), *end = p + size;
  const char *first = p;
  while (first < end && space(*first)) first++;
  // A UTF-8 byte order mark, which some editors write, before JSON.
  if (end - first >= 3 && memcmp(first, "\xEF\xBB\xBF", 3) == 0 && end - first > 3 &&
      (first[3] == '{' || first[3] == '['))
    first += 3;
  if (first < end && (*first == '{' || *first == '['))
    return readJson(reinterpret_cast<const unsigned char *>(first), static_cast<size_t>(end - first), list);
  const auto all = lines(p, end);
  if (all.empty()) return "holds no names";
  bool kaldi = true;
  long long id;
  for (const auto &fields : all)
    if (fields.size() != 2 || !wholeNumber(fields[1], &id)) kaldi = false;
  if (kaldi) {
    list->kind = NameList::kKaldi;
    for (const auto &fields : all) {
      // The value was checked in the loop above; this only fetches it again.
      wholeNumber(fields[1], &id);
      const std::string e = setName(list, id, fields[0], fields[0] == "<eps>" || disambiguation(fields[0]));
      if (!e.empty()) return e;
    }
    if (list->kept == 0) return "names no phone (only <eps> and disambiguation symbols)";
    return "";
  }
  list->kind = NameList::kPlain;
  for (const auto &fields : all) {
    for (const std::string &name : fields) {
      const std::string e = setName(list, static_cast<long long>(list->names.size()), name, false);
      // The id is always the next free one, so only the range can fail: the 1,000,002nd name goes
      // past kMaxId.
      if (!e.empty()) return "holds more than a million names";
    }
  }
  return "";
}
