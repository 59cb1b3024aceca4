// Script parser: any bytes as one script file; the sections it makes are
// dropped after each input and the configuration restored.
#include <cstddef>
#include <cstdint>

#include "core/script.h"
#include "core/section.h"
#include "fuzz/fuzz_quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Config defaults = cfg;
    cfg = defaults;
    fuzz_quiet_logging();
    script_parse(reinterpret_cast<const char*>(data), size, "fuzz.dsq");
    section_list_clear();
    cfg = defaults;
    return 0;
}
