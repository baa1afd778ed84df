// The drop target (effect rule, acceptance, highlighting in a view's list,
// the drop's dispatch and refresh) and the drop source.
#include "DragDropTest.h"

#include "CDropSource.h"
#include "CDropTarget.h"
#include "CNSFShellFolder.h"
#include "ViewCommands.h"

#include <commctrl.h>

namespace
{
// Inputs to CDropTarget::ChooseEffect and the effect it must return.
struct EffectCase
{
    BOOL bLoggedIn;
    BOOL bAccept;
    DWORD grfKeyState;
    DWORD dwAllowed;
    DWORD dwExpected;
};

const DWORD kCopyMove = DROPEFFECT_COPY | DROPEFFECT_MOVE;

// The table's rules: logged out or not accepted gives NONE whatever the keys. With copy and move
// both allowed, Ctrl picks copy and anything else, Shift included, picks move. With only one of
// them allowed, that one wins regardless of Ctrl. With neither allowed, whether LINK or NONE, the
// result is COPY.
const EffectCase kEffectCases[] = {
    {FALSE, TRUE, 0, kCopyMove, DROPEFFECT_NONE},
    {FALSE, TRUE, MK_CONTROL, DROPEFFECT_COPY, DROPEFFECT_NONE},
    {TRUE, FALSE, 0, kCopyMove, DROPEFFECT_NONE},
    {TRUE, FALSE, MK_CONTROL, kCopyMove, DROPEFFECT_NONE},
    {TRUE, TRUE, MK_CONTROL, kCopyMove, DROPEFFECT_COPY},
    {TRUE, TRUE, 0, kCopyMove, DROPEFFECT_MOVE},
    {TRUE, TRUE, MK_SHIFT | MK_LBUTTON, kCopyMove, DROPEFFECT_MOVE},
    {TRUE, TRUE, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
    {TRUE, TRUE, MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
    {TRUE, TRUE, 0, DROPEFFECT_LINK, DROPEFFECT_COPY},
    {TRUE, TRUE, MK_CONTROL, DROPEFFECT_LINK, DROPEFFECT_COPY},
    {TRUE, TRUE, 0, DROPEFFECT_NONE, DROPEFFECT_COPY},
    {TRUE, TRUE, MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
    {TRUE, TRUE, 0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
};

class DropTargetTest : public DragDropTest
{
protected:
    // Builds the ID of the Docs folder, keeps it in m_owned, and registers it as m_pFolder's item
    // ID in m_calls, so the drops below are expected under Docs or Docs\\Sub.
    void SetUp() override
    {
        DragDropTest::SetUp();
        m_pidlFolder = FolderPath({"Docs"});
        m_owned.push_back(m_pidlFolder);
        m_calls.m_itemIds[m_pFolder] = m_pidlFolder;
    }

    // A NULL owner is used where no view window is involved.
    IDropTarget* MakeTarget(HWND hwndOwner)
    {
        IDropTarget* pTarget = nullptr;
        EXPECT_EQ(S_OK, CDropTarget::Create(m_pFolder, hwndOwner, &pTarget));
        return pTarget;
    }
    // Casts back to the concrete class so tests can read its members.
    static CDropTarget* Object(IDropTarget* pTarget) { return static_cast<CDropTarget*>(pTarget); }

    LPITEMIDLIST m_pidlFolder = nullptr;
    // Data offering only CF_HDROP, which DragEnter accepts.
    TestDataObject m_files{TestDataObject::kStack, {CF_HDROP}};
};

TEST(DropEffectRule, TableOfKeysAllowedEffectsLoginAndAcceptance)
{
    for (const EffectCase& c : kEffectCases)
        EXPECT_EQ(c.dwExpected, CDropTarget::ChooseEffect(c.bLoggedIn, c.bAccept, c.grfKeyState, c.dwAllowed))
            << "logged in " << c.bLoggedIn << " accept " << c.bAccept << " keys " << c.grfKeyState << " allowed "
            << c.dwAllowed;
}

TEST_F(DropTargetTest, DragEnterTakesFilesOrDescriptorsAndRefusesOtherData)
{
    struct Case
    {
        std::vector<UINT> formats;
        bool bLoggedIn;
        DWORD dwExpected;
    } cases[] = {
        {{CF_HDROP}, true, DROPEFFECT_MOVE},
        {{g_cfFileGroupDescriptor}, true, DROPEFFECT_MOVE},
        {{CF_HDROP, g_cfFileGroupDescriptor}, true, DROPEFFECT_MOVE},
        {{CF_TEXT, g_cfFileContents}, true, DROPEFFECT_NONE},
        {{}, true, DROPEFFECT_NONE},
        {{CF_HDROP}, false, DROPEFFECT_NONE},
    };
    IDropTarget* pTarget = MakeTarget(NULL);
    POINTL pt = {0, 0};
    for (const Case& c : cases)
    {
        app.m_bLoggedIn = c.bLoggedIn;
        TestDataObject data(TestDataObject::kStack, c.formats);
        DWORD dwEffect = kCopyMove;
        EXPECT_EQ(S_OK, pTarget->DragEnter(&data, 0, pt, &dwEffect));
        EXPECT_EQ(c.dwExpected, dwEffect) << c.formats.size() << " formats, logged in " << c.bLoggedIn;
        // The acceptance holds through the drag.
        dwEffect = kCopyMove;
        // With Ctrl held and copy and move both allowed, an accepted drag turns to COPY; a refused
        // one stays NONE.
        EXPECT_EQ(S_OK, pTarget->DragOver(MK_CONTROL, pt, &dwEffect));
        EXPECT_EQ(c.dwExpected == DROPEFFECT_NONE ? DROPEFFECT_NONE : DROPEFFECT_COPY, dwEffect);
    }
    DWORD dwEffect = kCopyMove;
    // NULL data is answered with S_OK and NONE, while a NULL effect pointer is refused with
    // E_INVALIDARG.
    EXPECT_EQ(S_OK, pTarget->DragEnter(NULL, 0, pt, &dwEffect));
    EXPECT_EQ(DROPEFFECT_NONE, dwEffect);
    EXPECT_EQ(E_INVALIDARG, pTarget->DragEnter(&m_files, 0, pt, NULL));
    pTarget->Release();
}

TEST_F(DropTargetTest, DragOverHighlightsOnlyTheFolderItemUnderTheCursor)
{
    CFakeViewWindow view;
    int nFolder = view.AddItem(Item(NSF_ITEM_FOLDER, "Sub"), "Sub");
    int nFile = view.AddItem(Item(NSF_ITEM_FILE, "a.txt"), "a.txt");
    int nOther = view.AddItem(Item(NSF_ITEM_FOLDER, "Other"), "Other");
    IDropTarget* pTarget = MakeTarget(view.Window());
    CDropTarget* pObject = Object(pTarget);

    DWORD dwEffect = kCopyMove;
    ASSERT_EQ(S_OK, pTarget->DragEnter(&m_files, 0, view.ItemPoint(nFolder), &dwEffect));
    EXPECT_FALSE(view.IsHighlighted(nFolder)) << "no highlight before the first DragOver";

    dwEffect = kCopyMove;
    EXPECT_EQ(S_OK, pTarget->DragOver(0, view.ItemPoint(nFolder), &dwEffect));
    EXPECT_EQ(DROPEFFECT_MOVE, dwEffect);
    EXPECT_TRUE(view.IsHighlighted(nFolder));
    EXPECT_FALSE(view.IsHighlighted(nFile));
    EXPECT_TRUE(pObject->m_bOverFolder);
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nFolder;
    SendMessageA(view.List(), LVM_GETITEMA, 0, (LPARAM)&item);
    // The highlighted ID is the very pointer stored in the list item's lParam.
    EXPECT_EQ((LPITEMIDLIST)item.lParam, pObject->m_pidlHighlighted) << "the list item's own ID";

    // Moving on to another folder leaves only that one highlighted.
    EXPECT_EQ(S_OK, pTarget->DragOver(0, view.ItemPoint(nOther), &dwEffect));
    EXPECT_FALSE(view.IsHighlighted(nFolder));
    EXPECT_TRUE(view.IsHighlighted(nOther));

    struct Case
    {
        const char* what;
        POINTL pt;
    } nowhere[] = {{"a file item", view.ItemPoint(nFile)}, {"empty space", view.EmptyPoint()}};
    for (const Case& c : nowhere)
    {
        EXPECT_EQ(S_OK, pTarget->DragOver(0, c.pt, &dwEffect));
        for (int n : {nFolder, nFile, nOther})
            EXPECT_FALSE(view.IsHighlighted(n)) << c.what;
        EXPECT_FALSE(pObject->m_bOverFolder) << c.what;
    }

    EXPECT_EQ(S_OK, pTarget->DragOver(0, view.ItemPoint(nFolder), &dwEffect));
    // DragLeave must clear the highlight, the remembered ID and the acceptance without dropping
    // anything.
    EXPECT_EQ(S_OK, pTarget->DragLeave());
    EXPECT_FALSE(view.IsHighlighted(nFolder));
    EXPECT_FALSE(pObject->m_bOverFolder);
    EXPECT_EQ(NULL, pObject->m_pidlHighlighted);
    EXPECT_FALSE(pObject->m_bAccept);
    EXPECT_TRUE(m_calls.m_drops.empty());
    pTarget->Release();
}

TEST_F(DropTargetTest, DropGoesIntoTheHighlightedFolderOrThisOneAndReportsNoEffect)
{
    CFakeViewWindow view;
    int nFolder = view.AddItem(Item(NSF_ITEM_FOLDER, "Sub"), "Sub");
    int nFile = view.AddItem(Item(NSF_ITEM_FILE, "a.txt"), "a.txt");
    IDropTarget* pTarget = MakeTarget(view.Window());

    struct Case
    {
        int nOver;
        DWORD grfKeyState;
        const char* target;
        DWORD dwEffect;
    } cases[] = {
        {nFolder, 0, "Docs\\Sub", DROPEFFECT_MOVE},
        {nFile, MK_CONTROL, "Docs", DROPEFFECT_COPY},
        {-1, 0, "Docs", DROPEFFECT_MOVE},
    };
    for (const Case& c : cases)
    {
        m_calls.m_drops.clear();
        view.m_commands.clear();
        POINTL pt = c.nOver >= 0 ? view.ItemPoint(c.nOver) : view.EmptyPoint();
        DWORD dwEffect = kCopyMove;
        ASSERT_EQ(S_OK, pTarget->DragEnter(&m_files, c.grfKeyState, pt, &dwEffect));
        ASSERT_EQ(S_OK, pTarget->DragOver(c.grfKeyState, pt, &dwEffect));
        dwEffect = kCopyMove;
        EXPECT_EQ(S_OK, pTarget->Drop(&m_files, c.grfKeyState, pt, &dwEffect));
        EXPECT_EQ(DROPEFFECT_NONE, dwEffect) << "the source never deletes after a drop here";
        ASSERT_EQ(1u, m_calls.m_drops.size()) << c.target;
        EXPECT_EQ(c.target, m_calls.m_drops[0].target);
        EXPECT_EQ(c.dwEffect, m_calls.m_drops[0].dwEffect);
        EXPECT_EQ(static_cast<IDataObject*>(&m_files), m_calls.m_drops[0].pData);
        EXPECT_EQ(std::vector<WPARAM>{IDM_REFRESH}, view.m_commands) << c.target;
    }

    // A drag that is not taken, or one while nobody is logged in, drops
    // nothing.
    TestDataObject text(TestDataObject::kStack, {CF_TEXT});
    for (bool bLoggedIn : {true, false})
    {
        m_calls.m_drops.clear();
        view.m_commands.clear();
        app.m_bLoggedIn = bLoggedIn;
        // Logged in with text data isolates the format refusal; logged out with files isolates the
        // login refusal.
        IDataObject* pData = bLoggedIn ? static_cast<IDataObject*>(&text) : &m_files;
        DWORD dwEffect = kCopyMove;
        pTarget->DragEnter(pData, 0, view.ItemPoint(nFolder), &dwEffect);
        dwEffect = kCopyMove;
        EXPECT_EQ(S_OK, pTarget->Drop(pData, 0, view.ItemPoint(nFolder), &dwEffect));
        EXPECT_EQ(DROPEFFECT_NONE, dwEffect);
        EXPECT_TRUE(m_calls.m_drops.empty());
        EXPECT_TRUE(view.m_commands.empty());
    }
    pTarget->Release();
}

// After the first drop the list is emptied and the second drag gets no DragOver, so the second
// drop must land in Docs rather than in the earlier drag's Sub.
TEST_F(DropTargetTest, DropRightAfterEnterNeverUsesAnEarlierDragsItem)
{
    CFakeViewWindow view;
    int nFolder = view.AddItem(Item(NSF_ITEM_FOLDER, "Sub"), "Sub");
    IDropTarget* pTarget = MakeTarget(view.Window());
    DWORD dwEffect = kCopyMove;
    pTarget->DragEnter(&m_files, 0, view.ItemPoint(nFolder), &dwEffect);
    pTarget->DragOver(0, view.ItemPoint(nFolder), &dwEffect);
    dwEffect = kCopyMove;
    pTarget->Drop(&m_files, 0, view.ItemPoint(nFolder), &dwEffect);
    // The view refreshes and its items (and their IDs) are replaced.
    SendMessageA(view.List(), LVM_DELETEALLITEMS, 0, 0);

    dwEffect = kCopyMove;
    pTarget->DragEnter(&m_files, 0, view.EmptyPoint(), &dwEffect);
    dwEffect = kCopyMove;
    pTarget->Drop(&m_files, 0, view.EmptyPoint(), &dwEffect);
    ASSERT_EQ(2u, m_calls.m_drops.size());
    EXPECT_EQ("Docs\\Sub", m_calls.m_drops[0].target);
    EXPECT_EQ("Docs", m_calls.m_drops[1].target);
    pTarget->Release();
}

TEST_F(DropTargetTest, OwnerThatIsNoViewGetsNoHighlightAndNoRefresh)
{
    // A window of another class name gets no highlight and no refresh, and the drop goes into Docs
    // even over a folder item.
    CFakeViewWindow other("DragDropTestOther");
    int nFolder = other.AddItem(Item(NSF_ITEM_FOLDER, "Sub"), "Sub");
    IDropTarget* pTarget = MakeTarget(other.Window());
    DWORD dwEffect = kCopyMove;
    pTarget->DragEnter(&m_files, 0, other.ItemPoint(nFolder), &dwEffect);
    EXPECT_EQ(S_OK, pTarget->DragOver(0, other.ItemPoint(nFolder), &dwEffect));
    EXPECT_EQ(DROPEFFECT_MOVE, dwEffect);
    EXPECT_FALSE(other.IsHighlighted(nFolder));
    dwEffect = kCopyMove;
    EXPECT_EQ(S_OK, pTarget->Drop(&m_files, 0, other.ItemPoint(nFolder), &dwEffect));
    ASSERT_EQ(1u, m_calls.m_drops.size());
    EXPECT_EQ("Docs", m_calls.m_drops[0].target);
    EXPECT_TRUE(other.m_commands.empty());
    pTarget->Release();
}

TEST_F(DropTargetTest, HoldsItsFolderAndTheModuleWhileItLives)
{
    // The module's lock count must rise by one while the target lives and fall back after its last
    // release.
    LONG nLocks = _Module.GetLockCount();
    IDropTarget* pTarget = MakeTarget(NULL);
    EXPECT_EQ(nLocks + 1, _Module.GetLockCount());
    // The value AddRef returns serves as a probe: 3 while the target holds the folder, and 2 after
    // it is released, counting the test's reference and the probe's.
    ULONG nFolderRefs = m_pFolder->GetUnknown()->AddRef();
    m_pFolder->GetUnknown()->Release();
    EXPECT_EQ(3u, nFolderRefs) << "the test's, the target's and this probe's";

    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(S_OK, pTarget->QueryInterface(IID_IUnknown, (void**)&pUnknown));
    pUnknown->Release();
    IDataObject* pData = nullptr;
    // Only IUnknown and the drop target are answered; IDataObject is refused.
    EXPECT_EQ(E_NOINTERFACE, pTarget->QueryInterface(IID_IDataObject, (void**)&pData));
    EXPECT_EQ(0u, pTarget->Release());
    EXPECT_EQ(nLocks, _Module.GetLockCount());
    EXPECT_EQ(2u, m_pFolder->GetUnknown()->AddRef());
    m_pFolder->GetUnknown()->Release();
}

TEST(DropSourceTest, ContinuesWhileTheButtonIsDownAndEscapeCancels)
{
    IDropSource* pSource = nullptr;
    ASSERT_EQ(S_OK, CDropSource::Create(&pSource));
    struct Case
    {
        BOOL fEscape;
        DWORD grfKeyState;
        HRESULT hr;
    } cases[] = {
        {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},  {TRUE, 0, DRAGDROP_S_CANCEL}, {FALSE, MK_LBUTTON, S_OK},
        {FALSE, MK_LBUTTON | MK_CONTROL, S_OK}, {FALSE, 0, DRAGDROP_S_DROP},  {FALSE, MK_RBUTTON, DRAGDROP_S_DROP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hr, pSource->QueryContinueDrag(c.fEscape, c.grfKeyState)) << c.fEscape << " " << c.grfKeyState;
    // Every effect uses the default cursors.
    for (DWORD dwEffect : {DROPEFFECT_NONE, DROPEFFECT_COPY, DROPEFFECT_MOVE})
        EXPECT_EQ(DRAGDROP_S_USEDEFAULTCURSORS, pSource->GiveFeedback(dwEffect));
    EXPECT_EQ(0u, pSource->Release());
    // A NULL out pointer is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, CDropSource::Create(NULL));
}
} // namespace
