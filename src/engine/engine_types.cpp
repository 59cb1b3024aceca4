// The engine's assembly of the section types from every subsystem's list. The
// lists themselves are gathered by the build (engine_type_lists, generated
// from each folder's vantor_types_library declaration), so the core names no
// subsystem here.
#include "engine/engine.h"

void engine_types_register() {
    SectionTypeList lists[ENGINE_TYPE_LISTS_MAX];
    const int count = engine_type_lists(lists, ENGINE_TYPE_LISTS_MAX);
    section_types_assemble(lists, count);
}
