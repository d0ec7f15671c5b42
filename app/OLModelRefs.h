#pragma once
// References to the model records the shell hands between screens. The records belong to the core library's
// managers; the shell only passes them on, so a declaration is all it needs for those not yet in the core library.
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLShare.h"

#include <QMetaType>
#include <functional>
#include <memory>

class OLGroup;
class OLChannelPara;
class OLQuestion;
using OLGroupPtr = std::shared_ptr<OLGroup>;
using OLChannelParaPtr = std::shared_ptr<OLChannelPara>;
using OLQuestionPtr = std::shared_ptr<OLQuestion>;

using OLBlock = std::function<void()>;
Q_DECLARE_METATYPE(OLBlock)
// A block told one text (a message, an address).
using OLTextBlock = std::function<void(const QString&)>;
Q_DECLARE_METATYPE(OLChannelParaPtr)
