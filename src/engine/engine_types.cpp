// The engine's assembly of the section types. The descriptors are gathered by
// the build (ENGINE_SECTION_TYPES, generated from each types library's
// sources), so the engine names no type here.
#include "engine/engine.h"

void engine_types_register() { section_types_assemble(ENGINE_SECTION_TYPES); }
