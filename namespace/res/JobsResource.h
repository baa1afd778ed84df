// Resource ids of Jobs.rc: the job dialogs, their banner, icon and
// animation.
#pragma once

// Resources of Parcelane.rc that the job dialogs show.
#define IDB_PARCELANE_BANNER 219

#define IDI_PARCELANE 201
#define IDR_JOB_ANIMATION 217 // resource type "AVI"
#define IDB_JOB_BANNER 242

// Job progress dialog
#define IDD_JOB_PROGRESS 216
#define IDC_JOB_ANIMATION 203
#define IDC_JOB_TEXT 214

// Upload progress window
#define IDD_UPLOAD_PROGRESS 246
#define IDC_COPY_TO_CLIPBOARD 222
#define IDC_UPLOAD_PROGRESS 224
#define IDC_UPLOAD_RESULT 226
#define IDC_UPLOAD_STATUS 227

// Publish result dialog (also IDC_COPY_TO_CLIPBOARD)
#define IDD_PUBLISH_RESULT 243
#define IDC_PUBLISH_TEXT 214

// Confirm File Replace
#define IDD_CONFIRM_REPLACE 228
#define IDC_REPLACE_QUESTION 214
#define IDC_REPLACE_ASK 215
#define IDC_REPLACE_WITH 216
#define IDC_REPLACE_EXISTING_TEXT 217
#define IDC_REPLACE_NEW_TEXT 218
#define IDC_REPLACE_NEW_ICON 219
#define IDC_REPLACE_EXISTING_ICON 220
#define IDC_YES_TO_ALL 229

// New Folder prompt
#define IDD_NEW_FOLDER 220
#define IDC_NEW_FOLDER_LABEL 214
#define IDC_NEW_FOLDER_NAME 204

// Share prompt
#define IDD_SHARE_USER 247
#define IDC_SHARE_USER 204
