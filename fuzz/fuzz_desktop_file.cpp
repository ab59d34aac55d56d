// The desktop file reader on any bytes, and on the default desktop's file with one value replaced
// by what the input makes (so that the fuzzer reaches every key's checks, not only JSON syntax):
// it gives a desktop or an error that says why, and a desktop it gives is written and read back
// unchanged.
//
// For the second form, the first input byte picks the value to replace (a JSON pointer into the
// default desktop's file), and the rest is that value's JSON text, or, when it is not JSON, a
// string holding it.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/sim/desktop_file.h"
#include "KivMacHelper/text/utf8.h"

namespace {

using kiv::platform::sim::Desktop;
using kiv::platform::sim::parseDesktop;
using kiv::platform::sim::serializeDesktop;
using Json = nlohmann::ordered_json;

void failIf(bool failed, const char* what, std::string_view file) {
    if (failed) {
        std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(file.size()), file.data());
        std::abort();
    }
}

// The default desktop's file, with the pieces the default leaves empty filled in so that their
// keys are there to replace too.
const Json& templateFile() {
    static const Json file = [] {
        Json json = Json::parse(serializeDesktop(Desktop{}));
        json["pasteboard"] = Json::parse(
            R"([{"type": "public.utf8-plain-text", "string": "hi"}, {"type": "t", "data": "AA=="}])");
        json["input"] = Json::parse(
            R"([{"type": "keyDown", "keyCode": 0, "autorepeat": false, "flags": 0},
                {"type": "mouseDown", "button": 1}, {"type": "flagsChanged", "flags": 8388608},
                {"type": "tapDisabled", "byTimeout": false}])");
        json["focus"]["errors"] = Json::parse(R"({"AXSelectedTextRange": -25204})");
        return json;
    }();
    return file;
}

// Every place in the template a value can be put: each member and element, nested ones too.
const std::vector<Json::json_pointer>& replaceablePointers() {
    static const std::vector<Json::json_pointer> pointers = [] {
        std::vector<Json::json_pointer> all = {Json::json_pointer("")};
        std::vector<Json::json_pointer> pending = all;
        while (!pending.empty()) {
            const Json::json_pointer at = pending.back();
            pending.pop_back();
            const Json& value = templateFile().at(at);
            if (value.is_object()) {
                for (const auto& item : value.items()) {
                    all.push_back(at / item.key());
                    pending.push_back(at / item.key());
                }
            } else if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i) {
                    all.push_back(at / i);
                    pending.push_back(at / i);
                }
            }
        }
        return all;
    }();
    return pointers;
}

void checkParse(std::string_view file) {
    const auto parsed = parseDesktop(file);
    failIf(parsed.desktop.has_value() == !parsed.error.empty(),
           "neither a desktop nor an error, or both", file);
    if (!parsed.desktop) {
        return;
    }
    const std::string written = serializeDesktop(*parsed.desktop);
    const auto reread = parseDesktop(written);
    failIf(!reread.desktop, "the written desktop does not read back", written);
    failIf(*reread.desktop != *parsed.desktop, "the desktop read back differs", written);
    failIf(serializeDesktop(*reread.desktop) != written, "writing again differs", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkParse(input);

    if (size == 0) {
        return 0;
    }
    const auto& pointers = replaceablePointers();
    const Json::json_pointer& at = pointers[data[0] % pointers.size()];
    const std::string_view rest = input.substr(1);
    Json value = Json::parse(rest, nullptr, false);
    if (value.is_discarded()) {
        if (!kiv::text::isValidUtf8(rest)) {
            return 0;
        }
        value = std::string(rest);
    }
    Json file = templateFile();
    file[at] = std::move(value);
    checkParse(file.dump());
    return 0;
}
