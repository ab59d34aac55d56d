#pragma once
// What every patch list must satisfy, checked from the outside, for the tests and the fuzz target.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"

namespace kiv::multipatch {

// Lets GoogleTest print patches readably in failure messages.
void PrintTo(const MultiPatch& patch, std::ostream* out);

namespace testing {

// `previous` with every patch's removed span replaced by its new text. The patches must be in
// ascending order and within the text (patchViolation checks that first).
std::string applyPatches(std::string_view previous, const std::vector<MultiPatch>& patches);

// Empty when `patches` is a correct answer for `previous` -> `next`: none is empty, they are in
// order and separated by unchanged runs of equal length in both texts, the characters outside them
// are common to both, each new text is what the next text holds at its place, and applying them
// gives a text canonically equivalent to `next` (no patches exactly when the texts are
// equivalent). Otherwise, what is wrong.
std::string patchViolation(std::string_view previous, std::string_view next,
                           const std::vector<MultiPatch>& patches);

}  // namespace testing
}  // namespace kiv::multipatch
