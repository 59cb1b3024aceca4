// The spline writer: the input's first bytes are a few key edits, the rest a
// spline file. An edit the file cannot take must leave the output alone; when
// the file read cleanly and the edits were taken, the written file must read
// cleanly too and hold exactly the keys the edits describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_quiet.h"
#include "spline/spline.h"

namespace {

using Keys = std::vector<std::vector<float>>;

// The keys a text holds; false when the reader reports a format error.
bool read_keys(const std::string& text, Keys& keys) {
    bool clean = true;
    Spline* s = spline_parse_report(
        text.data(), text.size(), "fuzz.spl", [](void* user, const char*) { *static_cast<bool*>(user) = false; },
        &clean);
    keys.clear();
    for (const SplineKey& k : s->keys) keys.emplace_back(k.values, k.values + s->channel_count);
    spline_free(s);
    return clean;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_logging();
    // Byte 0: the number of edits (0..3); then 4 bytes per edit: kind, key,
    // place, a value seed giving 1..4 values.
    const size_t edit_count = size > 0 ? data[0] % 4 : 0;
    size_t pos = 1;
    std::vector<SplineEdit> edits;
    for (size_t e = 0; e < edit_count && pos + 4 <= size; e++, pos += 4) {
        SplineEdit edit;
        edit.kind = static_cast<SplineEditKind>(data[pos] % 4);
        edit.key = static_cast<int8_t>(data[pos + 1]) % 8;
        edit.to = data[pos + 2] % 8;
        const int values = 1 + data[pos + 3] % 4;
        for (int v = 0; v < values && !(edit.kind == SPLINE_EDIT_DELETE); v++)
            edit.values.push_back(static_cast<float>(static_cast<int8_t>(data[pos + 3] * (v + 3))) / 8.0f);
        edits.push_back(edit);
    }
    if (pos > size) pos = size;
    const std::string text(reinterpret_cast<const char*>(data) + pos, size - pos);

    std::string out = "untouched", error;
    if (!spline_edit_text(text, edits, out, error)) {
        if (out != "untouched" || error.empty()) std::abort();
        return 0;
    }
    Keys expected;
    if (!read_keys(text, expected)) return 0;
    for (const SplineEdit& edit : edits) {
        const auto at = expected.begin() + edit.key;
        switch (edit.kind) {
            case SPLINE_EDIT_SET: *at = edit.values; break;
            case SPLINE_EDIT_ADD: expected.insert(at, edit.values); break;
            case SPLINE_EDIT_DELETE: expected.erase(at); break;
            case SPLINE_EDIT_MOVE: {
                std::vector<float> key = edit.values.empty() ? *at : edit.values;
                expected.erase(at);
                expected.insert(expected.begin() + edit.to, key);
                break;
            }
        }
    }
    Keys got;
    if (!read_keys(out, got) && !expected.empty()) std::abort();
    if (got != expected) std::abort();
    return 0;
}
