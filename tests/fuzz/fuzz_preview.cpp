// The preview channel's frame header as a client reads it from the engine's
// port: any bytes; a header that is taken must describe a picture whose
// bytes match its size, and must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "remote/preview_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PreviewHeader h;
    std::string error;
    if (!preview_header_read(data, size, h, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (h.width <= 0 || h.height <= 0 || h.width > PREVIEW_SIZE_MAX || h.height > PREVIEW_SIZE_MAX) std::abort();
    if (h.bytes != static_cast<uint32_t>(h.width) * static_cast<uint32_t>(h.height) * 3) std::abort();
    uint8_t again[PREVIEW_HEADER_SIZE];
    preview_header_write(h, again);
    if (memcmp(again, data, 28) != 0) std::abort();
    return 0;
}
