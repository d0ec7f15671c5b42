#pragma once
// The texts the screens show for a message-box entry: its name line, its content line by entry type (with the
// chat, group and audit variants) and the one-line text of a local message notice ("name content").
// Types without a text give a null string.
#include "Manager/OLMessageInfo.h"
#include "uikit/UILabel.h"

#include <QString>

namespace OLMessageInfoUI {
QString messageName(const OLMessageInfo& info);
QString messageContent(const OLMessageInfo& info);
QString chatMessageContent(const OLMessageInfo& info);
QString groupMessageContent(const OLMessageInfo& info);
QString groupAuditContent(const OLMessageInfo& info);
QString notificationContent(const OLMessageInfo& info);
// The content line as rich text (emoticons as pictures; phone numbers and web addresses as links in a text
// notice only), grey when read, darker when unread, blue-grey for a text notice. Made once per entry object and kept while the object lives: a row keeps the colour of its
// first showing until the list hands it new entry objects.
NSAttributedString MessageContentAttributedString(const OLMessageInfoPtr& info);
} // namespace OLMessageInfoUI
