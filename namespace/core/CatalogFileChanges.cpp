/*
 * Replays the difference between two loads of the catalogue onto a third document.
 * ReplayCatalogChanges starts ReplayFolder at the folders elements. At each level ChildList
 * indexes the children of the earlier load, the later load and the target by KeyOf, and the walk
 * descends into folders whose markup differs. The target's folders are reached through
 * TargetFolder callbacks, so a missing one is made (by a shallow CopyInto) only when something
 * below it must be written. KeepCatalogFiles instead walks given file paths, copying each file and
 * its missing folders from the later load.
 */
#include "CatalogFileChanges.h"
#include "CatalogAccessors.h"

#include <functional>
#include <map>
#include <string>

namespace
{
const char kFoldersXPath[] = "/parcelane/folders";

// "folder:<name>" or "file:<name>"; empty for anything else.
std::string KeyOf(IXMLDOMNode* pNode)
{
    // Example: <folder name="Docs"> gives "folder:Docs". An element without a name attribute, a
    // text node or a comment gives an empty key, which ChildList skips.
    IXMLDOMNodePtr node(pNode);
    if (node->GetnodeType() != NODE_ELEMENT)
        return std::string();
    CString strKind = CCatalogDocument::FromDom(node->GetnodeName());
    CString strName;
    if ((strKind != "folder" && strKind != "file") || !CCatalogDocument::GetAttribute(node, "name", strName))
        return std::string();
    return std::string(strKind + ":" + strName);
}

BOOL IsFolderKey(const std::string& strKey)
{
    return strKey.compare(0, 7, "folder:") == 0;
}

// The element children with a key, in document order, the first of each key.
struct ChildList
{
    std::vector<std::pair<std::string, IXMLDOMNodePtr>> ordered;
    std::map<std::string, IXMLDOMNodePtr> byKey;

