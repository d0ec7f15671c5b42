#pragma once
// Registers the share world's screens: the share container "shareList", the family feed "familyshare" (or one family
// share's own page when a "share" is handed to it), the found page "ShareFound" and the new-comments list
// "RealtimeCommentView" of "Share", the message box "MessageBoxList" of "MessageBox" and the filter panels
// "SelectFilterAllVC" and "SelectFilterOrderVC" of "SelectFilter".
void OLRegisterShareScenes();
