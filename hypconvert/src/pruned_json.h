// A JSON text read into a document that holds only what some key can
// reach.  A result carries much that no key asks for (a recogniser's
// alternatives, its timings, whatever a hostile line puts there); building
// all of it costs tens of bytes for every byte of the text, and a line of
// a few megabytes would take hundreds of megabytes.  Here a value is kept
// only on the way to a key, so the memory is that of the values the keys
// name.  It answers every key as the whole document would: the plain
// reading (json::parse) is its oracle in the fuzz target.
#ifndef HYPCONVERT_PRUNED_JSON_H
#define HYPCONVERT_PRUNED_JSON_H

#include <stddef.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A key as its keys level by level ("/a/0/b": a, 0, b).  On a list "*"
// stands for every element, a number for the one at that index.
using KeyPath = std::vector<std::string>;

// Reads the text into *document, keeping of it: the top level's kind
// (object, list, or the value itself), every value a path names (a list or
// an object named but not on the way to another path is kept empty: its
// kind is what is asked), and the lists and objects on the way to one.  In
// a list on the way to a numbered element the elements not kept stand as
// nulls, so that the numbers still hold.  False when the text is not JSON.
bool readPrunedJson(const char *text, size_t length, const std::vector<KeyPath> &paths, nlohmann::json *document);

// Empties *document from its leaves up.  The library's own release of a
// list or object first gathers its elements in a new block, which fails
// where memory has run out; released this way, nothing is allocated.
void releaseJson(nlohmann::json *document);

#endif
