// A static control that acts as a web link: blue underlined text with the
// link cursor; releasing the left button opens the page with the shell.
#pragma once

#include "afxwin.h"

class CLinkStatic : public CStatic
{
public:
    CLinkStatic();
    virtual ~CLinkStatic();

    void SetUrl(LPCSTR pszUrl) { m_strUrl = pszUrl; }
    const CString& GetUrl() const { return m_strUrl; }
    HCURSOR GetLinkCursor() const { return m_hLinkCursor; }

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);

    DECLARE_MESSAGE_MAP()

private:
    CString m_strUrl;
    CFont m_font;
    HCURSOR m_hLinkCursor;
};
