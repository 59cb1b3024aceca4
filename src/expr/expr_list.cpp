// Named lists of functions, variables and constants.
//
// A list is an open-addressing hash table of pointers to entries; each entry is
// allocated on its own and never moves or goes away while the list exists, so
// the address of its value stays valid (parsed trees and the engine's input
// slots keep it). Lookups are exact and case-sensitive. Nothing throws: every
// allocation is std::nothrow and its failure is code 1.
#include <cstdlib>
#include <cstring>
#include <new>

#include "expr/expr_internal.h"

namespace {

uint32_t name_hash(const char* name, size_t length) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(name[i]);
        h *= 16777619u;
    }
    return h;
}

// Slot index holding `name`, or of the empty slot where it would go.
uint32_t find_slot(const ExprList* list, const char* name, size_t length, uint32_t hash) {
    uint32_t mask = list->capacity - 1;
    uint32_t i = hash & mask;
    while (ExprListEntry* e = list->slots[i]) {
        if (e->hash == hash && strncmp(e->name, name, length) == 0 && e->name[length] == 0) return i;
        i = (i + 1) & mask;
    }
    return i;
}

ExprListEntry* find_entry(const ExprList* list, const char* name) {
    if (!list->capacity) return nullptr;
    size_t length = strlen(name);
    return list->slots[find_slot(list, name, length, name_hash(name, length))];
}

bool grow(ExprList* list) {
    uint32_t capacity = list->capacity ? list->capacity * 2 : 16;
    ExprListEntry** slots = new (std::nothrow) ExprListEntry*[capacity]();
    if (!slots) return false;
    ExprList bigger;
    bigger.slots = slots;
    bigger.capacity = capacity;
    for (uint32_t i = 0; i < list->capacity; ++i) {
        ExprListEntry* e = list->slots[i];
        if (!e) continue;
        size_t length = strlen(e->name);
        slots[find_slot(&bigger, e->name, length, e->hash)] = e;
    }
    delete[] list->slots;
    list->slots = slots;
    list->capacity = capacity;
    return true;
}

// The entry of `name`, created (value 0, no routine) when absent.
int find_or_add(ExprList* list, const char* name, ExprListEntry** out) {
    size_t length = strlen(name);
    if (!expr_valid_name(name, length)) return EXPR_NO_MEMORY;
    uint32_t hash = name_hash(name, length);
    if (list->capacity) {
        uint32_t i = find_slot(list, name, length, hash);
        if (list->slots[i]) {
            *out = list->slots[i];
            return EXPR_OK;
        }
    }
    // Keep the table at most half full so probes stay short.
    if ((list->count + 1) * 2 > list->capacity && !grow(list)) return EXPR_NO_MEMORY;
    ExprListEntry* e = new (std::nothrow) ExprListEntry();
    char* copy = new (std::nothrow) char[length + 1];
    if (!e || !copy) {
        delete e;
        delete[] copy;
        return EXPR_NO_MEMORY;
    }
    memcpy(copy, name, length + 1);
    e->name = copy;
    e->hash = hash;
    list->slots[find_slot(list, name, length, hash)] = e;
    list->count++;
    *out = e;
    return EXPR_OK;
}

template <class List>
int list_create(List** list) {
    if (!list) return EXPR_MISSING;
    *list = new (std::nothrow) List();
    return *list ? EXPR_OK : EXPR_NO_MEMORY;
}

template <class List>
int list_free(List* list) {
    if (!list) return EXPR_OK;
    for (uint32_t i = 0; i < list->capacity; ++i) {
        if (ExprListEntry* e = list->slots[i]) {
            delete[] e->name;
            delete e;
        }
    }
    delete[] list->slots;
    delete list;
    return EXPR_OK;
}

}  // namespace

bool expr_valid_name(const char* name, size_t length) {
    if (length == 0 || length > static_cast<size_t>(EXPR_NAME_MAX)) return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

int exprlist_create(FunctionList** list) { return list_create(list); }
int exprlist_create(VariableList** list) { return list_create(list); }
int exprlist_create(ConstantList** list) { return list_create(list); }
int exprlist_free(FunctionList* list) { return list_free(list); }
int exprlist_free(VariableList* list) { return list_free(list); }
int exprlist_free(ConstantList* list) { return list_free(list); }

int funclist_add(FunctionList* list, const char* name, ExprRoutine routine, int min_args,
                 int max_args, int min_refs, int max_refs) {
    if (!list || !name || !routine) return EXPR_MISSING;
    ExprListEntry* e = nullptr;
    int code = find_or_add(list, name, &e);
    if (code) return code;
    e->routine = routine;
    e->min_args = min_args;
    e->max_args = max_args;
    e->min_refs = min_refs;
    e->max_refs = max_refs;
    return EXPR_OK;
}

int funclist_find(const FunctionList* list, const char* name, ExprRoutine* routine, int* min_args,
                  int* max_args, int* min_refs, int* max_refs) {
    if (!list || !name) return EXPR_MISSING;
    const ExprListEntry* e = find_entry(list, name);
    if (!e) return EXPR_NOT_FOUND;
    if (routine) *routine = e->routine;
    if (min_args) *min_args = e->min_args;
    if (max_args) *max_args = e->max_args;
    if (min_refs) *min_refs = e->min_refs;
    if (max_refs) *max_refs = e->max_refs;
    return EXPR_OK;
}

int valuelist_set(ValueList* list, const char* name, double value) {
    if (!list || !name) return EXPR_MISSING;
    ExprListEntry* e = nullptr;
    int code = find_or_add(list, name, &e);
    if (code) return code;
    e->value = value;
    return EXPR_OK;
}

int valuelist_get(const ValueList* list, const char* name, double* value) {
    if (!list || !name || !value) return EXPR_MISSING;
    const ExprListEntry* e = find_entry(list, name);
    if (!e) return EXPR_NOT_FOUND;
    *value = e->value;
    return EXPR_OK;
}

int valuelist_slot(ValueList* list, const char* name, double** address) {
    if (!list || !name || !address) return EXPR_MISSING;
    ExprListEntry* e = find_entry(list, name);
    *address = e ? &e->value : nullptr;
    return e ? EXPR_OK : EXPR_NOT_FOUND;
}

// Used by the parser: the live value of a variable, created with 0 when new.
int expr_variable_slot(VariableList* list, const char* name, double** address) {
    ExprListEntry* e = nullptr;
    int code = find_or_add(list, name, &e);
    if (code) return code;
    *address = &e->value;
    return EXPR_OK;
}
