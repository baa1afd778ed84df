// Resource ids of Version.rc: the Version page of the Properties window.
#pragma once

#define IDD_PAGE_VERSION 131
#define IDC_VERSION_DESCRIPTION 1007
#define IDC_VERSION_FILE_VERSION 1017
#define IDC_VERSION_COPYRIGHT 1018
#define IDC_VERSION_ITEMS 1019
#define IDC_VERSION_VALUE 1020
