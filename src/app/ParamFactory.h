#pragma once

// The mutation step of the parameter factory: random moves of the rows of
// the parameter list that the factory varies. Real values move by a normal
// deviate of the factory's own generator (fmath), integers by uniform steps
// of the general-purpose generator. Nothing is clamped here; the apply that
// follows does that.

#include <string>
#include <string_view>
#include <vector>

#include "app/ParamList.h"

namespace zelvan {

// 0.002 for the small ratios, 0.2 for the record counts and the regression
// level, 0.5 for every other key (exact, case-sensitive match).
double FactoryStepFactor(std::string_view key);

// Moves the value of the row ParamName. A value holding "." or "E" is a real:
// it becomes RandGauss(value, Procent) written by "%.3g". Any other value is
// an integer a: R = round(a x Procent); a moves by a uniform 0..R-1 and then
// by a uniform 0..1, each up or down by a coin. A missing key, an empty value
// or one that is not a number is left alone.
void MutateParams(TParamList& list, const std::string& ParamName, double Procent);

// MutateParams for every non-empty key line, with step x the key's factor.
void MutateAllParams(TParamList& list, const std::vector<std::string>& keys, double step);

}  // namespace zelvan
