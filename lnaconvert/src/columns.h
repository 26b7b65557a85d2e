// Which input columns make each output column: names from -phones matched
// to the columns, -merge summing the columns whose names share a stem, and
// -columns keeping and reordering columns by number or name.
#ifndef LNACONVERT_COLUMNS_H
#define LNACONVERT_COLUMNS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "names.h"

// The viewer draws at most this many rows.
const size_t kMaxColumns = 400;

struct ColumnPlan {
  std::vector<std::string> names;            // one per output column
  std::vector<std::vector<size_t>> sources;  // input columns summed into each
  bool identity = false;                     // output column c is input column c
};

// The plan for inputs of inputColumns columns.  names may be null (the
// columns are then named by their numbers, from 1), and so may merge (the
// separator before a name's suffix) and columns (the -columns list).
// Returns "" or what is wrong, in words for the user.
std::string makeColumnPlan(size_t inputColumns, const NameList *names, const char *merge, const char *columns,
                           ColumnPlan *plan);

#endif
