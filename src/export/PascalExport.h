#pragma once

// The finished tree as Pascal source: one if/then/else statement that
// assigns the class to Result, with comments carrying each split node's
// statistics, the training accuracy, the mean evaluation cost and the build
// parameters. Lines end in CR LF and are not indented.

#include <cstdint>
#include <string>

namespace zelvan {

// Sum of Time x StatCount over the split nodes written by the last export of
// node 0. Only one export runs at a time: it is started by the build thread
// once every node is finished.
inline std::int64_t ExportTimeSum = 0;

// The text of the subtree whose root is node N of Derevo, in pre-order. For
// node 0 it is the whole export: cost line, accuracy line, tree, empty line
// and the parameter lines. A node whose rule is shorter than 2 characters is
// written as a marker and its subtree left out. The tree of no split (the
// root NoSplit) is only the accuracy line and "Result:=" with its class and
// weight. Raises for a node index outside Derevo and for an empty training
// table.
std::string ExportPas(std::int32_t N);

// "{p:=" weight "}", the weight in the shortest general form.
std::string WeightComment(double weight);

}  // namespace zelvan
