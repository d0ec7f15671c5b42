#pragma once
// The one-value editor contract: a screen that opens an editor (or a flow such as the mobile-number screens)
// receives the edited value by key ("CName", "CSign", "segueMobileNumber"...) or the cancellation.
#include <QString>

class AccSettingDelegate {
public:
    virtual ~AccSettingDelegate() = default;
    virtual void settingFinished(const QString& key, const QString& value) = 0;
    virtual void settingCanceled(const QString&) {}
};

inline const QString kSegueMobileNumber = QStringLiteral("segueMobileNumber");
