/*
 * Matches a file name against a DOS wildcard in two steps. Compile turns the pattern into a list
 * of elements, and the character after each pattern character decides its token. MatchDosWildcard
 * then runs those elements over the name as a set of reachable positions. Pattern literals and
 * name characters are both folded with the system's upper-casing before they are compared.
 */
#include "DosWildcard.h"

#include <string.h>

#include <vector>

namespace
{
enum Token
{
    LITERAL,
    ANY_RUN,    // "*"
    RUN_TO_DOT, // "*" before "."
    ONE_OR_END, // "?"
    DOT_OR_END  // "." before "?", "*" or at the end
};

struct Element
{
    Token token;
    char ch;
};

char Fold(char ch)
{
    char folded[2] = {ch, '\0'};
    CharUpperBuffA(folded, 1);
    return folded[0];
}

std::vector<Element> Compile(const char* pszPattern)
{
    std::vector<Element> elements;
    // Only the exact text "*.*" is special: it becomes a lone run, so names without a dot match
    // too.
    if (strcmp(pszPattern, "*.*") == 0)
    {
        elements.push_back(Element{ANY_RUN, 0});
        return elements;
    }
    // In "*." the star becomes RUN_TO_DOT and the dot becomes DOT_OR_END, so the pattern matches
    // "abc" but not "a.b".
    for (const char* p = pszPattern; *p; p++)
    {
        char next = p[1];
        if (*p == '*')
            elements.push_back(Element{next == '.' ? RUN_TO_DOT : ANY_RUN, 0});
        else if (*p == '?')
            elements.push_back(Element{ONE_OR_END, 0});
        else if (*p == '.' && (next == '?' || next == '*' || next == '\0'))
            elements.push_back(Element{DOT_OR_END, 0});
        else
            elements.push_back(Element{LITERAL, Fold(*p)});
    }
    return elements;
}
} // namespace

BOOL MatchDosWildcard(LPCSTR pszPattern, LPCSTR pszName)
{
    if (pszPattern == NULL || pszName == NULL)
        return FALSE;

    const std::vector<Element> pattern = Compile(pszPattern);
    const size_t nName = strlen(pszName);
    const char* pszLastDot = strrchr(pszName, '.');
    // When the name has no dot, the last-dot position is the name's length, so RUN_TO_DOT may then
    // run to the end.
    const size_t nLastDot = pszLastDot ? (size_t)(pszLastDot - pszName) : nName;

    // reach[j]: the elements so far can match exactly the first j characters.
    std::vector<char> reach(nName + 1, 0), next(nName + 1, 0);
    reach[0] = 1;
    for (const Element& element : pattern)
    {
        std::fill(next.begin(), next.end(), 0);
        for (size_t j = 0; j <= nName; j++)
        {
            if (!reach[j])
                continue;
            switch (element.token)
            {
            case LITERAL:
                if (j < nName && Fold(pszName[j]) == element.ch)
                    next[j + 1] = 1;
                break;
            case ANY_RUN:
                for (size_t k = j; k <= nName; k++)
                    next[k] = 1;
                break;
            case RUN_TO_DOT:
                // May run up to the last dot, never across it.
                next[j] = 1;
                for (size_t k = j + 1; k <= nLastDot; k++)
                    next[k] = 1;
                break;
            // For "ab?" against "ab", only position 2 is reachable after the two literals; it is
            // the end, so it stays reachable and the name matches.
            case ONE_OR_END:
                if (j == nName || pszName[j] == '.')
                    next[j] = 1;
                else
                    next[j + 1] = 1;
                break;
            case DOT_OR_END:
                // At any character other than a dot nothing is set, so that position drops out.
                if (j == nName)
                    next[j] = 1;
                else if (pszName[j] == '.')
                    next[j + 1] = 1;
                break;
            }
        }
        reach.swap(next);
    }
    // A match needs the whole name consumed by the last element.
    return reach[nName] != 0;
}
