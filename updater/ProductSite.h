// The product web site: its start page (the tray's "About us") and the page
// with the notes of the updates (the prompt's "View Changes").
#pragma once

#define PRODUCT_SITE_URL "http://www.parcelane.example/"
#define PRODUCT_UPDATES_URL "http://www.parcelane.example/product/windows/updates"