    void Read(IXMLDOMNode* pParent)
    {
        // A null parent leaves both lists empty; this is how a base without a folders element
        // counts as empty.
        if (!pParent)
            return;
        IXMLDOMNodeListPtr children = IXMLDOMNodePtr(pParent)->GetchildNodes();
        long nChildren = children ? children->Getlength() : 0;
        for (long i = 0; i < nChildren; ++i)
        {
            IXMLDOMNodePtr child = children->Getitem(i);
            std::string strKey = KeyOf(child);
            // A repeated key keeps its first element, so later duplicates are never matched,
            // copied or removed.
            if (strKey.empty() || byKey.count(strKey))
                continue;
            byKey[strKey] = child;
            ordered.push_back(std::make_pair(strKey, child));
        }
    }
    IXMLDOMNodePtr Find(const std::string& strKey) const
    {
        std::map<std::string, IXMLDOMNodePtr>::const_iterator it = byKey.find(strKey);
        return it == byKey.end() ? IXMLDOMNodePtr() : it->second;
    }
};

std::map<std::string, CString> Attributes(IXMLDOMNode* pNode)
{
    std::map<std::string, CString> values;
    IXMLDOMNamedNodeMapPtr attributes = IXMLDOMNodePtr(pNode)->Getattributes();
    long nAttributes = attributes ? attributes->Getlength() : 0;
    for (long i = 0; i < nAttributes; ++i)
    {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        values[std::string(CCatalogDocument::FromDom(attribute->GetnodeName()))] =
            CCatalogDocument::FromDom(attribute->Gettext());
    }
    return values;
}

BOOL SameText(IXMLDOMNode* pOne, IXMLDOMNode* pOther)
{
    // Compares the serialized markup of both subtrees, so any difference anywhere below
    // (attributes, order, text) makes them unequal.
    return CCatalogDocument::FromDom(IXMLDOMNodePtr(pOne)->Getxml()) ==
           CCatalogDocument::FromDom(IXMLDOMNodePtr(pOther)->Getxml());
}

// A copy of the element with its attributes, and with bDeep its element
// children below it, appended to the target's parent.
IXMLDOMNodePtr CopyInto(CCatalogDocument& target, IXMLDOMNode* pSource, IXMLDOMNode* pParent, BOOL bDeep)
{
    IXMLDOMNodePtr source(pSource);
    IXMLDOMElementPtr copy = target.CreateElement(CCatalogDocument::FromDom(source->GetnodeName()));
    IXMLDOMNamedNodeMapPtr attributes = source->Getattributes();
    long nAttributes = attributes ? attributes->Getlength() : 0;
    for (long i = 0; i < nAttributes; ++i)
    {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        target.AppendAttribute(copy, CCatalogDocument::FromDom(attribute->GetnodeName()),
                               CCatalogDocument::FromDom(attribute->Gettext()));
    }
    IXMLDOMNodePtr(pParent)->appendChild(copy);
    // Attributes are set before the copy is attached. Only element children are copied, and
    // without bDeep a folder comes over empty, leaving it to the walk to decide which children
    // follow.
    if (bDeep)
    {
        IXMLDOMNodeListPtr children = source->GetchildNodes();
        long nChildren = children ? children->Getlength() : 0;
        for (long i = 0; i < nChildren; ++i)
        {
            IXMLDOMNodePtr child = children->Getitem(i);
            if (child->GetnodeType() == NODE_ELEMENT)
                CopyInto(target, child, copy, TRUE);
        }
    }
    return IXMLDOMNodePtr(copy);
}

void ReplayAttributes(CCatalogDocument& target, IXMLDOMNode* pBase, IXMLDOMNode* pCurrent, IXMLDOMNode* pTarget)
{
    std::map<std::string, CString> before = Attributes(pBase);
    std::map<std::string, CString> after = Attributes(pCurrent);
    // Example: base url=a, current url=b and target url=x end with url=b. An attribute equal in
    // both loads keeps the target's value, and one new in the current load is replaced or
    // appended.
    for (const auto& value : after)
    {
        std::map<std::string, CString>::const_iterator was = before.find(value.first);
        if (was != before.end() && was->second == value.second)
            continue;
        if (!CCatalogDocument::ReplaceAttribute(pTarget, value.first.c_str(), value.second))
            target.AppendAttribute(pTarget, value.first.c_str(), value.second);
    }
    // An attribute the current load dropped is removed from the target, even one the target set
    // itself.
    for (const auto& value : before)
    {
        if (!after.count(value.first))
        {
            IXMLDOMElementPtr element(pTarget);
            if (element)
                element->removeAttribute(CCatalogDocument::ToDom(value.first.c_str()));
        }
    }
}

// Whether what the file's cache copy was taken from was recorded anew.
BOOL ServerBaseChanged(IXMLDOMNode* pBase, IXMLDOMNode* pCurrent)
{
    CString strTime, strSize, strWasTime, strWasSize;
    // FALSE when the later load lacks either server attribute; TRUE when the earlier one lacks
    // either or either value differs.
    if (!CCatalogDocument::GetAttribute(pCurrent, NSF_CACHED_SERVER_TIME, strTime) ||
        !CCatalogDocument::GetAttribute(pCurrent, NSF_CACHED_SERVER_SIZE, strSize))
        return FALSE;
    return !CCatalogDocument::GetAttribute(pBase, NSF_CACHED_SERVER_TIME, strWasTime) ||
           !CCatalogDocument::GetAttribute(pBase, NSF_CACHED_SERVER_SIZE, strWasSize) || strWasTime != strTime ||
           strWasSize != strSize;
}

// The target's element for a folder of the walk: bMake creates it (and the
// folders above it) when it is missing.
typedef std::function<IXMLDOMNodePtr(BOOL bMake)> TargetFolder;

void ReplayFolder(CCatalogDocument& target, IXMLDOMNode* pBase, IXMLDOMNode* pCurrent, const TargetFolder& folder)
{
    ChildList base, current, mine;
    base.Read(pBase);
    current.Read(pCurrent);
    // Looked up without making it: a target lacking this folder gets it only when a change below
    // needs it.
    IXMLDOMNodePtr targetFolder = folder(FALSE);
    mine.Read(targetFolder);

    for (const auto& child : current.ordered)
    {
        const std::string& strKey = child.first;
        IXMLDOMNodePtr was = base.Find(strKey);
        if (!was)
        {
            // New since the earlier load.
            if (mine.Find(strKey))
                continue;
            // The copy is recorded in mine so that later keys and the removal loop see the
            // target's element.
            targetFolder = folder(TRUE);
            if (targetFolder)
                mine.byKey[strKey] = CopyInto(target, child.second, targetFolder, TRUE);
            continue;
        }
        // Equal markup means nothing changed anywhere below either, so the whole subtree is
        // skipped.
        if (SameText(was, child.second))
            continue;
        // The item existed before, so only its attribute changes are carried over. A file the
        // target lacks is copied only when its server time or size were recorded anew.
        IXMLDOMNodePtr ours = mine.Find(strKey);
        if (ours)
            ReplayAttributes(target, was, child.second, ours);
        else if (!IsFolderKey(strKey) && ServerBaseChanged(was, child.second))
        {
            // An upload stored the file after the walk listed its folder:
            // the server holds it though the walk did not see it.
            targetFolder = folder(TRUE);
            if (targetFolder)
                mine.byKey[strKey] = CopyInto(target, child.second, targetFolder, TRUE);
        }
        // A changed folder is walked into whether or not the target has it; a new folder was
        // copied whole above and never reaches here.
        if (!IsFolderKey(strKey))
            continue;
        IXMLDOMNodePtr source = child.second;
        // The callback captures this iteration's locals by reference and is called only during
        // this recursive call, while they still live. It makes this folder shallowly under a
        // parent that is itself made through the enclosing callback.
        ReplayFolder(target, was, child.second, [&](BOOL bMake) -> IXMLDOMNodePtr {
            IXMLDOMNodePtr existing = mine.Find(strKey);
            if (existing || !bMake)
                return existing;
            IXMLDOMNodePtr parent = folder(TRUE);
            if (!parent)
                return IXMLDOMNodePtr();
            IXMLDOMNodePtr made = CopyInto(target, source, parent, FALSE);
            mine.byKey[strKey] = made;
            return made;
        });
    }

    // Gone since the earlier load.
    for (const auto& child : base.ordered)
    {
        // An item still in the later load stays; one that is gone is removed from the target if
        // the target has it, with everything the target holds below it.
        if (current.Find(child.first))
            continue;
        IXMLDOMNodePtr ours = mine.Find(child.first);
        if (!ours)
            continue;
        IXMLDOMNodePtr parent = ours->GetparentNode();
        if (parent)
            parent->removeChild(ours);
        mine.byKey.erase(child.first);
    }
}
} // namespace

