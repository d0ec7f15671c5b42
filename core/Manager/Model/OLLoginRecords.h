/*
 * Declares the value records that login and lottery code hands around as shared pointers. The
 * picture code and the WeChat tokens are filled through setters, while the lottery configuration
 * and the reward are filled by their own fromJson and have getters alone. The metatype
 * declarations at the end let the pointers travel in a QVariant.
 */
#pragma once
// Small records of the login manager: the status values, a picture code, WeChat tokens, the lottery
// configuration and a lottery reward. The status values and the status event's argument are in
// Base/OLLoginStatusChangedArgs.h.
#include "Base/OLLoginStatusChangedArgs.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <memory>

class OLGetPictureCodeResult {
public:
    const QString& randomCode() const { return m_randomCode; }
    // Does not touch the picture's address, which carries the code as well: when the code changes,
    // set the new address too, or the two no longer belong together.
    void setRandomCode(const QString& v) { m_randomCode = v; }
    // The picture's address: the HTTP base address, the answer's "pinUrl" and "?randomCode=" with the code.
    const QString& picturePath() const { return m_picturePath; }
    void setPicturePath(const QString& v) { m_picturePath = v; }

private:
    QString m_randomCode;
    QString m_picturePath;
};
using OLGetPictureCodeResultPtr = std::shared_ptr<OLGetPictureCodeResult>;

// WeChat's tokens for an authorised user.
class WXLogin {
public:
    const QString& openId() const { return m_openId; }
    void setOpenId(const QString& v) { m_openId = v; }
    const QString& accessToken() const { return m_accessToken; }
    void setAccessToken(const QString& v) { m_accessToken = v; }
    const QString& refreshToken() const { return m_refreshToken; }
    void setRefreshToken(const QString& v) { m_refreshToken = v; }

private:
    QString m_openId;
    QString m_accessToken;
    QString m_refreshToken;
};
using WXLoginPtr = std::shared_ptr<WXLogin>;

// Configuration of one lottery. Without setters, its fields are filled in fromJson, which as a
// static member can write the private fields directly.
class OLLotteryConfig {
public:
    // Gives a record for an empty object too, so a non-null result does not prove that the service
    // sent a lottery; look at the fields.
    static std::shared_ptr<OLLotteryConfig> fromJson(const QJsonObject& json);
    const QString& lotId() const { return m_lotId; }
    const QString& lotteryTitle() const { return m_lotteryTitle; }
    const QString& lotteryGifts() const { return m_lotteryGifts; }
    qint64 rewardCount() const { return m_rewardCount; }
    const QString& lotteryHitWord1() const { return m_lotteryHitWord1; }
    const QString& lotteryHitWord2() const { return m_lotteryHitWord2; }
    const QString& lotteryMissWord1() const { return m_lotteryMissWord1; }
    const QString& lotteryMissWord2() const { return m_lotteryMissWord2; }
    const QString& adTitle() const { return m_adTitle; }
    const QString& adImg() const { return m_adImg; }

private:
    QString m_lotId;
    QString m_lotteryTitle;
    QString m_lotteryGifts;
    // Also 0 when the service's text is no whole number, so 0 does not tell "none" from "not
    // given".
    qint64 m_rewardCount = 0;
    QString m_lotteryHitWord1;
    QString m_lotteryHitWord2;
    QString m_lotteryMissWord1;
    QString m_lotteryMissWord2;
    QString m_adTitle;
    QString m_adImg;
};
using OLLotteryConfigPtr = std::shared_ptr<OLLotteryConfig>;

// A won present as title and picture, filled once by fromJson in the same way as the
// configuration.
class OLReward {
public:
    static std::shared_ptr<OLReward> fromJson(const QJsonObject& json);
    const QString& title() const { return m_title; }
    const QString& pic() const { return m_pic; }

private:
    QString m_title;
    QString m_pic;
};
using OLRewardPtr = std::shared_ptr<OLReward>;

// Declared for the shared pointers, not the records: a copied QVariant copies the pointer, and its
// receivers see the same object.
Q_DECLARE_METATYPE(OLGetPictureCodeResultPtr)
Q_DECLARE_METATYPE(WXLoginPtr)
Q_DECLARE_METATYPE(OLLotteryConfigPtr)
Q_DECLARE_METATYPE(OLRewardPtr)
