#include "pruned_json.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

namespace {

using nlohmann::json;

// An index a path's key names in a list: a number in decimal, no leading
// zero; -1 for any other key.
long indexOf(const std::string &key) {
  if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos ||
      (key.size() > 1 && key[0] == '0'))
    return -1;
  return atol(key.c_str());
}

// Builds the document from the parser's events.
class Pruner : public nlohmann::json_sax<json> {
 public:
  Pruner(const std::vector<KeyPath> &paths, json *document) : paths_(paths), document_(document) {}

  bool null() override { return value(json(nullptr)); }
  bool boolean(bool b) override { return value(json(b)); }
  bool number_integer(number_integer_t n) override { return value(json(n)); }
  bool number_unsigned(number_unsigned_t n) override { return value(json(n)); }
  bool number_float(number_float_t n, const string_t &) override { return value(json(n)); }
  bool string(string_t &s) override { return value(json(std::move(s))); }
  bool binary(binary_t &) override { return value(json(nullptr)); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t &k) override {
    if (skipped_ == 0) stack_.back().key = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

 private:
  // A list or object being built, and the paths that lead through it.
  struct Frame {
    json *value;
    std::vector<size_t> paths;  // indices into paths_
    std::string key;            // of an object: the key of the value to come
    long index = 0;             // of a list: the index of the value to come
    long lastNumbered = -1;     // of a list: the last element a path names by number
    bool named = false;         // a path ends at it
  };

  // Where the next value goes: the paths that go on through it, whether
  // one ends there and whether one goes on below it.
  struct Place {
    std::vector<size_t> paths;
    bool ends = false, goesOn = false;
  };

  Place place() {
    Frame &at = stack_.back();
    const size_t level = stack_.size() - 1;
    Place p;
    for (size_t i : at.paths) {
      const KeyPath &path = paths_[i];
      if (path.size() <= level) continue;  // one that ended at this list or object
      const std::string &k = path[level];
      const bool matches = at.value->is_array() ? k == "*" || indexOf(k) == at.index : k == at.key;
      if (!matches) continue;
      p.paths.push_back(i);
      if (path.size() == level + 1) {
        p.ends = true;
      } else {
        p.goesOn = true;
      }
    }
    return p;
  }

  // Puts v where the next value goes; a pointer to it there.
  json *put(json &&v) {
    Frame &at = stack_.back();
    if (at.value->is_array()) {
      at.index++;
      at.value->push_back(std::move(v));
      return &at.value->back();
    }
    json &slot = (*at.value)[at.key];
    slot = std::move(v);
    return &slot;
  }

  // A value no path needs: in a list, up to the last element named by
  // number, it holds its place.
  void passOver() {
    Frame &at = stack_.back();
    if (!at.value->is_array()) return;
    if (at.index <= at.lastNumbered) {
      put(json(nullptr));
    } else {
      at.index++;
    }
  }

  bool value(json &&v) {
    if (skipped_ > 0) return true;
    if (stack_.empty()) {
      *document_ = std::move(v);
      return true;
    }
    const Place p = place();
    if (p.paths.empty()) {
      passOver();
    } else {
      put(std::move(v));
    }
    return true;
  }

  bool open(json &&empty) {
    if (skipped_ > 0) {
      skipped_++;
      return true;
    }
    Frame frame;
    if (stack_.empty()) {
      *document_ = std::move(empty);
      frame.value = document_;
      for (size_t i = 0; i < paths_.size(); i++)
        if (!paths_[i].empty()) frame.paths.push_back(i);
    } else {
      Place p = place();
      if (p.paths.empty()) {
        passOver();
        skipped_ = 1;
        return true;
      }
      json *slot = put(std::move(empty));
      if (!p.goesOn) {
        // Named, but nothing below it is: its kind is all that is asked.
        skipped_ = 1;
        return true;
      }
      frame.value = slot;
      frame.paths = std::move(p.paths);
      frame.named = p.ends;
    }
    const size_t level = stack_.size();
    if (frame.value->is_array())
      for (size_t i : frame.paths)
        if (paths_[i].size() > level) frame.lastNumbered = std::max(frame.lastNumbered, indexOf(paths_[i][level]));
    stack_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      skipped_--;
      return true;
    }
    const Frame done = std::move(stack_.back());
    stack_.pop_back();
    // An element left empty, past the last element named by number,
    // answers no path: dropped, so that a list of empty objects costs
    // nothing.
    if (!stack_.empty() && done.value->empty() && !done.named) {
      Frame &list = stack_.back();
      if (list.value->is_array() && list.index - 1 > list.lastNumbered)
        list.value->get_ref<json::array_t &>().pop_back();
    }
    return true;
  }

  const std::vector<KeyPath> &paths_;
  json *document_;
  std::vector<Frame> stack_;
  size_t skipped_ = 0;  // the depth inside a list or object not kept
};

}  // namespace

void releaseJson(json *document) {
  if (document->is_array()) {
    json::array_t &list = document->get_ref<json::array_t &>();
    while (!list.empty()) {
      releaseJson(&list.back());
      list.pop_back();
    }
  } else if (document->is_object()) {
    json::object_t &object = document->get_ref<json::object_t &>();
    while (!object.empty()) {
      const auto last = std::prev(object.end());
      releaseJson(&last->second);
      object.erase(last);
    }
  }
}

bool readPrunedJson(const char *text, size_t length, const std::vector<KeyPath> &paths, json *document) {
  *document = json();
  Pruner pruner(paths, document);
  if (json::sax_parse(text, text + length, &pruner)) return true;
  *document = json();
  return false;
}
