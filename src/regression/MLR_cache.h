#pragma once

// The regression cache: lists of columns that regression fits have used,
// kept for the process and in the regression cache file (NAME.MLRCache
// beside the CSV, one list a line: "3,17,42"). Only the columns are kept;
// each node where a list is tried fits its coefficients anew.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/ColumnSet.h"

namespace zelvan {

// Largest number of entries written to the regression cache file.
inline std::atomic<std::int32_t> maxMLRCacheSize{1500};

// The lists in the order they were added; regression sets whose Mkoeff is
// empty. Grows for the whole process, never emptied by a build. Worker
// threads read and append during a build, so every access then goes through
// the functions below, which hold MLRCacheLock.
inline std::vector<TColumnSet> MLRCacheSets;
inline std::mutex MLRCacheLock;

// Save false: reads the file into MLRCacheSets ("Файла кэша нет " when it is
// missing; lines of 3 characters or fewer are skipped, lines that do not parse
// are logged and skipped). Save true: writes the entries of more than 2
// columns among its first maxMLRCacheSize + 1 positions, the old file
// becoming the first of five backups; an empty list writes no file and only
// moves the old one to the backups. Raises EZelvanError when reading or
// writing fails, the old file then staying as it was.
void LoadSaveMLRCache(const std::string& fileName, bool save);

// Appends a copy of the set (without coefficients) unless an entry with the
// same columns is there already.
void AddToMLRCache(const TColumnSet& set);

// Entry i of the list, or nothing past its end.
std::optional<TColumnSet> MLRCacheEntry(std::size_t i);
std::size_t MLRCacheCount();

// Both regression sets with columns, the same number of them, and every
// column of a found among b's (order and repeats aside).
bool SameMLRColumns(const TColumnSet& a, const TColumnSet& b);

// UseMLR with at least one column.
bool IsMLRColumnSet(const TColumnSet& set);

// The file's line for the set's columns: "3,17,42"; empty for none.
std::string ColumnSetToText(const TColumnSet& set);

// Makes the set a regression set of the columns listed in text (decimal
// integers separated by commas, blanks around them allowed); Mkoeff stays.
// False, with "Error setColumnSetString " logged at level 3, when an item is
// empty or not an integer.
bool TextToColumnSet(TColumnSet& set, const std::string& text);

}  // namespace zelvan
