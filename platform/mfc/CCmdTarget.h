// Base of everything that receives commands and window messages (threads,
// the application object, windows), with the message maps: a class declares
// DECLARE_MESSAGE_MAP() and lists its handlers between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP. Each entry names the message (or WM_COMMAND with a
// notification code and a range of ids), the signature kind, and the handler;
// the entry macros check the handler's signature at compile time. A class's
// map is searched before its base's.
//
//   BEGIN_MESSAGE_MAP(CLoginDlg, CDialog)
//       ON_BN_CLICKED(IDOK, &CLoginDlg::OnClickedOk)
//       ON_MESSAGE(WM_JOB_DONE, &CLoginDlg::OnJobDone)
//       ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// Handlers are given as &Class::Member. The window-message entries
// (ON_WM_PAINT() and the others) are in CWnd.h.
#pragma once

#include "CObject.h"

#include <windows.h>

#include <string.h>

class CCmdTarget;

typedef void (CCmdTarget::*AFX_PMSG)();

// How a handler is called; one kind per handler signature.
enum AfxSig
{
    AfxSig_end = 0,
    AfxSig_vv,       // void ()                    commands, WM_PAINT, WM_DESTROY...
    AfxSig_vw,       // void (UINT)                command ranges (the id)
    AfxSig_lwl,      // LRESULT (WPARAM, LPARAM)   ON_MESSAGE, ON_REGISTERED_MESSAGE
    AfxSig_is,       // int (LPCREATESTRUCT)       WM_CREATE
    AfxSig_vwii,     // void (UINT, int, int)      WM_SIZE
    AfxSig_vt,       // void (UINT_PTR)            WM_TIMER
    AfxSig_bWww,     // BOOL (CWnd*, UINT, UINT)   WM_SETCURSOR
    AfxSig_vwp,      // void (UINT, CPoint)        mouse buttons and moves
    AfxSig_vW,       // void (CWnd*)               WM_SETFOCUS, WM_KILLFOCUS, WM_CAPTURECHANGED
    AfxSig_vwww,     // void (UINT, UINT, UINT)    WM_KEYDOWN, WM_KEYUP, WM_CHAR
    AfxSig_lp,       // LRESULT (CPoint)           WM_NCHITTEST
    AfxSig_hDWw,     // HBRUSH (CDC*, CWnd*, UINT) WM_CTLCOLOR
    AfxSig_hDw,      // HBRUSH (CDC*, UINT)        reflected WM_CTLCOLOR
    AfxSig_bD,       // BOOL (CDC*)                WM_ERASEBKGND
    AfxSig_vwl,      // void (UINT, LPARAM)        WM_SYSCOMMAND
    AfxSig_vPOS,     // void (WINDOWPOS*)          WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED
    AfxSig_vws,      // void (UINT, LPCSTR)        WM_SETTINGCHANGE
    AfxSig_vbNC,     // void (BOOL, NCCALCSIZE_PARAMS*) WM_NCCALCSIZE
    AfxSig_vbw,      // void (BOOL, UINT)          WM_SHOWWINDOW
    AfxSig_vii,      // void (int, int)            WM_MOVE
    AfxSig_hv,       // HCURSOR ()                 WM_QUERYDRAGICON
    AfxSig_vWp,      // void (CWnd*, CPoint)       WM_CONTEXTMENU
    AfxSig_vNMHDRpl, // void (NMHDR*, LRESULT*)    ON_NOTIFY, ON_NOTIFY_REFLECT
    AfxSig_bv,       // BOOL ()                    WM_INITDIALOG (the framework's own)
    AfxSig_vMwb,     // void (CMenu*, UINT, BOOL)  WM_INITMENUPOPUP
};

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;            // window message; WM_COMMAND / WM_NOTIFY; + WM_REFLECT_BASE when reflected
    UINT nCode;               // notification code of WM_COMMAND / WM_NOTIFY entries
    UINT nID;                 // first control or command id
    UINT nLastID;             // last id (the same as nID but for ranges)
    UINT nSig;                // an AfxSig
    const UINT* pnRegistered; // ON_REGISTERED_MESSAGE: where the message number lives
    AFX_PMSG pfn;
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages a parent hands back to the control that sent them: the control's
// map lists them as WM_REFLECT_BASE + message.
#define WM_REFLECT_BASE 0xBC00
// Stands for the seven WM_CTLCOLOR* messages in message maps.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif
// Marks ON_REGISTERED_MESSAGE entries.
#define AFX_REGISTERED_MESSAGE 0xC000

#define afx_msg

class CCmdTarget : public CObject
{
public:
    CCmdTarget() {}
    virtual ~CCmdTarget() {}

    // Runs the WM_COMMAND entry for command nID with notification code nCode
    // (0 for menus, accelerators and button clicks). TRUE when one ran.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    // The first entry for the message (and, for WM_COMMAND / WM_NOTIFY
    // entries, the code and id) in this object's maps, most derived first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

#define DECLARE_MESSAGE_MAP()                                                                                          \
public:                                                                                                                \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
                                                                                                                       \
protected:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        typedef theClass ThisClass;                                                                                    \
        typedef baseClass TheBaseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, 0, AfxSig_end, NULL, (AFX_PMSG)0                                                                      \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};                      \
    (void)sizeof(ThisClass*);                                                                                          \
    return &messageMap;                                                                                                \
    }

// A handler is checked against its signature sigType (a pointer to a member
// of CCmdTarget or CWnd), stored as an AFX_PMSG and taken back out as the
// same sigType when it is called: the bits travel unchanged.
template <class Sig> inline AFX_PMSG AfxStoreHandler(Sig pfn)
{
    static_assert(sizeof(Sig) == sizeof(AFX_PMSG), "member pointers of one size");
    AFX_PMSG stored;
    memcpy(&stored, &pfn, sizeof stored);
    return stored;
}

template <class Sig> inline Sig AfxLoadHandler(AFX_PMSG stored)
{
    Sig pfn;
    memcpy(&pfn, &stored, sizeof pfn);
    return pfn;
}

#define AFX_MSG_HANDLER(sigType, memberFxn) AfxStoreHandler<sigType>(static_cast<sigType>(memberFxn))

#define ON_COMMAND(id, memberFxn)                                                                                      \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(id), AfxSig_vv, NULL, AFX_MSG_HANDLER(void(CCmdTarget::*)(), memberFxn)},

// The handler receives the command id.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                                        \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(idLast), AfxSig_vw, NULL, AFX_MSG_HANDLER(void(CCmdTarget::*)(UINT), memberFxn)},