void ReplayCatalogChanges(CCatalogDocument& base, CCatalogDocument& current, CCatalogDocument& target)
{
    IXMLDOMNodePtr currentFolders = current.SelectFirst(kFoldersXPath);
    IXMLDOMNodePtr targetFolders = target.SelectFirst(kFoldersXPath);
    // Without a folders element in the later load or in the target there is nothing to replay
    // onto.
    if (!currentFolders || !targetFolders)
        return;
    IXMLDOMNodePtr baseFolders = base.SelectFirst(kFoldersXPath);
    // Equal folders trees in both loads mean nothing changed, so the target is left as it is.
    if (baseFolders && SameText(baseFolders, currentFolders))
        return;
    ReplayFolder(target, baseFolders, currentFolders, [&](BOOL) { return targetFolders; });
}

void KeepCatalogFiles(CCatalogDocument& current, CCatalogDocument& target, const std::vector<CString>& vecRelative)
{
    IXMLDOMNodePtr currentFolders = current.SelectFirst(kFoldersXPath);
    IXMLDOMNodePtr targetFolders = target.SelectFirst(kFoldersXPath);
    if (!currentFolders || !targetFolders)
        return;
    for (const CString& strRelative : vecRelative)
    {
        // The chain of elements in the current document, folders first.
        std::vector<IXMLDOMNodePtr> chain;
        IXMLDOMNodePtr node = currentFolders;
        // Example: Docs\a.txt looks up folder:Docs under folders, then file:a.txt under it. A
        // missing step breaks out with node null, and the path is skipped.
        int nStart = 0;
        for (;;)
        {
            int nSlash = strRelative.Find('\\', nStart);
            BOOL bLast = nSlash < 0;
            CString strName = bLast ? strRelative.Mid(nStart) : strRelative.Mid(nStart, nSlash - nStart);
            ChildList children;
            children.Read(node);
            node = children.Find(std::string(CString(bLast ? "file:" : "folder:") + strName));
            if (!node)
                break;
            chain.push_back(node);
            if (bLast)
                break;
            nStart = nSlash + 1;
        }
        if (!node)
            continue;

        // The same chain in the target, made where it is missing.
        IXMLDOMNodePtr parent = targetFolders;
        for (size_t i = 0; i < chain.size(); ++i)
        {
            ChildList children;
            children.Read(parent);
            IXMLDOMNodePtr ours = children.Find(KeyOf(chain[i]));
            // The target's own element at each step is kept as it is. A missing folder is copied
            // without children, and the last element, the file, is copied with its element
            // children.
            parent = ours ? ours : CopyInto(target, chain[i], parent, i + 1 == chain.size());
        }
    }
}
