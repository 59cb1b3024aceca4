// Error texts of the sound layer. The mixer's own text wins when it gave one;
// these cover the failures the layer finds by itself.
#include "sound/snd.h"

namespace {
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
static_assert(sizeof SND_ERROR_TEXTS / sizeof SND_ERROR_TEXTS[0] == SND_ERR_COUNT, "one text per error code");
}  // namespace

const char* snd_error_text(int code) {
    if (code < 0 || code >= SND_ERR_COUNT) return "Unknown error";
    return SND_ERROR_TEXTS[code];
}

std::string snd_error_compose(int code, const char* mixer_text) {
    if (mixer_text && mixer_text[0]) return mixer_text;
    return snd_error_text(code);
}

bool snd_version_at_least(SndVersion have, SndVersion need) {
    if (have.major != need.major) return have.major > need.major;
    if (have.minor != need.minor) return have.minor > need.minor;
    return have.patch >= need.patch;
}
