// The shell item of the namespace: 608 bytes, packed, the same layout in
// every build (fixed-width fields, no alignment). An item-ID list is its
// items one after another, closed by a cb of 0 and one more zero byte.
#pragma once

#include "CatalogItemKind.h"

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

// Everything after cb: a snapshot of the item's catalogue element.
struct NSFItemData
{
    int32_t nKind;         // NSFItemKind
    int32_t bLive;         // 0 or 1; always 0 for files
    int32_t bHasPublicUrl; // 0 or 1
    int32_t bSharedToMe;   // 0 or 1
    int32_t nAccessType;   // 2: shared with other users
    int32_t nSize;         // bytes
    int32_t nTime;         // seconds since 1970-01-01 UTC
    char szTypeName[64];   // zero-terminated, zero-filled after
    char szDisplayName[255];
    char szName[259]; // one path component
};

struct NSFItemId
{
    uint16_t cb; // always sizeof(NSFItemId)
    NSFItemData data;
};

#pragma pack(pop)

static_assert(sizeof(NSFItemData) == 606, "NSFItemData is 606 bytes");
static_assert(sizeof(NSFItemId) == 608, "NSFItemId is 608 bytes");
static_assert(offsetof(NSFItemId, data) == 2, "layout");
static_assert(offsetof(NSFItemId, data.nKind) == 2, "layout");
static_assert(offsetof(NSFItemId, data.bLive) == 6, "layout");
static_assert(offsetof(NSFItemId, data.bHasPublicUrl) == 10, "layout");
static_assert(offsetof(NSFItemId, data.bSharedToMe) == 14, "layout");
static_assert(offsetof(NSFItemId, data.nAccessType) == 18, "layout");
static_assert(offsetof(NSFItemId, data.nSize) == 22, "layout");
static_assert(offsetof(NSFItemId, data.nTime) == 26, "layout");
static_assert(offsetof(NSFItemId, data.szTypeName) == 30, "layout");
static_assert(offsetof(NSFItemId, data.szDisplayName) == 94, "layout");
static_assert(offsetof(NSFItemId, data.szName) == 349, "layout");

// The bytes that close a list: a cb of 0 and one more zero byte.
#define NSF_ITEMID_TERMINATOR_SIZE 3
