#pragma once

// Whether a column's name can stand in the rules of "TreeResult.pas". The
// rules name the columns exactly as the table does, and the code around them
// declares one Double parameter per column under that name; a name that is
// no identifier, a reserved word, or a second name for one identifier breaks
// that code or makes it ambiguous. Pascal identifiers ignore letter case.

#include <cstddef>
#include <string>
#include <vector>

namespace zelvan {

enum class TPascalNameFault { NotIdentifier, ReservedWord, Repeated };

struct TColumnNameFault {
    std::size_t column = 0;
    TPascalNameFault fault = TPascalNameFault::NotIdentifier;
    std::size_t earlier = 0;  // for Repeated: the first column of that name
};

// The faulty names among `names`, in column order; one entry per column.
std::vector<TColumnNameFault> PascalNameFaults(const std::vector<std::string>& names);

// One usable, distinct name for each of `names`, in order. A name without a
// fault stays as it is. In the others every character (of UTF-8 text) that
// is no letter, digit or "_" becomes "_", a leading digit gets a "_" before
// it, a reserved word a "_" after it, an empty name is "column" and its
// 1-based position; a name that another column holds already, in any letter
// case, is numbered "_2", "_3" ... until it is free.
std::vector<std::string> PascalIdentifiers(const std::vector<std::string>& names);

}  // namespace zelvan
