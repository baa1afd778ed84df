/*
 * Allocates, frees and replaces the records' owned texts with new[] and delete[], so FreeText
 * takes only CopyText results or null.
 */
#include "TextCopy.h"

#include <cstring>
#include <new>

char* CopyText(const char* text)
{
    size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void FreeText(const char* text)
{
    delete[] text;
}

void SetRecordText(char*& field, const char* text)
{
    char* copy = CopyText(text != nullptr ? text : "");
    FreeText(field);
    field = copy;
}
