#pragma once
// The front-panel picture: a PANEL_W x PANEL_H (editor/layout.h) baseline JPEG with three 8-bit
// components, drawn by make_panel and embedded from panel.jpg at build time.

extern const unsigned char ZLPANEL_JPG[];
extern const unsigned int ZLPANEL_JPG_LEN;
