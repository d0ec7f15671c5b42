#pragma once
// Modules loaded on first use. A module is a shared library of ours that alone links a large Qt library (the
// browser engine, Qt Multimedia, Qt Positioning), so a process maps that library only once a screen asks for what
// it offers, never at start.
// A module talks Qt types only through a plain entry function: it links none of our libraries, which in a
// static build live inside each program.
//
// A module NAME is the file lib<NAME>.so in the build's modules folder, or in a "modules" folder beside the
// program. It stays loaded for the life of the process.
#include <QFunctionPointer>

namespace ol {

// The entry function SYMBOL of module NAME, loading the module on the first call; null when the module or its
// entry is missing (logged with the reason). Main thread.
QFunctionPointer moduleEntry(const char* name, const char* symbol);

// The table that the entry SYMBOL of module NAME, a `const void* SYMBOL(int layout)` answering a T, answers for LAYOUT (the caller
// casts it to its T); null when the module or its entry is missing or the module's table has another layout
// (logged with the reason). Main thread.
const void* moduleTable(const char* name, const char* symbol, int layout);

} // namespace ol
