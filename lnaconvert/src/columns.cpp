#include "columns.h"

#include <string.h>

#include <map>

namespace {

struct Column {
  std::string name;
  std::vector<size_t> sources;
};

// The columns by name: each input column with its name, the ones a Kaldi
// list drops left out.  As many as the list has names, at most.
std::string namedColumns(size_t inputColumns, const NameList *list, std::vector<Column> *out) {
  const std::string counts = list->label + " (a " + nameListKind(*list) + ") names ";
  if (list->kind == NameList::kKaldi && list->kept == inputColumns) {
    // Columns for the phones alone, in the order of their ids.
    size_t c = 0;
    for (size_t id = 0; id < list->names.size(); id++)
      if (!list->names[id].empty()) out->push_back({list->names[id], {c++}});
    return "";
  }
  // By id: a column for each id from 0 up to at least the last phone's (a
  // Kaldi list's disambiguation symbols come after every phone, and a
  // matrix may stop before them).
  size_t needed = list->names.size();
  if (list->kind == NameList::kKaldi) {
    needed = 0;
    for (size_t id = 0; id < list->names.size(); id++)
      if (!list->names[id].empty()) needed = id + 1;
  }
  if (inputColumns < needed || inputColumns > list->names.size()) {
    if (list->kind == NameList::kKaldi) {
      return counts + std::to_string(list->kept) + " phones with ids up to " + std::to_string(needed - 1) +
             ", but the input has " + std::to_string(inputColumns) + " columns: one per phone, or one per id from 0";
    }
    if (list->kind == NameList::kJson) {
      return counts + "ids from 0 to " + std::to_string(list->names.size() - 1) + ", but the input has " +
             std::to_string(inputColumns) + " columns: one per id";
    }
    return counts + std::to_string(list->names.size()) + " columns, but the input has " + std::to_string(inputColumns);
  }
  for (size_t c = 0; c < inputColumns; c++) {
    if (list->dropped[c]) continue;
    out->push_back({list->names[c].empty() ? std::to_string(c + 1) : list->names[c], {c}});
  }
  return "";
}

// Columns whose names share the part before the last separator are summed
// into one, named by that part, where the first of them stood.
std::vector<Column> merged(const std::vector<Column> &in, const std::string &separator) {
  std::vector<Column> out;
  std::map<std::string, size_t> where;
  for (const Column &c : in) {
    std::string stem = c.name;
    const size_t at = stem.rfind(separator);
    if (at != std::string::npos && at > 0) stem.resize(at);
    auto found = where.find(stem);
    if (found == where.end()) {
      where[stem] = out.size();
      out.push_back({stem, c.sources});
    } else {
      auto &s = out[found->second].sources;
      s.insert(s.end(), c.sources.begin(), c.sources.end());
    }
  }
  return out;
}

bool number(const std::string &s, size_t *value) {
  if (s.empty() || s.size() > 9) return false;
  size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  *value = v;
  return true;
}

// The columns so far, named or by number: an input's columns by number are
// not built (an input may have millions of them, of which -columns keeps a
// few).
struct Stage {
  size_t count = 0;
  const std::vector<Column> *named = nullptr;  // null: columns 1 to count by number
  Column at(size_t i) const { return named != nullptr ? (*named)[i] : Column{std::to_string(i + 1), {i}}; }
};

std::string tooMany(size_t count) {
  return std::to_string(count) + " columns, more than the viewer's " + std::to_string(kMaxColumns) +
         ": keep some with -columns LIST (e.g. -columns 1-40, or names of the -phones list), or sum those " +
         "whose names share a stem with -phones FILE -merge SEPARATOR (e.g. -merge _ for AA_B AA_I AA_E)";
}

// -columns: items separated by commas, each a name of the list, a number
// N or a range N-M (from 1, N not above M).  Past the viewer's limit the
// columns are counted, not kept.
std::string selected(const Stage &in, const std::string &list, std::vector<Column> *out) {
  size_t start = 0, total = 0;
  const auto keep = [&](const Column &c) {
    if (++total <= kMaxColumns) out->push_back(c);
  };
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool found = false;
    if (in.named != nullptr) {
      for (const Column &c : *in.named) {
        if (c.name == item) {
          keep(c);
          found = true;
        }
      }
    }
    if (!found) {
      size_t first, last;
      const size_t dash = item.find('-');
      const bool range = dash != std::string::npos;
      if (!(range ? number(item.substr(0, dash), &first) && number(item.substr(dash + 1), &last)
                  : number(item, &first))) {
        return "-columns " + list + ": \"" + item + "\" is " +
               (in.named != nullptr ? "no name of the list, and " : "") + "not a column number or a range N-M";
      }
      if (!range) last = first;
      if (first < 1 || last > in.count || first > last) {
        return "-columns " + list + ": \"" + item + "\" is not within columns 1 to " + std::to_string(in.count);
      }
      const size_t span = last - first + 1;
      if (total + span > kMaxColumns) {
        total += span;
      } else {
        for (size_t c = first; c <= last; c++) keep(in.at(c - 1));
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (total > kMaxColumns) return tooMany(total);
  return "";
}

}  // namespace

std::string makeColumnPlan(size_t inputColumns, const NameList *names, const char *merge, const char *columns,
                           ColumnPlan *plan) {
  std::vector<Column> named, stage;
  Stage all;
  all.count = inputColumns;
  if (names != nullptr) {
    const std::string e = namedColumns(inputColumns, names, &named);
    if (!e.empty()) return e;
    if (merge != nullptr) named = merged(named, merge);
    all.count = named.size();
    all.named = &named;
  }
  if (columns != nullptr) {
    const std::string e = selected(all, columns, &stage);
    if (!e.empty()) return e;
  } else if (all.count > kMaxColumns) {
    return tooMany(all.count);
  } else {
    for (size_t c = 0; c < all.count; c++) stage.push_back(all.at(c));
  }
  if (stage.empty()) return "no columns are left to write";
  plan->names.clear();
  plan->sources.clear();
  plan->identity = stage.size() == inputColumns;
  for (size_t c = 0; c < stage.size(); c++) {
    plan->names.push_back(stage[c].name);
    plan->sources.push_back(stage[c].sources);
    if (stage[c].sources.size() != 1 || stage[c].sources[0] != c) plan->identity = false;
  }
  return "";
}
