#pragma once
// The address book the application reads people from. A source answers the access request (the answer may come
// on another thread, as the phone's does; the caller hops back itself) and then gives all people, or nothing
// when access was refused. The installed source is the vCard folder of the desktop's contacts unless another is
// set (tests install ABScriptedAddressBook).
#include "ABVCard.h"

#include <functional>
#include <memory>
#include <optional>

class ABAddressBookSource {
public:
    virtual ~ABAddressBookSource() = default;
    // Asks for access (main thread); COMPLETION gets the answer on a thread of the source's choosing.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
    // All people, in the source's order; nothing while access is not granted.
    virtual std::optional<QList<ABPerson>> copyArrayOfAllPeople() = 0;
};

// The people of the vCard files (*.vcf, *.vcard) of a folder, file by file in name order. Access is asked once
// through PROMPT (main thread; it answers through its argument, now or later, and keeps the answer itself: the
// application asks in an in-app alert and remembers the choice); the answer is handed on from a worker thread.
class ABVCardFolderAddressBook : public ABAddressBookSource {
public:
    using Prompt = std::function<void(std::function<void(bool)> answer)>;
    ABVCardFolderAddressBook(QString folder, Prompt prompt);
    void requestAccess(std::function<void(bool granted)> completion) override;
    std::optional<QList<ABPerson>> copyArrayOfAllPeople() override;
    QString folder() const { return m_folder; }
    // The desktop's contacts folder: the setting OL_CONTACTS_DIR, else "contacts" in the user's data folder.
    static QString defaultFolder();

private:
    QString m_folder;
    Prompt m_prompt;
    std::shared_ptr<std::optional<bool>> m_granted = std::make_shared<std::optional<bool>>();
};

// People and an access answer set by the test; the answer comes from another thread.
class ABScriptedAddressBook : public ABAddressBookSource {
public:
    ABScriptedAddressBook(QList<ABPerson> people, bool granted) : m_people(std::move(people)), m_granted(granted) {}
    void requestAccess(std::function<void(bool granted)> completion) override;
    std::optional<QList<ABPerson>> copyArrayOfAllPeople() override;
    int accessRequests() const { return m_requests; }

private:
    QList<ABPerson> m_people;
    bool m_granted;
    bool m_answered = false;
    int m_requests = 0;
};

namespace ABAddressBook {
// The source in use (made on first use: the vCard folder with a prompt that refuses, until the application sets
// its own). Main thread.
ABAddressBookSource& source();
void setSource(std::unique_ptr<ABAddressBookSource> source);
} // namespace ABAddressBook
