#pragma once
// A person's remark, as the contact pages change it: the settings' one-field editor ("SetEditText" of "Setting",
// key "CRemark") opened with the current remark, and the new one saved through the buddy manager.
#include "uikit/UIKit.h"

#include <functional>

// Pushes the editor over HOST with REMARK; the edited value goes to DELEGATE's settingFinished("CRemark", value).
void OLOpenRemarkEditor(UIViewController* host, QObject* delegate, const QString& remark);
// Saves REMARK for USERID; a refusal shows the error's text and then runs REFUSED (while GUARD lives).
void OLSaveRemark(QObject* guard, const QString& userId, const QString& remark, std::function<void()> refused);
