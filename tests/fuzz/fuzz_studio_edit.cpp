// The studio's text-preserving section edit on arbitrary scripts. Input: two
// bytes of header line, one byte of fields (bits: start, end, layer,
// enabled), three bytes of values, then the script text. An edit made twice
// gives what it gave once; on scripts the parser reads whole (no NUL, lines
// within its limit) the section then holds the values written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/script.h"
#include "core/section.h"
#include "fuzz/fuzz_quiet.h"
#include "studio/script_edit.h"

namespace {

bool lines_within_limit(const std::string& text) {
    size_t length = 0;
    for (char c : text) {
        length = (c == '\n' || c == '\r') ? 0 : length + 1;
        if (length > 200 || c == 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    fuzz_quiet_logging();
    const int header = data[0] | (data[1] << 8);
    SectionEdit e;
    e.has_start = data[2] & 1;
    e.has_end = data[2] & 2;
    e.has_layer = data[2] & 4;
    e.has_enabled = data[2] & 8;
    e.start = data[3] / 4.0;
    e.end = e.start + 1 + data[4] / 8.0;
    e.layer = static_cast<int8_t>(data[5]);
    e.enabled = data[5] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
    std::string once, twice, error;
    if (!script_edit_section(text, header, e, once, error)) {
        if (error.empty()) abort();
        return 0;
    }
    if (!script_edit_section(once, header, e, twice, error) || twice != once) abort();
    if (!lines_within_limit(once)) return 0;
    section_list_clear();
    script_parse(once.data(), once.size(), "f.dsq");
    const Section* found = nullptr;
    for (const Section* s = section_list; s; s = s->next) {
        if (s->script_line == header) found = s;
    }
    if (!found) abort();
    if (e.has_start && found->start != static_cast<float>(e.start)) abort();
    if (e.has_end && found->end != static_cast<float>(e.end)) abort();
    if (e.has_layer && found->layer != e.layer) abort();
    if (e.has_enabled && found->enabled != (e.enabled ? 1 : 0)) abort();
    section_list_clear();
    return 0;
}
