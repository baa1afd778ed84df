// The message boxes of the job bodies: ownerless, OK, "Parcelane 0.7".
// Queue A's jobs are interactive, and a progress dialog waits for them: their
// boxes are modal on the job's thread. Queue B's run in the background: their
// boxes open on threads of their own and the queue goes on meanwhile.
#pragma once

#include "afx.h"

class CResponse;
class CKeptTwiceFiles;
class CSkippedItems;

// The items left out (FormatText under the ANSI introduction) in a box as
// ShowJobBox shows it off the upload queue, wide; nothing when there are
// none. The box's own measure shortens long paths.
void ShowLeftOutBox(const CSkippedItems& items, LPCSTR pszIntro);
// A failure of the running job (ANSI text): halts it (HaltCurrentJob) and
// shows the box.
void ShowJobMessage(LPCSTR pszText);
// The box alone, as ShowJobMessage shows it, for any caller that may run on
// a job thread.
void ShowJobBox(LPCSTR pszText);
// On the upload queue's thread, marks its current job halted
// (CJobQueue::HaltCurrent); elsewhere nothing.
void HaltCurrentJob();
// The text of the last job message shown on this thread, taken (the next
// call gives "" until another is shown): a window that follows a job names
// the reason of its failure with it.
CString TakeLastJobMessage();

// What a synchronisation tells the user when it has ended (the items it left
// out, why it could not run): a box of its own,
// which no job waits for, so that the queue goes on while it is open. The
// text (UTF-8) is shown once per new content of its kind: a pass that meets
// the same as the last one told says nothing; ForgetJobNotice lets the next
// text of the kind be told again.
enum JobNoticeKind
{
    NOTICE_LEFT_OUT,
    NOTICE_CANNOT_RUN,
    NOTICE_KIND_COUNT
};
void ShowJobNotice(JobNoticeKind nKind, const CString& strUtf8Text);
void ForgetJobNotice(JobNoticeKind nKind);
// What a synchronisation met, told once it has ended: the items left out
// only when the user asked for the pass (bShowLeftOut), the files kept twice
// after every pass that met one. Only a whole pass that walked the storage to
// its end (bWholePass: not one folder's, not one a failed listing ended) and
// left nothing out lets the same items be told again.
void TellSyncReport(const CSkippedItems& items, const CKeptTwiceFiles& keptTwice, BOOL bShowLeftOut, BOOL bWholePass);
// The files kept twice that a job noted, told with those that an ended
// process moved aside and left untold (CConflictRecord): each copy once, in
// all processes of the cache, in a box as ShowJobNotice shows its own.
void TellKeptTwice(const CKeptTwiceFiles& keptTwice);
// How many of the notices shown are still open (for tests).
LONG OpenJobNoticeCount();

// What the status bar tells while the last synchronisation could not read
// the server's answer (also the timer's, whose report is not shown); ""
// once a pass could.
CString GetSyncStatusNote();
void SetSyncStatusNote(LPCSTR pszNote);

// The response's message, or "" when it has none.
CString ResponseMessage(const CResponse& response);
// The response's information, or "" when it has none.
CString ResponseInformation(const CResponse& response);
