#pragma once

// The finished tree as C and as Python source. Both take each split from the
// node's own column set and its threshold from the text the Pascal export
// writes, whatever the columns are called, and decide every row as the
// program does when it measures the tree (see RuleTranslation.h). Lines end
// in CR LF.

#include <string>

#include "tree/TreeRowCounts.h"

namespace zelvan {

// "TreeResult.c": int zelvan_tree_classify(const double *x), x in the
// table's column order, and after it int zelvan_tree_proba(const double *x,
// double *p), which answers alike and fills p with the class shares among
// the training rows of BigData at the row's leaf. Raises EArgumentError for a split whose columns lie
// outside the table or whose rule text is not its own.
std::string ExportC();
// The same with the walk of BigData's rows (CountTreeRows) already made.
std::string ExportC(const TTreeRowCounts& training);

// "TreeResult.py": classify(row), row a sequence of real numbers in the
// table's column order, taken as doubles; imports struct only where a split
// reads an expression. After it predict_proba(row), the class shares as
// zelvan_tree_proba gives them, and CLASS_NAMES when the table has a labels
// file (data/LabelsFile.h). Raises as ExportC.
std::string ExportPython();
std::string ExportPython(const TTreeRowCounts& training);

}  // namespace zelvan
