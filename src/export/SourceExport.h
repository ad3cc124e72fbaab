#pragma once

// The finished tree as C and as Python source. Both read each split's rule
// from the text the Pascal export writes (see RuleTranslation.h), so the three
// files decide every row alike. Lines end in CR LF.

#include <string>

namespace zelvan {

// "TreeResult.c": int zelvan_tree_classify(const double *x), x in the
// table's column order. Raises EArgumentError for a rule it cannot read.
std::string ExportC();

// "TreeResult.py": classify(row), row a sequence in the table's column
// order; no imports. Raises as ExportC.
std::string ExportPython();

}  // namespace zelvan
