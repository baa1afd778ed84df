// Dialog data exchange: a window's DoDataExchange lists its members and
// their controls with the DDX_ functions (and checks with DDV_); UpdateData
// runs it one way or the other. Reading a control that holds no valid value
// tells the user (the framework's message box), puts the focus on the
// control and ends the exchange: UpdateData then returns FALSE and the
// members after that control keep their values.
//
//   void CLoginDlg::DoDataExchange(CDataExchange* pDX)
//   {
//       CDialog::DoDataExchange(pDX);
//       DDX_Control(pDX, IDC_SIGNUP, m_signupLink);
//       DDX_Text(pDX, IDC_USER, m_strUser);
//       DDX_Text(pDX, IDC_PORT, m_nPort);      // "Please enter an integer."
//       DDX_Check(pDX, IDC_REMEMBER, m_bRemember);
//   }
#pragma once

#include "CString.h"

#include <windows.h>

class CWnd;

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl;
    BOOL m_bEditLastControl;

    // The control with that id (a failure when there is none).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Ends the exchange: the focus goes to the last control prepared (its
    // text selected when it is an edit). Does not return.
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
#if !defined(__LP64__) && !defined(WINE_NO_LONG_TYPES)
// (Where DWORD is not simply UINT.)
void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value);
#endif
// Check boxes: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// A group of radio buttons starting with nIDC: the index of the checked
// one, -1 for none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Binds a control object to its control (subclassing it) the first time.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// List boxes: the selected index, -1 for none.
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
