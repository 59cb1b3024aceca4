// The table of every section type the scripts can name. The names, their
// order and the shapes come from the types' descriptors, gathered by the
// build (generated section_type_names.cpp); the hooks from the descriptors
// the engine links.
#include "core/section.h"

namespace {
// A type whose hooks are not linked plays as nothing and checks nothing.
SectionType placeholder(int index) { return SectionType{SECTION_TYPE_NAMES[index]}; }
struct TableInit {
    TableInit() {
        for (int i = 0; i < SECTION_TYPE_COUNT; i++) SectionTypeTable[i] = placeholder(i);
    }
};
}  // namespace

SectionType SectionTypeTable[SECTION_TYPE_COUNT];
static TableInit table_init;

void section_types_assemble(const SectionType* const (&descriptors)[SECTION_TYPE_COUNT]) {
    for (int i = 0; i < SECTION_TYPE_COUNT; i++) {
        SectionTypeTable[i] = descriptors[i] ? *descriptors[i] : placeholder(i);
        SectionTypeTable[i].name = SECTION_TYPE_NAMES[i];
    }
}

bool section_type_is_placeholder(int index) {
    if (index < 0 || index >= SECTION_TYPE_COUNT) return false;
    const SectionType& t = SectionTypeTable[index];
    return !t.preload && !t.load && !t.init && !t.exec && !t.end;
}
