// Two texts from one input, split at the first 0xFF byte (which UTF-8 never contains), else in
// the middle: the patches between them must be a correct answer, equal to the plain computation's,
// and so must the window that merges them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/coalesce_patches.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/text/utf8.h"
#include "multipatch/patch_testing.h"
#include "multipatch/reference_multi_patches.h"

namespace {

using kiv::multipatch::MultiPatch;

void failIf(bool failed, const char* what, const std::string& detail) {
    if (failed) {
        std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\xFF');
    const std::size_t skip = split == std::string_view::npos ? 0 : 1;
    if (split == std::string_view::npos) {
        split = size / 2;
    }
    const std::string_view previous = input.substr(0, split);
    const std::string_view next = input.substr(split + skip);
    if (!kiv::text::isValidUtf8(previous) || !kiv::text::isValidUtf8(next)) {
        return -1;
    }

    const std::vector<MultiPatch> patches = kiv::multipatch::computeMultiPatches(previous, next);
    const std::string violation = kiv::multipatch::testing::patchViolation(previous, next, patches);
    failIf(!violation.empty(), "patches", violation);
    failIf(patches != kiv::multipatch::reference::referenceMultiPatches(previous, next), "patches",
           "differ from the plain computation");
    if (patches.size() >= 2) {
        const MultiPatch window = kiv::multipatch::coalescePatchesForKeynav(previous, patches);
        const std::string windowViolation =
            kiv::multipatch::testing::patchViolation(previous, next, {window});
        failIf(!windowViolation.empty(), "window", windowViolation);
    }
    return 0;
}
