#pragma once

// The build parameters as the user edits them: an ordered list of key=value
// rows (the window shows it in ValLst1), and the apply that parses, clamps
// and stores every row in its global, writing the normal form back into the
// row. The parameters themselves are the table in tree/BuildParams.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tree/BuildParams.h"

namespace zelvan {

class TParamList {
public:
    struct TRow {
        std::string Key;
        std::string Value;
    };

    std::vector<TRow> Rows;
    // Set by typing in the list, cleared by every apply and page change.
    bool Modified = false;

    // Keys are found regardless of letter case; -1 when missing.
    int IndexOfKey(std::string_view key) const;
    // The row's value, or an empty text when the key is missing.
    std::string Value(std::string_view key) const;
    // Replaces the row's value, appending a row when the key is missing.
    void SetValue(std::string_view key, std::string value);
    void DeleteKey(std::string_view key);

    // "key=value" and CR LF for every row, the form kept in the settings file.
    std::string Text() const;
    // Replaces every row from such a text. A line without "=" is a key with an
    // empty value; empty lines are skipped.
    void SetText(std::string_view text);
};

// A parameter's default in its normal form, as the apply writes it back.
std::string ParamDefaultText(const TBuildParam& param);

// The rows the list holds before any settings are read: the parameters of
// the first-start list with their defaults.
TParamList InitialParamList();

// Integer parameter text: a text that is no integer takes Min; then clamped
// to Min, then to Max. OutText is the value in decimal.
void ParamIntRange(const std::string& Text, std::int32_t& Out, std::int32_t Min, std::string& OutText,
                   std::int32_t Max);
// Real parameter text with "." as the separator (a decimal comma does not
// parse); otherwise as ParamIntRange, OutText in the shortest general form.
void ParamFloatRange(const std::string& Text, double& Out, std::string& OutText, double Min, double Max);

// Looks at one parameter's text before the apply parses it, with the lower
// bound in force at that point; it may raise to refuse the text.
using TParamCheck = std::function<void(const TBuildParam& param, const std::string& text, double lowerBound)>;

// Parses every parameter of the list in BuildParamTable order, stores the
// globals, writes the normal forms back (appending missing keys, except
// that a missing optional row gives its default and stays missing), drops a
// "MinTreeRecords" row and clears the modified mark. A check, when given,
// sees every text first.
void ApplyParams(TParamList& list, const TParamCheck& check = {});

// With folds the tree to prune grows as large as the stopping rules allow,
// as the folds then choose its size: each of AbsMinTreeRecords,
// MinTreeRatio and MinError that still holds its default and that `given`
// does not name becomes 1, 1E-7 and 1E-7. Returns the rows changed, as
// "key=value" texts joined by ", "; empty when none was. The list is not
// applied.
std::string GrowLargeForFolds(TParamList& list, const std::function<bool(std::string_view key)>& given);

// GrowLargeForFolds, then the apply when a row changed, and a log line
// (level 3) that names the rows.
void GrowLargeWithFolds(TParamList& list, const std::function<bool(std::string_view key)>& given);

// round(N x ratio) + 1 for a table of N rows when N > 1, else 1.
std::int32_t MinTreeRecordsFor(std::size_t rows, double ratio);
// Sets MinTreeRecords from MinTreeRatio and the rows of BigData (1 without it).
void CalcMinTreeRecords();

}  // namespace zelvan
