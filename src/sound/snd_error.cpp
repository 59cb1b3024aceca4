// Error texts of the sound layer. The mixer's own text wins when it gave one;
// these cover the failures the layer finds by itself.
#include "sound/snd.h"

#include <cstring>

namespace {
// Indexed by SndError value, so the texts must keep the enum's order.
const char* const SND_ERROR_TEXTS[] = {
    "No errors",
    "This command failed because the sound layer was not started",
    "Error initializing output device.",
    "An invalid parameter was passed to this function",
    "The music file is empty",
    "Unknown file format",
    "The stream cannot seek to this position",
    "Playing the sound failed.",
};
// A code added without its text, or a text without its code, stops the build.
static_assert(sizeof SND_ERROR_TEXTS / sizeof SND_ERROR_TEXTS[0] == SND_ERR_COUNT, "one text per error code");
}  // namespace

const char* snd_error_text(int code) {
    // Negative codes and SND_ERR_COUNT itself fall outside the table.
    if (code < 0 || code >= SND_ERR_COUNT) return "Unknown error";
    return SND_ERROR_TEXTS[code];
}

std::string snd_error_compose(int code, const char* mixer_text) {
    // An empty mixer text counts as none, so the code's own text is used.
    if (mixer_text && mixer_text[0]) return mixer_text;
    return snd_error_text(code);
}

// The first differing part decides: 2.5.9 against 2.6.0 is false at minor, whatever the patch.
bool snd_version_at_least(SndVersion have, SndVersion need) {
    if (have.major != need.major) return have.major > need.major;
    if (have.minor != need.minor) return have.minor > need.minor;
    return have.patch >= need.patch;
}

bool snd_music_format_known(const void* bytes, size_t length) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    if (!b) return false;
    // The length check runs before memcmp, so a 3-byte file cannot match "OggS" and nothing past
    // the end is read.
    auto at = [&](size_t offset, const char* magic) {
        const size_t n = strlen(magic);
        return length >= offset + n && memcmp(b + offset, magic, n) == 0;
    };
    for (const char* magic : {"OggS", "fLaC", "RIFF", "FORM", "ID3", "MThd", "Extended Module:", "IMPM", "MMD"})
        if (at(0, magic)) return true;
    if (length >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) return true;  // MPEG audio frame
    // A file shorter than 48 bytes fails this check and those at 1080 and goes on to false.
    if (at(44, "SCRM")) return true;                                         // Scream Tracker 3
    for (const char* magic : {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN"})
        if (at(1080, magic)) return true;  // ProTracker and friends
    return false;
}
