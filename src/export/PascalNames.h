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

}  // namespace zelvan
