#pragma once
// What the chat screen's link sheet hands to the desktop: calling a number, a mail, saving a
// number as a new person of the address book, opening a web page. The desktop's own answers are the default;
// tests install a recording stand-in. Text messages go through the message sheet (platform/sms).
#include <QString>
#include <QUrl>

#include <memory>

class ChatComposer {
public:
    virtual ~ChatComposer() = default;
    // False when no program takes "tel:" addresses.
    virtual bool call(const QString& number);
    // False when no program takes "mailto:" addresses.
    virtual bool composeMail(const QString& recipient);
    // Writes a new person holding NUMBER as a mobile number into the address book's vCard folder; the file's path
    // (null on failure).
    virtual QString addContact(const QString& number);

    static ChatComposer& instance();
    static void setInstance(std::unique_ptr<ChatComposer> composer);
};
