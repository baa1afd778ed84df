// The two kinds of catalogue items: a "folder" element or a "file" element.
// Item IDs carry the kind as a 4-byte number.
#pragma once

enum NSFItemKind
{
    NSF_ITEM_FOLDER = 1,
    NSF_ITEM_FILE = 2
};
