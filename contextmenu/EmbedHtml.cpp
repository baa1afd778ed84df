/*
 * Builds Get Embed's HTML. ExpandDemoUrl turns the settings pattern and one file name into a URL.
 * EmbedHtmlFor then puts that URL into both "%s" slots of the fixed template, giving one block per
 * file.
 */
#include "EmbedHtml.h"

#include "CodePageText.h"
#include "PublicAddress.h"

#include <string.h>

const char EmbedHtmlTemplate[] =
    "<OBJECT id='mediaPlayer' width=\"640\" height=\"480\"\r\n"
    "classid='CLSID:22d6f312-b0f6-11d0-94ab-0080c74c7e95' \r\n"
    "codebase='http://activex.microsoft.com/activex/controls/mplayer/en/nsmp2inf.cab#\r\n"
    "Version=5,1,52,701'\r\n"
    "standby='Loading Microsoft Windows Media Player components...' type='application/x-oleobject'>\r\n"
    "<param name='fileName' value=\"%s\">\r\n"
    "<param name='showControls' value=\"true\">\r\n"
    "<EMBED type='application/x-mplayer2'\r\n"
    "  pluginspage='http://www.microsoft.com/windows/windowsmedia/download/'\r\n"
    "  id='mediaPlayer' name='mediaPlayer' displaysize='4' autosize='-1' \r\n"
    "  bgcolor='darkblue' showcontrols=\"true\" showtracker='-1' \r\n"
    "  showdisplay='0' showstatusbar='-1' videoborder3d='-1' width=\"640\" height=\"480\"\r\n"
    "  src=\"%s\" autostart=\"true\" designtimesp='5311' loop=\"true\">\r\n"
    "</EMBED></OBJECT>\r\n";

CString ExpandDemoUrl(LPCSTR pszPattern, LPCSTR pszFileName)
{
    CString strUrl;
    BOOL bNameUsed = FALSE;
    for (const char* p = pszPattern; *p; p++)
    {
        // Example: the pattern "100%%/%s%s" gives "100%/", then the encoded name, then a literal
        // "%s", because only the first "%s" takes the name.
        if (p[0] == '%' && p[1] == '%')
        {
            strUrl += '%';
            // Skips the pattern's second character; the loop's own step then moves past the pair.
            // A lone '%' at the end sees NUL in p[1], so no read goes past the pattern.
            p++;
        }
        else if (p[0] == '%' && p[1] == 's' && !bNameUsed)
        {
            strUrl += PercentEncodeSegment(AnsiToUtf8(pszFileName));
            bNameUsed = TRUE;
            p++;
        }
        else
        {
            strUrl += *p;
        }
    }
    // The default pattern ends in CR LF, which would otherwise end up inside the URL.
    int nLength = strUrl.GetLength();
    while (nLength > 0 && (strUrl[nLength - 1] == '\r' || strUrl[nLength - 1] == '\n'))
        nLength--;
    return strUrl.Left(nLength);
}

CString EmbedHtmlFor(LPCSTR pszUrl)
{
    CString strBlock;
    strBlock.Format(EmbedHtmlTemplate, pszUrl, pszUrl);
    return strBlock;
}
