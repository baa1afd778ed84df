#ifndef PARCCLIENT_TEXTCOPY_H
#define PARCCLIENT_TEXTCOPY_H

// Owned texts of the records, allocated with the library's allocator.

// A copy of text (non-null), or null when memory is exhausted.
char* CopyText(const char* text);
void FreeText(const char* text);

// Replaces a record field with a copy of text; a null text stores an empty
// one. The copy is made before the old text is freed, so text may be the
// field's own value. When memory is exhausted the field becomes null.
void SetRecordText(char*& field, const char* text);

#endif
