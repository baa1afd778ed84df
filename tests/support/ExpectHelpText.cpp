/*
 * Checks one command's help text twice, through the ANSI request and the wide request. Each buffer
 * is one slot longer than the size given and filled with 'x', so a write past size shows up.
 */
#include "ExpectHelpText.h"

#include "WinTest.h"

#include <string.h>

#include <string>
#include <vector>

void ExpectHelpText(IContextMenu* menu, UINT_PTR offset, UINT size, const char* expected)
{
    SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << size << " characters");
    std::vector<char> ansi(size + 1, 'x');
    EXPECT_EQ(S_OK, menu->GetCommandString(offset, GCS_HELPTEXTA, NULL, ansi.data(), size));
    // The extra slot must still hold 'x'. With size 8, for example, index 8 must stay untouched.
    EXPECT_EQ('x', ansi[size]);
    EXPECT_LT(strnlen(ansi.data(), size), size) << "not terminated inside the buffer";
    EXPECT_EQ(expected, std::string(ansi.data(), strnlen(ansi.data(), size)));

    std::vector<WCHAR> wide(size + 1, L'x');
    EXPECT_EQ(S_OK, menu->GetCommandString(offset, GCS_HELPTEXTW, NULL, (LPSTR)wide.data(), size));
    EXPECT_EQ((WCHAR)L'x', wide[size]);
    UINT length = 0;
    while (length < size && wide[length])
        ++length;
    EXPECT_LT(length, size) << "not terminated inside the buffer";
    char back[1024] = "";
    // The wide text is turned back into ANSI so that both reads are compared with the same
    // expected string.
    WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)length, back, sizeof back - 1, NULL, NULL);
    EXPECT_EQ(expected, std::string(back));
}
